#!/usr/bin/env bash
# Time and peak memory of the folder report beside rsync's dry run
# (rsync -an --delete A/ B/) on trees of many files, and the check that the
# report walked folder by folder is byte for byte the report of the whole
# tree opened first:
#   tree: FILES files a side in FILES/20 folders two levels deep, 5% of the
#         pairs differing in size or time, 1% one-sided;
#   flat: FLAT files a side in one folder, the same mix;
#   big:  BIG files a side of the tree shape on a tmpfs (/dev/shm), only when
#         it has room (a file there costs about 1 KiB of memory); 0 skips it.
# Each timing is the best of RUNS, each peak the largest of RUNS.
# Usage: bench/tree_memory.sh [build-dir] [FILES] [FLAT] [BIG] [RUNS]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
files=${2:-1000000}
flat=${3:-300000}
big=${4:-0}
runs=${5:-3}
. "$here/bench/lib.sh"
work=$(mktemp -d)
shm=""
trap 'rm -rf "$work" ${shm:+"$shm"}' EXIT
export QUORVA_CONFIG_DIR="$work/config"
mkdir -p "$QUORVA_CONFIG_DIR"

# make DIR FILES FOLDERS: the two sides under DIR; FOLDERS 0 puts every file
# in the base folder. Files hold no bytes but their size (sparse).
make() {
  python3 - "$1" "$2" "$3" <<'PY'
import os, random, sys
work, n, folders = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
random.seed(7)
base = 1_600_000_000
paths = [""] if folders == 0 else [
    os.path.join(f"d{f % max(1, folders // 20):04d}", f"s{f:05d}") for f in range(folders)]
made = set()
for i in range(n):
    rel = os.path.join(paths[i % len(paths)], f"file{i:07d}.dat")
    size = 100 + (i * 37) % 900
    r = random.random()
    sides = ("L",) if r < 0.005 else ("R",) if r < 0.01 else ("L", "R")
    for side in sides:
        p = os.path.join(work, side, rel)
        d = os.path.dirname(p)
        if d not in made:
            os.makedirs(d, exist_ok=True)
            made.add(d)
        s, t = size, base + i
        if side == "R" and 0.01 <= r < 0.035: s += 1
        if side == "R" and 0.035 <= r < 0.06: t += 60
        fd = os.open(p, os.O_WRONLY | os.O_CREAT, 0o644)
        os.ftruncate(fd, s)
        os.close(fd)
        os.utime(p, (t, t))
PY
}

peak() {  # largest resident size in KiB over the runs
  local m most=0
  for ((i = 0; i < runs; i++)); do
    /usr/bin/time -f %M -o "$work/peak" "$@" > /dev/null 2>&1 || true
    m=$(tail -n 1 "$work/peak")
    [ "$m" -gt "$most" ] && most=$m
  done
  echo "$most"
}

# measure NAME DIR: rsync and the report on DIR/L and DIR/R, and the bytes of
# the two walks compared.
measure() {
  local name=$1 L=$2/L R=$2/R
  find "$L" "$R" > /dev/null
  local tr tq mr mq same
  tr=$(best_of "$runs" rsync -an --delete "$L/" "$R/")
  tq=$(best_of "$runs" "$build/quorva" --report=folders "$L" "$R")
  mr=$(peak rsync -an --delete "$L/" "$R/")
  mq=$(peak "$build/quorva" --report=folders "$L" "$R")
  "$build/bench/folder_report_bench" "$L" "$R" > "$work/walked" 2>&1 || true
  "$build/bench/folder_report_bench" "$L" "$R" --whole-tree > "$work/whole" 2>&1 || true
  # Line 2 is the moment of the run.
  same=$(cmp -s <(sed 2d "$work/walked") <(sed 2d "$work/whole") && echo "same bytes" || echo "DIFFERENT BYTES")
  awk -v n="$name" -v r="$tr" -v q="$tq" -v a="$mr" -v b="$mq" -v s="$same" \
      -v rows="$(wc -l < "$work/walked")" 'BEGIN {
    printf "%s: rsync -an %.3f s %.1f MiB, quorva --report=folders %.3f s %.1f MiB: time %.2f x rsync (target <= 0.60), memory %.2f x (target <= 2.00); walked and whole tree: %s (%d lines)\n",
      n, r, a / 1024, q, b / 1024, q / r, b / a, s, rows }'
}

make "$work/tree" "$files" $((files / 20))
measure "$files files a side in $((files / 20)) folders" "$work/tree"
rm -rf "$work/tree"

make "$work/flat" "$flat" 0
measure "$flat files a side in one folder" "$work/flat"
rm -rf "$work/flat"

if [ "$big" -gt 0 ]; then
  need=$((big * 2 * 1024 * 3 / 2 / 1024 / 1024))  # MiB, with room to spare
  room=$(df -m --output=avail /dev/shm 2>/dev/null | tail -n 1 || echo 0)
  mem=$(awk '/MemAvailable/ { print int($2 / 1024) }' /proc/meminfo)
  if [ "$room" -gt "$need" ] && [ "$mem" -gt "$need" ]; then
    shm=$(mktemp -d /dev/shm/tree_memory.XXXXXX)
    make "$shm" "$big" $((big / 20))
    measure "$big files a side on a tmpfs" "$shm"
  else
    echo "$big files a side: skipped, a tmpfs of ${need} MiB is needed (/dev/shm has ${room} MiB, ${mem} MiB of memory available)"
  fi
fi
