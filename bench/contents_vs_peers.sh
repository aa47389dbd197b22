#!/usr/bin/env bash
# Times the two commands that read every file beside the tools of the field,
# on the same generated trees, warm in the page cache:
#   the folder report by contents on FILES tiny equal files a side beside
#   diff -rq, in folders of 100 files and in folders of 5, and the snapshot of a tree of SNAPFILES small files beside
#   find -print0 | xargs -0 cksum.
# Each of 3 runs times the peer and the program back to back and prints their
# ratio (program / peer); the summary gives the middle ratio and the spread.
# Usage: bench/contents_vs_peers.sh [build-dir] [FILES] [SNAPFILES]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
files=${2:-10000}
snapfiles=${3:-100000}
quorva="$build/quorva"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QUORVA_CONFIG_DIR="$work/config"
mkdir -p "$QUORVA_CONFIG_DIR"
printf '[Rules]\ncontents=f1430\n' > "$QUORVA_CONFIG_DIR/QUORVA32.INI"

python3 - "$work" "$files" "$snapfiles" <<'PY'
import os, sys
work, n, m = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
def tree(top, count, per):
    for i in range(count):
        d = os.path.join(top, f"d{i // per:04d}")
        os.makedirs(d, exist_ok=True)
        p = os.path.join(d, f"f{i:07d}.txt")
        with open(p, "wb") as fh: fh.write((b"line %d\n" % i) * (i % 40))
        os.utime(p, (1_600_000_000, 1_600_000_000))
for side in ("L", "R"):
    tree(os.path.join(work, side), n, 100)
    tree(os.path.join(work, side + "5"), n, 5)
tree(os.path.join(work, "S"), m, 200)
PY
L="$work/L" R="$work/R" S="$work/S"
# Written out and read once, so that no run waits on the disk.
sync
find "$work" -type f -exec cat {} + > /dev/null

secs() {  # wall time of one run, in seconds
  local TIMEFORMAT=%R
  { time "$@" > /dev/null 2>&1; } 2>&1
}
cksum_tree() { find "$1" -type f -print0 | xargs -0 cksum; }
report() { "$quorva" --report=folders "$L" "$R" --rules=contents; }
report5() { "$quorva" --report=folders "$L"5 "$R"5 --rules=contents; }
snapshot() { "$quorva" --snapshot="$work/snap.bin" "$S"; }

compare() {  # label peer-label peer... -- program...
  local label=$1 peer=$2; shift 2
  local -a p=() q=()
  while [ "$1" != "--" ]; do p+=("$1"); shift; done
  shift
  local ratios=""
  for run in 1 2 3; do
    local tp tq
    tp=$(secs "${p[@]}")
    tq=$(secs "$@")
    printf '  %s run %d: %s %.3f s, quorva %.3f s, ratio %.2f\n' "$label" "$run" "$peer" "$tp" "$tq" \
      "$(awk -v a="$tq" -v b="$tp" 'BEGIN { print a / b }')"
    ratios+="$(awk -v a="$tq" -v b="$tp" 'BEGIN { print a / b }') "
  done
  echo "$ratios" | tr ' ' '\n' | grep . | sort -n | awk -v l="$label" -v p="$peer" \
    '{ r[NR] = $1 } END { printf "%s: ratio to %s %.2f (spread %.2f-%.2f, target <= 1.00)\n", l, p, r[2], r[1], r[3] }'
}

compare "contents, $files tiny files a side" "diff -rq" diff -rq "$L" "$R" -- report
compare "contents, $files tiny files a side in folders of 5" "diff -rq" diff -rq "$L"5 "$R"5 -- report5
compare "snapshot of $snapfiles files" "find|xargs cksum" cksum_tree "$S" -- snapshot
