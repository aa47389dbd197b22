#!/usr/bin/env bash
# Times `quorva --report=differences --maxrows=0` beside GNU diff and
# `git diff --no-index` on the text benchmark's pairs (written by
# text_bench --generate), page cache warm, and prints best-of-N wall times,
# ratios against diff and peak memory.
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

now_us() { echo $(( $(date +%s%N) / 1000 )); }
run_us() {  # wall time of one run in microseconds; the exit status is ignored
  local s e
  s=$(now_us)
  "$@" > /dev/null 2>&1 || true
  e=$(now_us)
  echo $(( e - s ))
}
peak_kb() { /usr/bin/time -f %M "$@" 2>&1 > /dev/null | tail -n 1; }

printf "%-10s %12s %12s %12s %9s %9s %12s %12s\n" case quorva_ms diff_ms git_ms q/diff q/git quorva_MiB diff_MiB
for name in scattered unrelated identical braces alternate repeated; do
  a="$work/$name-a.txt" b="$work/$name-b.txt"
  cat "$a" "$b" > /dev/null
  n=$runs
  [ "$name" = unrelated ] && n=3
  bq=999999999 bd=999999999 bg=999999999
  for _ in $(seq "$n"); do  # interleaved, so load changes hit all three alike
    t=$(run_us "$quorva" --report=differences --maxrows=0 "$a" "$b"); (( t < bq )) && bq=$t
    t=$(run_us diff "$a" "$b"); (( t < bd )) && bd=$t
    t=$(run_us git diff --no-index "$a" "$b"); (( t < bg )) && bg=$t
  done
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
