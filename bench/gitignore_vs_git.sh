#!/usr/bin/env bash
# Times the folder report of a working tree against itself with and without
# --gitignore, and with the folder mask "-node_modules/", beside git's own
# `git status --ignored` on the same tree (the anchor). The generated tree:
# FILES tracked-looking files in src/, FILES more in node_modules/ and build/
# (ignored), .gitignore files at three levels.
# Usage: bench/gitignore_vs_git.sh [build-dir] [FILES]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
files=${2:-20000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QUORVA_CONFIG_DIR="$work/config"
mkdir -p "$QUORVA_CONFIG_DIR"
tree="$work/repo"

python3 - "$tree" "$files" <<'PY'
import os, sys
tree, n = sys.argv[1], int(sys.argv[2])
def write(rel, data=b"x\n"):
    p = os.path.join(tree, rel)
    os.makedirs(os.path.dirname(p), exist_ok=True)
    with open(p, "wb") as fh: fh.write(data)
write(".gitignore", b"node_modules/\nbuild/\n*.o\n")
for i in range(n):
    write(f"src/d{i % 200:03d}/f{i:06d}.c")
    if i % 10 == 0: write(f"src/d{i % 200:03d}/f{i:06d}.o")
    write(f"node_modules/p{i % 500:03d}/m{i:06d}.js")
    if i % 2 == 0: write(f"build/o{i % 100:03d}/b{i:06d}.bin")
for d in range(0, 200, 20):
    write(f"src/d{d:03d}/.gitignore", b"*.tmp\n!keep.tmp\n")
PY
git -C "$tree" init -q .
find "$tree" -type f -exec cat {} + > /dev/null  # warm the page cache

. "$(dirname "$0")/lib.sh"
best() { best_of 5 "$@"; }

printf '[Sessions]\nmasked=%s/%s/*.*/-node_modules\\/-build\\/-*.o\n' \
  "${tree//\//\\}" "${tree//\//\\}" > "$QUORVA_CONFIG_DIR/QUORVA32.INI"
anchor=$(best git -C "$tree" status --ignored --porcelain -uall)
plain=$(best "$build/quorva" --report=folders "$tree" "$tree")
ignored=$(best "$build/quorva" --report=folders --gitignore "$tree" "$tree")
masked=$(best "$build/quorva" --report=folders masked)
python3 - "$anchor" "$plain" "$ignored" "$masked" "$files" <<'PY'
import sys
a, p, i, m = map(float, sys.argv[1:5])
print(f"tree: {sys.argv[5]} files in src/, as many in node_modules/ and build/")
print(f"git status --ignored -uall      {a:8.3f} s  1.00 x")
print(f"quorva --report=folders         {p:8.3f} s  {p / a:5.2f} x (everything, both sides)")
print(f"quorva --report=folders --gitignore {i:4.3f} s  {i / a:5.2f} x")
print(f"quorva, masks -node_modules/ ...{m:8.3f} s  {m / a:5.2f} x")
PY
