#!/usr/bin/env bash
# Times listing an archive of ENTRIES files (tar, tar.gz, zip, 7z) as a side,
# against listing the same tree unpacked on disk: the program's comparison of
# the tree with itself (the anchor), its folder report of the tree against
# itself, and find. Each archive is compared with itself, as the tree is,
# so both read their side twice.
# Usage: bench/archive_side.sh [build-dir] [ENTRIES]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
entries=${2:-100000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QUORVA_CONFIG_DIR="$work/config"
mkdir -p "$QUORVA_CONFIG_DIR" "$work/tree"

python3 - "$work/tree" "$entries" <<'PY'
import os, sys
tree, n = sys.argv[1], int(sys.argv[2])
for i in range(n):
    d = os.path.join(tree, f"d{i // 1000:03d}", f"s{i // 100 % 10}")
    if i % 100 == 0: os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, f"file-{i:06d}.txt"), "w") as fh: fh.write(f"{i}\n")
PY
bsdtar -cf "$work/tree.tar" -C "$work/tree" .
bsdtar -czf "$work/tree.tar.gz" -C "$work/tree" .
bsdtar -cf "$work/tree.7z" --format 7zip -C "$work/tree" .
bsdtar -cf "$work/tree.zip" --format zip -C "$work/tree" .
find "$work/tree" -type f -exec cat {} + > /dev/null  # warm the page cache

. "$(dirname "$0")/lib.sh"
found=$(best_of 5 find "$work/tree" -printf '%s %T@ %p\n')
report=$(best_of 5 "$build/quorva" --report=folders "$work/tree" "$work/tree")
"$build/bench/archive_side_bench" "$work/tree" "$work/tree.tar" "$work/tree.tar.gz" \
  "$work/tree.zip" "$work/tree.7z" > "$work/sides"
# libarchive converts each zip member's DOS time with mktime, and glibc reads
# /etc/localtime again at every call unless TZ is set: the same zip with TZ.
TZ=${TZ:-:/etc/localtime} "$build/bench/archive_side_bench" "$work/tree" "$work/tree.zip" |
  sed -n '2s/^\([^ ]*\) /\1(TZ) /p' >> "$work/sides"
python3 - "$work/sides" "$found" "$report" "$entries" <<'PY'
import sys
rows = [l.split() for l in open(sys.argv[1])]
found, report = float(sys.argv[2]), float(sys.argv[3])
anchor = float(rows[0][1])
print(f"{sys.argv[4]} files, each side listed whole (both sides the same place)")
print(f"tree against itself (anchor)        {anchor:8.3f} s  1.00 x")
print(f"--report=folders tree against itself {report:7.3f} s  {report / anchor:5.2f} x")
print(f"find (one listing)                  {found:8.3f} s  {found / anchor:5.2f} x")
for name, t in rows[1:]:
    t = float(t)
    kind = name.rsplit('/', 1)[1].split('.', 1)[1]
    print(f"{kind:8} archive against itself     {t:8.3f} s  {t / anchor:5.2f} x")
PY
