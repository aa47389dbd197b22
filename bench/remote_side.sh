#!/usr/bin/env bash
# Times comparing a local tree with its copy behind a local `rclone serve
# sftp`, contents included, beside `rclone check` of the same two trees:
#   FILES files (default 10,000) of 100 B to 8 KiB in folders of 100.
# Also times rclone's listing of the remote in one recursive run beside one
# run for each folder, which is why the side is listed in one run.
# Usage: bench/remote_side.sh [build-dir] [FILES]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
files=${2:-10000}
source "$here/bench/lib.sh"
command -v rclone >/dev/null || { echo "rclone is not installed" >&2; exit 2; }
work=$(mktemp -d)
server=
trap '[ -n "$server" ] && kill "$server"; rm -rf "$work"' EXIT
export RCLONE_CONFIG="$work/rclone.conf" RCLONE_CACHE_DIR="$work/cache"
export QUORVA_CONFIG_DIR="$work/config"
mkdir -p "$QUORVA_CONFIG_DIR"

python3 - "$work/local" "$files" <<'PY'
import os, random, sys
root, n = sys.argv[1], int(sys.argv[2])
random.seed(11)
for i in range(n):
    folder = os.path.join(root, f"d{i // 100:04d}")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, f"f{i:06d}.dat"), "wb") as f:
        f.write(random.randbytes(random.randint(100, 8192)))
PY
cp -a "$work/local" "$work/served"

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
rclone serve sftp "$work/served" --addr "127.0.0.1:$port" --user u --pass bench >/dev/null 2>&1 &
server=$!
for _ in $(seq 100); do rclone lsf --max-depth 1 "$work/served" >/dev/null 2>&1 && \
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break; sleep 0.1; done
printf '[srv]\ntype = sftp\nhost = 127.0.0.1\nport = %s\nuser = u\npass = %s\n' \
  "$port" "$(rclone obscure bench)" > "$RCLONE_CONFIG"

# The program when its report opens remote sides, else the engine's driver.
printf '[Rules]\ncontents=f1430\n' > "$QUORVA_CONFIG_DIR/QUORVA32.INI"
if "$build/quorva" --report=folders "$work/local" srv: --rules=contents >/dev/null 2>&1; then
  ours=("$build/quorva" --report=folders "$work/local" srv: --rules=contents)
  tool="quorva --report=folders (contents)"
else
  ours=("$build/bench/remote_side_bench" "$work/local" srv:)
  tool="remote_side_bench (contents)"
fi
"${ours[@]}" >/dev/null || { echo "the program found differences in identical trees" >&2; exit 1; }

t_ours=$(best_of 3 "${ours[@]}")
t_check=$(best_of 3 rclone check "$work/local" srv:)
t_lsR=$(best_of 3 rclone lsjson -R --no-mimetype srv:)
per_folder() { for d in $(rclone lsf --dirs-only srv:); do rclone lsjson --no-mimetype "srv:$d" >/dev/null; done; }
t_lsD=$(best_of 3 per_folder)

echo "$files files behind rclone serve sftp on 127.0.0.1"
echo "  $tool: $t_ours s"
echo "  rclone check:  $t_check s"
awk -v a="$t_ours" -v b="$t_check" 'BEGIN { printf "  ratio: %.2f x rclone check (goal at most 1.5)\n", a / b }'
echo "  listing: one lsjson -R $t_lsR s, one lsjson a folder $t_lsD s"
