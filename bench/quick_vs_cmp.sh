#!/usr/bin/env bash
# Times `quorva --quick` beside cmp on two identical files (1 GiB by default),
# both warm in the page cache, and prints the ratio.
# Usage: bench/quick_vs_cmp.sh [build-dir] [size-in-MiB]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$here/build"}
mib=${2:-1024}
quorva="$build/quorva"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QUORVA_CONFIG_DIR="$work/config"

head -c $((mib * 1024 * 1024)) /dev/urandom > "$work/a"
cp "$work/a" "$work/b"
cat "$work/a" "$work/b" > /dev/null

. "$(dirname "$0")/lib.sh"
best() { best_of 5 "$@"; }

tc=$(best cmp "$work/a" "$work/b")
tq=$(best "$quorva" --quick "$work/a" "$work/b")
awk -v m="$mib" -v c="$tc" -v q="$tq" \
  'BEGIN { printf "identical %d MiB files: cmp %.3f s, quorva --quick %.3f s, ratio %.2f\n", m, c, q, q / c }'
