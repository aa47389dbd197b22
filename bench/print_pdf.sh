#!/usr/bin/env bash
# The printed reports written as PDF beside the same reports as text and
# beside diff on the same texts: the folder report of two generated trees of
# ROWS files each (every pair matching), the differences report of two texts
# of LINES lines with every tenth line changed, and the differences report
# of two texts whose every line differs, at SMALL and LARGE lines. Times are
# the best of three runs; peak memory (resident, KiB) is that of the last.
# The time a page is the PDF's time less the text report's, over its pages;
# the memory of a printed report should not grow with its pages.
# Usage: bench/print_pdf.sh [build-dir] [ROWS] [LINES] [SMALL] [LARGE]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
rows=${2:-10000}
lines=${3:-20000}
small=${4:-10000}
large=${5:-1000000}
source "$here/bench/lib.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QUORVA_CONFIG_DIR="$work/config"
mkdir -p "$QUORVA_CONFIG_DIR" "$work/l" "$work/r"
(cd "$work/l" && seq -f "file%06g.txt" 1 "$rows" | xargs touch -d @1600000000)
(cd "$work/r" && seq -f "file%06g.txt" 1 "$rows" | xargs touch -d @1600000000)
seq 1 "$lines" | sed 's/^/line /' > "$work/a.txt"
seq 1 "$lines" | awk '{ print (NR % 10 ? "line " $0 : "changed " $0) }' > "$work/b.txt"

q="$build/quorva"
pages() { pdfinfo "$1" 2>/dev/null | awk '/^Pages/ { print $2 }'; }
# Peak resident memory of one run in KiB.
peak() {
  /usr/bin/time -f '%M' -o "$work/mem" "$@" >/dev/null 2>&1 || true
  tail -1 "$work/mem"
}

echo "folder report, $rows rows: text $(best_of 3 "$q" --report=folders "$work/l" "$work/r") s," \
  "PDF $(best_of 3 "$q" --report=folders "$work/l" "$work/r" --pdf="$work/f.pdf") s," \
  "$(pages "$work/f.pdf") pages, $(peak "$q" --report=folders "$work/l" "$work/r" --pdf="$work/f.pdf") KiB"
echo "differences report, $lines lines: text $(best_of 3 "$q" --report=differences "$work/a.txt" "$work/b.txt") s," \
  "PDF $(best_of 3 "$q" --report=differences "$work/a.txt" "$work/b.txt" --pdf="$work/d.pdf") s," \
  "$(pages "$work/d.pdf") pages"

# Every line differs: one block of each side, a page of lines after another.
for n in "$small" "$large"; do
  seq 1 "$n" | sed 's/^/line /' > "$work/x$n.txt"
  seq 1 "$n" | sed 's/^/changed /' > "$work/y$n.txt"
  args=(--report=differences "$work/x$n.txt" "$work/y$n.txt")
  diff_s=$(best_of 3 diff "$work/x$n.txt" "$work/y$n.txt")
  diff_m=$(peak diff "$work/x$n.txt" "$work/y$n.txt")
  text_s=$(best_of 3 "$q" "${args[@]}")
  text_m=$(peak "$q" "${args[@]}")
  pdf_s=$(best_of 3 "$q" "${args[@]}" --pdf="$work/p.pdf")
  pdf_m=$(peak "$q" "${args[@]}" --pdf="$work/p.pdf")
  p=$(pages "$work/p.pdf")
  echo "every line differing, $n lines: diff $diff_s s $diff_m KiB; text $text_s s $text_m KiB;" \
    "PDF $pdf_s s $pdf_m KiB, $p pages," \
    "$(awk -v a="$pdf_s" -v b="$text_s" -v p="$p" 'BEGIN { printf "%.2f", (a - b) * 1000 / p }') ms a page," \
    "$(awk -v a="$pdf_s" -v b="$diff_s" 'BEGIN { printf "%.0f", a / (b > 0 ? b : 0.001) }') x diff's time," \
    "$(awk -v a="$pdf_m" -v b="$diff_m" 'BEGIN { printf "%.1f", a / b }') x diff's memory"
  echo "$n $pdf_m" >> "$work/peaks"
done
awk 'NR == 1 { s = $2 } NR == 2 { printf "PDF peak memory, %d lines over %d lines: %.2f\n", $1, n, $2 / s } { n = $1 }' \
  "$work/peaks"
