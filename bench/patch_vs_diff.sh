#!/usr/bin/env bash
# Times the folder patch (quorva --report=unified) beside diff -ruN on two real
# trees: commits of this project's own history, exported with git archive,
# each pair from an older commit to HEAD. Checks first that patch -p1 turns
# the old tree into the new one (binary files aside, which a patch only
# names). Each time is the best of 5 runs of REPEAT commands in a row, with
# a warm page cache.
# Usage: bench/patch_vs_diff.sh [build-dir] [REPEAT] [COMMITS-BACK...]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
repeat=${2:-10}
shift $(( $# > 2 ? 2 : $# ))
backs=("$@")
[ ${#backs[@]} -gt 0 ] || backs=(40 200)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QUORVA_CONFIG_DIR="$work/config"
mkdir -p "$QUORVA_CONFIG_DIR"
q="$build/quorva"

best() {  # best wall time of 5 runs of REPEAT commands, in seconds
  local t best=999 TIMEFORMAT=%R
  for _ in 1 2 3 4 5; do
    t=$( { time (for ((i = 0; i < repeat; i++)); do "$@" > /dev/null 2>&1 || true; done); } 2>&1 )
    best=$(awk -v a="$t" -v b="$best" 'BEGIN { print (a < b) ? a : b }')
  done
  echo "$best"
}

mkdir -p "$work/new"
git -C "$here" archive HEAD | tar -x -C "$work/new"
for back in "${backs[@]}"; do
  old="$work/old$back"
  mkdir -p "$old"
  git -C "$here" archive "HEAD~$back" | tar -x -C "$old"
  # The patch must give the new tree before its speed means anything.
  rm -rf "$work/applied"
  cp -a "$old" "$work/applied"
  "$q" --report=unified "$old" "$work/new" > "$work/p.diff" || [ $? -eq 1 ]
  (cd "$work/applied" && patch -p1 -s -f < "$work/p.diff" > /dev/null)
  if ! diff -r "$work/applied" "$work/new" | grep -v '^Binary files\|^Only in' | grep -q .; then
    check="applies"
  else
    check="DOES NOT APPLY"
  fi
  files=$(grep -c '^diff --git' "$work/p.diff" || true)
  lines=$(wc -l < "$work/p.diff")
  dl=$(diff -ruN "$old" "$work/new" | wc -l || true)
  td=$(best diff -ruN "$old" "$work/new")
  tq=$(best "$q" --report=unified "$old" "$work/new")
  awk -v b="$back" -v f="$files" -v l="$lines" -v dl="$dl" -v d="$td" -v q="$tq" -v n="$repeat" -v c="$check" 'BEGIN {
    printf "HEAD~%d to HEAD: %d files in the patch (%d lines; diff -ruN %d), %s; %d runs: diff -ruN %.3f s, quorva %.3f s, ratio %.2f\n", b, f, l, dl, c, n, d, q, q / d
  }'
done
