#!/usr/bin/env bash
# Times `quorva --report=differences --maxrows=0` beside GNU diff and
# `git diff --no-index` on the text benchmark's pairs (written by
# text_bench --generate), page cache warm, and prints best-of-N wall times
# (each command started straight from bench/run_times), ratios against diff
# and peak memory.
# Usage: bench/text_vs_diff.sh [build-dir] [runs]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$here/build"}
runs=${2:-9}
quorva="$build/quorva"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QUORVA_CONFIG_DIR="$work/config"

"$build/bench/text_bench" --generate "$work"

peak_kb() { /usr/bin/time -f %M "$@" 2>&1 > /dev/null | tail -n 1; }

printf "%-10s %12s %12s %12s %9s %9s %12s %12s\n" case quorva_ms diff_ms git_ms q/diff q/git quorva_MiB diff_MiB
for name in scattered unrelated identical braces alternate repeated blank blank1m; do
  a="$work/$name-a.txt" b="$work/$name-b.txt"
  cat "$a" "$b" > /dev/null
  n=$runs
  [ "$name" = unrelated ] && n=3
  # Started straight from run_times, the three taking turns; best of n.
  read -r bq bd bg < <("$build/bench/run_times" "$n" -- "$quorva" --report=differences --maxrows=0 "$a" "$b" \
    -- diff "$a" "$b" -- git diff --no-index "$a" "$b" | awk '{ printf "%s ", $1 } END { print "" }')
  mq=$(peak_kb "$quorva" --report=differences --maxrows=0 "$a" "$b" || true)
  md=$(peak_kb diff "$a" "$b" || true)
  awk -v n="$name" -v q="$bq" -v d="$bd" -v g="$bg" -v mq="$mq" -v md="$md" 'BEGIN {
    printf "%-10s %12.1f %12.1f %12.1f %9.2f %9.2f %12.1f %12.1f\n",
           n, q / 1000, d / 1000, g / 1000, q / d, q / g, mq / 1024, md / 1024 }'
  if [ "$name" = scattered ]; then
    size=$(( $(stat -c %s "$a") + $(stat -c %s "$b") ))
    awk -v m="$mq" -v s="$size" 'BEGIN {
      printf "           memory budget 3 x %.1f MiB + 30 MiB = %.1f MiB\n", s / 1048576, 3 * s / 1048576 + 30 }'
  fi
done
"$quorva" --report=differences --maxrows=0 "$work/identical-a.txt" "$work/identical-b.txt" > /dev/null &&
  echo "identical pair: exit 0" || echo "identical pair: exit $?"
