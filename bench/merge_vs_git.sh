#!/usr/bin/env bash
# The three-way merge beside `git merge-file`, in the same run, page cache
# warm:
#  - two 1,000,000-line sides each changing 0.1% of a common base
#    (bench/merge_bench --generate): best-of-N wall times of `quorva --merge`
#    and `git merge-file -p` (started straight from bench/run_times), and in
#    the process the merge against the two alignments it needs;
#  - the corpus of real merges beside the project
#    (../shared/corpora/merges-tmux.tar.xz), when it is there: how many come
#    out as git merged them, as the merge commit has them, otherwise, or as
#    conflicts, and the whole corpus's time beside git's (each tool started
#    once a merge from one shell loop, the same for both);
#  - the files changed on both sides of each merge in this repository's own
#    history, when it has one, judged the same way.
# Usage: bench/merge_vs_git.sh [build-dir] [runs]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-"$here/build"}" && pwd)
runs=${2:-7}
quorva="$build/quorva"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QUORVA_CONFIG_DIR="$work/config"

mkdir "$work/big"
"$build/bench/merge_bench" --generate "$work/big"
cd "$work/big"
cat base local remote > /dev/null
git merge-file -p local base remote > git.out || true
"$quorva" --merge local base remote > quorva.out || true
cmp -s git.out quorva.out && same="the same bytes" || same="DIFFERENT bytes"
read -r bq bg < <("$build/bench/run_times" "$runs" -- "$quorva" --merge local base remote \
  -- git merge-file -p local base remote | awk '{ printf "%s ", $1 } END { print "" }')
read -r align merge < <("$build/bench/merge_bench" --time . "$runs")
awk -v q="$bq" -v g="$bg" -v a="$align" -v m="$merge" -v s="$same" 'BEGIN {
  printf "1,000,000 lines, 0.1%% changed a side: quorva %.1f ms, git merge-file %.1f ms, ratio %.2f (%s)\n",
         q / 1000, g / 1000, q / g, s
  printf "  in the process: the merge %.1f ms, its two alignments one after the other %.1f ms, ratio %.2f\n",
         m / 1000, a / 1000, m / a }'

# Judges one merge: quorva's result against git's and the committed text.
# Counts in the variables below.
clean=0 identical=0 committed=0 wrong=0 conflicts=0 flagged=0
judge() { # ours base theirs committed git-result git-exit
  local rc=0
  "$quorva" --merge "$1" "$2" "$3" > "$work/q" 2> /dev/null || rc=$?
  if [ "$6" = 0 ]; then
    clean=$((clean + 1))
    if [ $rc = 0 ] && cmp -s "$work/q" "$5"; then identical=$((identical + 1))
    elif [ $rc = 0 ] && cmp -s "$work/q" "$4"; then committed=$((committed + 1))
    elif [ $rc = 0 ]; then wrong=$((wrong + 1)); echo "  merged otherwise: $7" >&2
    fi
  else
    conflicts=$((conflicts + 1))
    if [ $rc = 1 ] || { [ $rc = 0 ] && cmp -s "$work/q" "$4"; }; then flagged=$((flagged + 1))
    else echo "  not flagged: $7" >&2
    fi
  fi
}
report() {
  echo "  clean in git: $clean, the same bytes: $identical, as committed: $committed," \
    "merged cleanly otherwise: $wrong, flagged as conflicts: $((clean - identical - committed - wrong));" \
    "conflicts in git: $conflicts, flagged: $flagged"
}

corpus="$here/../shared/corpora/merges-tmux.tar.xz"
if [ -r "$corpus" ]; then
  mkdir "$work/corpus"
  tar -xJf "$corpus" -C "$work/corpus"
  cd "$work/corpus"/*/
  for d in */; do
    d=${d%/}
    judge "$d/ours" "$d/base" "$d/theirs" "$d/committed" "$d/git-merged" "$(cat "$d/git-conflicts")" "$d"
  done
  echo "corpus of real merges ($corpus):"
  report
  cat */* > /dev/null
  read -r cq cg < <("$build/bench/run_times" 3 \
    -- sh -c 'for d in */; do "$0" --merge "$d/ours" "$d/base" "$d/theirs" > /dev/null; done' "$quorva" \
    -- sh -c 'for d in */; do git merge-file -p "$d/ours" "$d/base" "$d/theirs" > /dev/null; done' |
    awk '{ printf "%s ", $1 } END { print "" }')
  awk -v q="$cq" -v g="$cg" 'BEGIN {
    printf "  the whole corpus: quorva %.1f ms, git merge-file %.1f ms, ratio %.2f\n", q / 1000, g / 1000, q / g }'
else
  echo "corpus of real merges: not at $corpus"
fi

if git -C "$here" rev-parse --git-dir > /dev/null 2>&1; then
  clean=0 identical=0 committed=0 wrong=0 conflicts=0 flagged=0
  h="$work/history"
  mkdir "$h"
  for m in $(git -C "$here" log --merges --format=%H); do
    p1=$(git -C "$here" rev-parse "$m^1") p2=$(git -C "$here" rev-parse "$m^2")
    mb=$(git -C "$here" merge-base "$p1" "$p2") || continue
    for f in $(comm -12 <(git -C "$here" diff --name-only "$mb" "$p1" | sort) \
      <(git -C "$here" diff --name-only "$mb" "$p2" | sort)); do
      for c in "$mb" "$p1" "$p2" "$m"; do git -C "$here" cat-file -e "$c:$f" 2> /dev/null || continue 2; done
      git -C "$here" show "$mb:$f" > "$h/base"
      git -C "$here" show "$p1:$f" > "$h/ours"
      git -C "$here" show "$p2:$f" > "$h/theirs"
      git -C "$here" show "$m:$f" > "$h/committed"
      # git merges what it takes for text; binary files are left out.
      if head -c 8000 "$h/base" "$h/ours" "$h/theirs" | tr -d -c '\000' | grep -q .; then continue; fi
      g=0
      git merge-file -p "$h/ours" "$h/base" "$h/theirs" > "$h/git" 2> /dev/null || g=$?
      judge "$h/ours" "$h/base" "$h/theirs" "$h/committed" "$h/git" "$g" "${m:0:12} $f"
    done
  done
  echo "files changed on both sides of this repository's merges:"
  report
fi
