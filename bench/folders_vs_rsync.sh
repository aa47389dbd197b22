#!/usr/bin/env bash
# Times the folder report beside rsync's dry run and the metadata floor
# (find printing size, time and path) on the same generated pair of trees:
#   FILES files in FILES/20 folders on each side, 5% of the pairs differing in
#   size or time, 1% one-sided; then the contents case: CFILES equal files of
#   100 KiB on each side, beside diff -rq.
# Everything is read once before timing, so all runs see a warm page cache.
# Usage: bench/folders_vs_rsync.sh [build-dir] [FILES] [CFILES]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
files=${2:-100000}
cfiles=${3:-20000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QUORVA_CONFIG_DIR="$work/config"
mkdir -p "$QUORVA_CONFIG_DIR"
printf '[Rules]\ncontents=f1430\n' > "$QUORVA_CONFIG_DIR/QUORVA32.INI"

# The program when it has the command, else the engine's driver.
if "$build/quorva" --help 2>&1 | grep -q -- '--report'; then
  report() { "$build/quorva" --report=folders "$1" "$2"; }
  report_contents() { "$build/quorva" --report=folders "$1" "$2" --rules=contents; }
  tool="quorva --report=folders"
  rcmd=("$build/quorva" --report=folders)
else
  report() { "$build/bench/folder_report_bench" "$1" "$2"; }
  report_contents() { "$build/bench/folder_report_bench" "$1" "$2" --contents; }
  tool="folder_report_bench"
  rcmd=("$build/bench/folder_report_bench")
fi

python3 - "$work" "$files" <<'PY'
import os, random, sys
work, n = sys.argv[1], int(sys.argv[2])
random.seed(7)
folders = max(1, n // 20)
base = 1_600_000_000
for side in ("L", "R"):
    os.makedirs(os.path.join(work, side), exist_ok=True)
# Folders two levels deep: 1/20 of them at the top.
paths = []
for f in range(folders):
    top = f % max(1, folders // 20)
    paths.append(os.path.join(f"d{top:04d}", f"s{f:05d}"))
for i in range(n):
    rel = os.path.join(paths[i % folders], f"file{i:07d}.dat")
    size = 100 + (i * 37) % 900
    r = random.random()
    sides = ("L", "R")
    if r < 0.005: sides = ("L",)
    elif r < 0.01: sides = ("R",)
    for side in sides:
        p = os.path.join(work, side, rel)
        d = os.path.dirname(p)
        if not os.path.isdir(d): os.makedirs(d)
        s, t = size, base + i
        if side == "R" and 0.01 <= r < 0.035: s += 1
        if side == "R" and 0.035 <= r < 0.06: t += 60
        with open(p, "wb") as fh: fh.write(b"x" * s)
        os.utime(p, (t, t))
PY

. "$(dirname "$0")/lib.sh"
best() { best_of 3 "$@"; }

L="$work/L" R="$work/R"
find "$L" "$R" -printf '%s %T@ %p\n' > /dev/null
tf=$(best find "$L" "$R" -printf '%s %T@ %p\n')
tr=$(best rsync -rn --itemize-changes "$L/" "$R/")
tq=$(best report "$L" "$R")
rows=$(report "$L" "$R" | wc -l || true)
awk -v n="$files" -v f="$tf" -v r="$tr" -v q="$tq" -v t="$tool" -v rows="$rows" 'BEGIN {
  printf "%d files a side (%d report lines): find floor %.3f s, rsync -rn %.3f s, %s %.3f s\n", n, rows, f, r, t, q
  printf "  ratio to rsync %.2f (target <= 0.60), to the floor %.2f\n", q / r, q / f }'

peak() {  # largest resident size in KiB over 3 runs
  local m most=0
  for _ in 1 2 3; do
    /usr/bin/time -f %M -o "$work/peak" "$@" > /dev/null 2>&1 || true
    m=$(tail -n 1 "$work/peak")
    [ "$m" -gt "$most" ] && most=$m
  done
  echo "$most"
}
if [ -x /usr/bin/time ]; then
  mq=$(peak "${rcmd[@]}" "$L" "$R")
  mr=$(peak rsync -rn --itemize-changes "$L/" "$R/")
  entries=$(find "$L" "$R" -mindepth 1 | wc -l)
  awk -v q="$mq" -v r="$mr" -v e="$entries" -v t="$tool" 'BEGIN {
    printf "  peak memory: %s %.1f MiB (%.0f bytes an entry of %d; targets 150 at 1,000,000 a side, 40 MiB at 100,000), rsync -rn %.1f MiB, ratio %.1f\n",
      t, q / 1024, q * 1024 / e, e, r / 1024, q / r }'
fi

if [ "$cfiles" -gt 0 ]; then
  rm -rf "$L" "$R"
  python3 - "$work" "$cfiles" <<'PY'
import os, sys
work, n = sys.argv[1], int(sys.argv[2])
block = os.urandom(100 * 1024)
for side in ("CL", "CR"):
    for i in range(n):
        d = os.path.join(work, side, f"d{i // 200:03d}")
        os.makedirs(d, exist_ok=True)
        p = os.path.join(d, f"f{i:06d}.bin")
        with open(p, "wb") as fh: fh.write(block[i % 1000:] + block[:i % 1000])
        os.utime(p, (1_600_000_000, 1_600_000_000))
PY
  CL="$work/CL" CR="$work/CR"
  cat "$CL"/*/* "$CR"/*/* > /dev/null
  td=$(best diff -rq "$CL" "$CR")
  tc=$(best report_contents "$CL" "$CR")
  awk -v n="$cfiles" -v d="$td" -v c="$tc" -v t="$tool" 'BEGIN {
    printf "contents, %d equal 100 KiB files a side: diff -rq %.3f s, %s %.3f s, ratio %.2f (target <= 1.00)\n", n, d, t, c, c / d }'
fi
