#!/usr/bin/env bash
# The viewer's large cases beside their peers: two identical 1,000,000-line
# files, and one-line JSON pairs of 5 and 40 MB. Each case runs
# bench/viewer_bench RUNS times (it times the headless report and diff on the
# same pair in its own run, and the window's start on an empty pair) and
# gives the best, median and worst of the viewer's open against the report,
# and for the one-line pairs the slowest key (PageDown, End, Home, the rows'
# ends scrolled into view); then `quorva --report=differences` and diff as
# whole commands on the last pair (best_of).
# Usage: bench/viewer_cases.sh [build-dir] [runs]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$here/build"}
runs=${2:-5}
. "$here/bench/lib.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QUORVA_CONFIG_DIR="$work/config" QT_QPA_PLATFORM=offscreen

# spread NAME VALUES...: best, median and worst of the values.
spread() {
  local name=$1
  shift
  printf '%s\n' "$@" | sort -g | awk -v n="$name" '{ v[NR] = $1 } END {
    printf "  %-34s best %8.3f  median %8.3f  worst %8.3f\n", n, v[1], v[int((NR + 1) / 2)], v[NR] }'
}

run_case() {
  local title=$1
  shift
  local opens=() reports=() ratios=() starts=() keys=()
  for ((r = 0; r < runs; r++)); do
    out=$("$build/bench/viewer_bench" "$@" 2>/dev/null)
    local open report start
    open=$(awk '/^viewer open/ { print $6 }' <<< "$out")
    report=$(awk '/^headless report/ { print $3 }' <<< "$out")
    start=$(awk '/^window start/ { print $5 }' <<< "$out")
    opens+=("$open") reports+=("$report") starts+=("$start")
    ratios+=("$(awk -v o="$open" -v p="$report" -v s="$start" 'BEGIN { print (o - s) / p }')")
    local key
    key=$(awk '/^slowest key/ { print $3 }' <<< "$out")
    [ -n "$key" ] && keys+=("$key")
  done
  echo "$title"
  spread "viewer open + first page (s)" "${opens[@]}"
  spread "report in the same run (s)" "${reports[@]}"
  spread "window start (s)" "${starts[@]}"
  spread "(open - start) / report" "${ratios[@]}"
  [ ${#keys[@]} -gt 0 ] && spread "slowest key (ms)" "${keys[@]}"
  local left=/tmp/quorva-viewer-bench-left.txt right=/tmp/quorva-viewer-bench-right.txt
  echo "  quorva --report=differences $(best_of "$runs" "$build/quorva" --report=differences "$left" "$right") s, diff $(best_of "$runs" diff "$left" "$right") s (best of $runs)"
}

run_case "Two identical 1,000,000-line files" 1000000 --identical
run_case "A 5 MB one-line JSON pair" --one-line 5
run_case "A 40 MB one-line JSON pair" --one-line 40
