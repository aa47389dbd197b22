#!/usr/bin/env bash
# Times the printed folder report written as PDF beside the same report as
# text, on a generated pair of trees of ROWS files each (every pair
# matching), and the printed differences report of two texts of LINES lines
# with every tenth line changed. Best of three runs each.
# Usage: bench/print_pdf.sh [build-dir] [ROWS] [LINES]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
rows=${2:-10000}
lines=${3:-20000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QUORVA_CONFIG_DIR="$work/config"
mkdir -p "$QUORVA_CONFIG_DIR" "$work/l" "$work/r"
(cd "$work/l" && seq -f "file%06g.txt" 1 "$rows" | xargs touch -d @1600000000)
(cd "$work/r" && seq -f "file%06g.txt" 1 "$rows" | xargs touch -d @1600000000)
seq 1 "$lines" | sed 's/^/line /' > "$work/a.txt"
seq 1 "$lines" | awk '{ print (NR % 10 ? "line " $0 : "changed " $0) }' > "$work/b.txt"

best() {
  local best=999999 t
  for _ in 1 2 3; do
    /usr/bin/time -f '%e' -o "$work/time" "$@" >/dev/null 2>&1 || true
    t=$(tail -1 "$work/time")
    best=$(awk -v a="$best" -v b="$t" 'BEGIN { print (b < a ? b : a) }')
  done
  echo "$best"
}
q="$build/quorva"
echo "folder report, $rows rows: text $(best "$q" --report=folders "$work/l" "$work/r") s," \
  "PDF $(best "$q" --report=folders "$work/l" "$work/r" --pdf="$work/f.pdf") s," \
  "$(pdfinfo "$work/f.pdf" 2>/dev/null | awk '/^Pages/ { print $2 }') pages"
echo "differences report, $lines lines: text $(best "$q" --report=differences "$work/a.txt" "$work/b.txt") s," \
  "PDF $(best "$q" --report=differences "$work/a.txt" "$work/b.txt" --pdf="$work/d.pdf") s," \
  "$(pdfinfo "$work/d.pdf" 2>/dev/null | awk '/^Pages/ { print $2 }') pages"
