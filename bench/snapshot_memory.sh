#!/usr/bin/env bash
# Time and peak memory of `quorva --snapshot` on a tree of FILES files in
# FILES/20 folders two levels deep, made on a tmpfs (/dev/shm), beside
# find -type f -exec cksum {} + (which reads every file, as the snapshot does)
# and rsync's dry run of the tree into an empty folder (its file list); and
# the check that the file written folder by folder is byte for byte the one
# of the whole tree read first (bench/snapshot_whole.cpp). With BEFORE set to
# another build's quorva, that one is measured beside as well; with PIN set
# to a list of processors (taskset -c), every command runs on those only.
# Each run times and measures every command back to back; the summary gives
# the middle ratio to the anchor with the spread over the runs.
# Usage: [BEFORE=old/quorva] [PIN=0-4] bench/snapshot_memory.sh [build-dir] [FILES] [RUNS]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
files=${2:-1000000}
runs=${3:-3}
before=${BEFORE:-}
pin=()
[ -n "${PIN:-}" ] && pin=(taskset -c "$PIN")
work=$(mktemp -d)
need=$((files * 2 / 1024 + 64))  # MiB on the tmpfs, with room to spare
room=$(df -m --output=avail /dev/shm 2>/dev/null | tail -n 1 || echo 0)
if [ "$room" -lt "$need" ]; then
  echo "skipped: a tmpfs of $need MiB is needed (/dev/shm has $room MiB)"
  exit 0
fi
shm=$(mktemp -d /dev/shm/snapshot_memory.XXXXXX)
trap 'rm -rf "$work" "$shm"' EXIT
export QUORVA_CONFIG_DIR="$work/config"
mkdir -p "$QUORVA_CONFIG_DIR" "$work/empty"

# Files of 100 to 999 bytes, sparse: the tmpfs keeps no pages for them.
python3 - "$shm/T" "$files" <<'PY'
import os, sys
top, n = sys.argv[1], int(sys.argv[2])
folders = max(1, n // 20)
made = set()
for i in range(n):
    f = i % folders
    d = os.path.join(top, f"d{f % max(1, folders // 20):04d}", f"s{f:05d}")
    if d not in made:
        os.makedirs(d, exist_ok=True)
        made.add(d)
    p = os.path.join(d, f"file{i:07d}.dat")
    fd = os.open(p, os.O_WRONLY | os.O_CREAT, 0o644)
    os.ftruncate(fd, 100 + (i * 37) % 900)
    os.close(fd)
    os.utime(p, (1_600_000_000 + i, 1_600_000_000 + i))
PY
T="$shm/T"
find "$T" > /dev/null

# run NAME COMMAND...: "seconds KiB" of one run.
run() {
  shift
  "${pin[@]}" /usr/bin/time -f "%e %M" -o "$work/t" "$@" > /dev/null 2> "$work/err" || true
  tail -n 1 "$work/t"
}
cksum_tree() { find "$1" -type f -exec cksum {} + ; }
export -f cksum_tree

names=(cksum rsync after)
[ -n "$before" ] && names+=(before)
for ((r = 1; r <= runs; r++)); do
  echo "cksum $(run cksum bash -c 'cksum_tree "$0"' "$T")" >> "$work/runs$r"
  echo "rsync $(run rsync rsync -an "$T/" "$work/empty/")" >> "$work/runs$r"
  echo "after $(run after "$build/quorva" --snapshot="$work/after.snp" "$T")" >> "$work/runs$r"
  [ -n "$before" ] && echo "before $(run before "$before" --snapshot="$work/before.snp" "$T")" >> "$work/runs$r"
  sed "s/^/  run $r: /" "$work/runs$r"
done

"$build/bench/snapshot_whole_bench" "$T" "$work/whole.snp"
same=$(cmp -s "$work/after.snp" "$work/whole.snp" && echo "same bytes" || echo "DIFFERENT BYTES")
if [ -n "$before" ]; then
  cmp -s "$work/before.snp" "$work/whole.snp" && same+=", the earlier build's too" ||
    same+=", THE EARLIER BUILD'S DIFFER"
fi

# ratio NAME FIELD ANCHOR: the middle ratio over the runs and the spread.
ratio() {
  for ((r = 1; r <= runs; r++)); do
    awk -v n="$1" -v f="$2" -v a="$3" '$1 == n { q = $f } $1 == a { p = $f } END { print q / p }' "$work/runs$r"
  done | sort -n | awk '{ v[NR] = $1 } END { printf "%.2f (spread %.2f-%.2f)", v[int((NR + 1) / 2)], v[1], v[NR] }'
}
middle() {  # NAME FIELD: the middle value over the runs
  for ((r = 1; r <= runs; r++)); do awk -v n="$1" -v f="$2" '$1 == n { print $f }' "$work/runs$r"; done |
    sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}
for n in "${names[@]}"; do
  printf "%s: %.3f s, %.1f MiB\n" "$n" "$(middle "$n" 2)" "$(awk -v k="$(middle "$n" 3)" 'BEGIN { print k / 1024 }')"
done
for n in after ${before:+before}; do
  echo "$n, $files files: time $(ratio "$n" 2 cksum) x find+cksum, memory $(ratio "$n" 3 rsync) x rsync -an's peak (target <= 2.00), $(ratio "$n" 3 cksum) x find+cksum's"
done
echo "folder by folder and whole tree: $same ($(stat -c %s "$work/after.snp") bytes)"
