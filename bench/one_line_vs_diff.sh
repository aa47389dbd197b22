#!/usr/bin/env bash
# Times `quorva --report=differences` beside GNU diff on a file of one line
# without a line end (16, 32 and 64 MB, and any sizes given) against a small
# file, page cache warm: best-of-N wall times (each command started straight
# from bench/run_times), the ratio against diff, and peak memory. Reading
# such a side must cost time linear in its size, so the ratio stays flat as
# the size grows.
# Usage: bench/one_line_vs_diff.sh [build-dir] [runs] [extra sizes in MB...]
#   e.g. bench/one_line_vs_diff.sh build 5 500
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$here/build"}
runs=${2:-5}
shift $(($# > 2 ? 2 : $#))
quorva="$build/quorva"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QUORVA_CONFIG_DIR="$work/config"

printf 'a small file\n' > "$work/small.txt"
peak_kb() { /usr/bin/time -f %M "$@" 2>&1 > /dev/null | tail -n 1; }

printf "%-6s %12s %12s %9s %12s %12s\n" MB quorva_ms diff_ms q/diff quorva_MiB diff_MiB
for mb in 16 32 64 "$@"; do
  big="$work/one-$mb.txt"
  head -c $((mb * 1000000)) /dev/zero | tr '\0' 'x' > "$big"
  cat "$big" > /dev/null
  read -r bq bd < <("$build/bench/run_times" "$runs" -- "$quorva" --report=differences "$big" "$work/small.txt" \
    -- diff "$big" "$work/small.txt" | awk '{ printf "%s ", $1 } END { print "" }')
  mq=$(peak_kb "$quorva" --report=differences "$big" "$work/small.txt" || true)
  md=$(peak_kb diff "$big" "$work/small.txt" || true)
  awk -v n="$mb" -v q="$bq" -v d="$bd" -v mq="$mq" -v md="$md" 'BEGIN {
    printf "%-6s %12.1f %12.1f %9.2f %12.1f %12.1f\n", n, q / 1000, d / 1000, q / d, mq / 1024, md / 1024 }'
  rm -f "$big"
done
