#!/usr/bin/env bash
# Times `quorva --report=differences` beside `git diff --no-index` and `cmp`
# on two identical 1,000,000-line files (text_bench --generate), page cache
# warm. Each run times a batch of calls of each program, interleaved, and
# prints the mean per call and the ratios; the last lines give each ratio's
# spread over the runs.
# Usage: bench/identical_vs_git.sh [build-dir] [runs] [calls-per-run]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$here/build"}
runs=${2:-3}
calls=${3:-20}
quorva="$build/quorva"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QUORVA_CONFIG_DIR="$work/config"

"$build/bench/text_bench" --generate "$work"
a="$work/identical-a.txt" b="$work/identical-b.txt"
cmp "$a" "$b"
"$quorva" --report=differences "$a" "$b" > /dev/null || { echo "quorva: exit $?" >&2; exit 1; }
cat "$a" "$b" > /dev/null

now_ns() { date +%s%N; }
batch_us() {  # mean wall time of one call in microseconds
  local s e
  s=$(now_ns)
  for _ in $(seq "$calls"); do "$@" > /dev/null 2>&1 || true; done
  e=$(now_ns)
  echo $(( (e - s) / 1000 / calls ))
}

printf "%-4s %10s %10s %10s %8s %8s\n" run quorva_ms git_ms cmp_ms q/git q/cmp
ratios=()
for run in $(seq "$runs"); do
  tq=$(batch_us "$quorva" --report=differences "$a" "$b")
  tg=$(batch_us git diff --no-index "$a" "$b")
  tc=$(batch_us cmp "$a" "$b")
  awk -v r="$run" -v q="$tq" -v g="$tg" -v c="$tc" 'BEGIN {
    printf "%-4s %10.2f %10.2f %10.2f %8.2f %8.2f\n", r, q / 1000, g / 1000, c / 1000, q / g, q / c }'
  ratios+=("$tq $tg $tc")
done
printf "%s\n" "${ratios[@]}" | awk '{
  g = $1 / $2; c = $1 / $3
  if (NR == 1 || g < gmin) gmin = g; if (NR == 1 || g > gmax) gmax = g; gs += g
  if (NR == 1 || c < cmin) cmin = c; if (NR == 1 || c > cmax) cmax = c; cs += c
} END {
  printf "quorva / git diff --no-index: mean %.2f, from %.2f to %.2f\n", gs / NR, gmin, gmax
  printf "quorva / cmp:                 mean %.2f, from %.2f to %.2f\n", cs / NR, cmin, cmax
}'
