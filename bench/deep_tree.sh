#!/usr/bin/env bash
# Times the folder report on chains of nested folders, live and as
# snapshots, at a few depths, beside the metadata floor (find printing size,
# time and path of both trees: diff -r and rsync -rn give up past the path
# limit). A cost linear in the folders keeps the ratio to find flat as the
# depth grows; the target is 20,000 levels within a second.
# Usage: bench/deep_tree.sh [build-dir] [DEPTH...]   (default 5000 10000 20000)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
shift || true
depths=("$@")
[ ${#depths[@]} -gt 0 ] || depths=(5000 10000 20000)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QUORVA_CONFIG_DIR="$work/config"
mkdir -p "$QUORVA_CONFIG_DIR"
q="$build/quorva"

. "$(dirname "$0")/lib.sh"
best() { best_of 3 "$@"; }

for depth in "${depths[@]}"; do
  d="$work/$depth"
  # Two chains of DEPTH folders named d with one file at the bottom, made
  # relative to the open folder above (their paths pass the path limit).
  python3 - "$d" "$depth" <<'PY'
import os, sys
root, n = sys.argv[1], int(sys.argv[2])
for side in ("L", "R"):
    os.makedirs(os.path.join(root, side))
    fd = os.open(os.path.join(root, side), os.O_RDONLY | os.O_DIRECTORY)
    for _ in range(n):
        os.mkdir("d", dir_fd=fd)
        nfd = os.open("d", os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
        os.close(fd)
        fd = nfd
    f = os.open("f.txt", os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=fd)
    os.write(f, b"stable")
    os.close(f)
    os.utime("f.txt", (1_600_000_000, 1_600_000_000), dir_fd=fd)
    os.close(fd)
PY
  "$q" --snapshot="$d/L.snp" "$d/L"
  find "$d/L" "$d/R" -printf '%s %T@ %p\n' > /dev/null
  tf=$(best find "$d/L" "$d/R" -printf '%s %T@ %p\n')
  ts=$(best "$q" --snapshot="$d/again.snp" "$d/L")
  tss=$(best "$q" --report=folders "$d/L.snp" "$d/L.snp")
  tsl=$(best "$q" --report=folders "$d/L.snp" "$d/R")
  tll=$(best "$q" --report=folders "$d/L" "$d/R")
  awk -v n="$depth" -v f="$tf" -v s="$ts" -v ss="$tss" -v sl="$tsl" -v ll="$tll" 'BEGIN {
    printf "%d levels: find %.3f s; snapshot %.3f s (%.1f x find), report snapshot/snapshot %.3f s (%.1f), snapshot/live %.3f s (%.1f), live/live %.3f s (%.1f)\n",
      n, f, s, s / f, ss, ss / f, sl, sl / f, ll, ll / f }'
  rm -rf "$d"
done
