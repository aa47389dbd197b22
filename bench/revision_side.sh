#!/usr/bin/env bash
# Times the folder report listing a git revision of ENTRIES files (against an
# empty folder) beside the same report listing the same tree checked out on
# disk, and git's own `git ls-tree -r -l` (names and sizes) as the anchor.
# The repository is packed, as a cloned one is. Usage:
#   bench/revision_side.sh [build-dir] [ENTRIES]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
entries=${2:-100000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QUORVA_CONFIG_DIR="$work/config"
mkdir -p "$QUORVA_CONFIG_DIR" "$work/empty"
repo="$work/repo"

# Files in folders of 100 under 10 top folders, a line or two each, so the
# blobs differ; one commit, then a second that changes every 50th file (the
# pack then holds deltas, whose sizes take more reading).
python3 - "$repo" "$entries" <<'PY'
import os, sys
tree, n = sys.argv[1], int(sys.argv[2])
for i in range(n):
    d = os.path.join(tree, f"t{i % 10}", f"d{i // 1000:04d}")
    if i % 1000 < 10: os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, f"f{i:07d}.txt"), "w") as fh:
        fh.write(f"file {i}\n" + "x" * (i % 200) + "\n")
PY
g() { git -C "$repo" -c user.name=b -c user.email=b@example.com -c gc.auto=0 "$@"; }
g init -q .
g add -A
g commit -q -m one
python3 - "$repo" "$entries" <<'PY'
import os, sys
tree, n = sys.argv[1], int(sys.argv[2])
for i in range(0, n, 50):
    with open(os.path.join(tree, f"t{i % 10}", f"d{i // 1000:04d}", f"f{i:07d}.txt"), "a") as fh:
        fh.write("changed\n")
PY
g commit -q -a -m two
g gc -q
mkdir "$work/checkout"
g archive HEAD | tar -x -C "$work/checkout"
find "$work/checkout" -type f -exec cat {} + > /dev/null  # warm the page cache

. "$(dirname "$0")/lib.sh"
best() { best_of 5 "$@"; }

anchor=$(best git -C "$repo" ls-tree -r -l HEAD)
disk=$(best "$build/quorva" --report=folders "$work/checkout" "$work/empty")
revision=$(best "$build/quorva" --report=folders "$repo@HEAD" "$work/empty")
older=$(best "$build/quorva" --report=folders "$repo@HEAD~1" "$repo@HEAD")
python3 - "$anchor" "$disk" "$revision" "$older" "$entries" <<'PY'
import sys
a, d, r, o = map(float, sys.argv[1:5])
print(f"tree: {sys.argv[5]} files in a packed repository")
print(f"git ls-tree -r -l HEAD                 {a:8.3f} s  1.00 x")
print(f"quorva --report=folders CHECKOUT EMPTY {d:8.3f} s  {d / a:5.2f} x")
print(f"quorva --report=folders REPO@HEAD EMPTY{r:8.3f} s  {r / a:5.2f} x  ({r / d:4.2f} x the checkout; goal 2 x)")
print(f"quorva --report=folders REPO@HEAD~1 REPO@HEAD {o:5.3f} s  {o / a:5.2f} x")
PY
