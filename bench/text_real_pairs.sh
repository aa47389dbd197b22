#!/usr/bin/env bash
# Times `quorva --report=differences --maxrows=0` beside GNU diff and
# `git diff --no-index` on real pairs: the largest text files that changed
# between two revisions of a git repository, each taken at both revisions.
# Prints, per run, the summed wall times over all pairs and their ratios.
# Usage: bench/text_real_pairs.sh REPO REV1 REV2 [count] [build-dir] [runs]
#   e.g. bench/text_real_pairs.sh ~/src/git v2.40.0 v2.45.0 30
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
repo=$1 rev1=$2 rev2=$3
count=${4:-30}
build=${5:-"$here/build"}
runs=${6:-3}
quorva="$build/quorva"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QUORVA_CONFIG_DIR="$work/config"
mkdir -p "$work/a" "$work/b"

# The changed files present at both revisions, largest (at REV2) first;
# files git takes for binary are left out.
n=0
while read -r size path; do
  [ "$n" -ge "$count" ] && break
  git -C "$repo" cat-file -e "$rev1:$path" 2>/dev/null || continue
  git -C "$repo" show "$rev1:$path" > "$work/a/$n"
  git -C "$repo" show "$rev2:$path" > "$work/b/$n"
  if grep -qP '\x00' "$work/a/$n" "$work/b/$n"; then continue; fi
  n=$((n + 1))
done < <(git -C "$repo" diff --numstat "$rev1" "$rev2" | awk '$1 != "-" { print $3 }' |
         while read -r p; do
           s=$(git -C "$repo" cat-file -s "$rev2:$p" 2>/dev/null) && echo "$s $p"
         done | sort -rn)
echo "$n pairs, $(cat "$work"/a/* "$work"/b/* | wc -l) lines"

now_us() { echo $(( $(date +%s%N) / 1000 )); }
all_us() {  # wall time of running "$@" A B on every pair, in microseconds
  local s e i
  s=$(now_us)
  for ((i = 0; i < n; i++)); do "$@" "$work/a/$i" "$work/b/$i" > /dev/null 2>&1 || true; done
  e=$(now_us)
  echo $(( e - s ))
}
cat "$work"/a/* "$work"/b/* > /dev/null
printf "%-4s %12s %12s %12s %9s %9s\n" run quorva_ms diff_ms git_ms q/diff q/git
for r in $(seq "$runs"); do  # interleaved, so load changes hit all three alike
  q=$(all_us "$quorva" --report=differences --maxrows=0)
  d=$(all_us diff)
  g=$(all_us git diff --no-index)
  awk -v r="$r" -v q="$q" -v d="$d" -v g="$g" 'BEGIN {
    printf "%-4s %12.1f %12.1f %12.1f %9.2f %9.2f\n", r, q / 1000, d / 1000, g / 1000, q / d, q / g }'
done
