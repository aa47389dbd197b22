#!/usr/bin/env bash
# Runs real git with the difftool configuration the README shows, the tool
# being the built program's commands without a window, and checks what git
# hands on: the files and trees compared, the exit codes it passes back.
# Usage: git-test.sh QUORVA
set -euo pipefail
quorva=$1
command -v git >/dev/null || { echo "git is missing"; exit 77; }
work=$(mktemp -d "${TMPDIR:-/tmp}/quorva-git.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
export HOME=$work/home GIT_CONFIG_NOSYSTEM=1 QUORVA_CONFIG_DIR=$work/config
mkdir -p "$HOME" "$QUORVA_CONFIG_DIR"
repo=$work/repo
git init -q "$repo"
cd "$repo"
git config user.name test
git config user.email test@localhost
# The README's configuration, with the commands that need no window.
git config difftool.quorva-quick.cmd "\"$quorva\" --quick \"\$LOCAL\" \"\$REMOTE\""
git config difftool.quorva-folders.cmd "\"$quorva\" --report=folders --filter=1 \"\$LOCAL\" \"\$REMOTE\""
mkdir -p 'sub dir'
printf 'alpha\nbeta\n' >same.txt
printf 'one\ntwo\n' >'sub dir/changed file.txt'
git add -A
git commit -q -m first

# Nothing changed: no tool runs, git succeeds.
git difftool -y -t quorva-quick --trust-exit-code || fail "difftool with no changes"

printf 'one\nTWO\n' >'sub dir/changed file.txt'
set +e
out=$(git difftool -y -t quorva-quick --trust-exit-code 2>&1)
code=$?
set -e
echo "$out"
# git stops at the first file the tool reports different (newer git passes
# the 1 on, older git says "external diff died" and exits 128).
[ "$code" != 0 ] || fail "difftool of a changed file succeeded"
grep -q "Files DO NOT match" <<<"$out" || fail "quorva --quick said nothing of the difference"

# A change of whitespace only is still a change of contents.
git commit -q -am second
printf 'one\nTWO \n' >'sub dir/changed file.txt'
set +e
git difftool -y -t quorva-quick --trust-exit-code HEAD >/dev/null 2>&1
code=$?
set -e
[ "$code" != 0 ] || fail "difftool against HEAD succeeded"
git checkout -q -- .

# Two commits as two folder trees: the report lists the changed file only.
set +e
out=$(git difftool -y -t quorva-folders --dir-diff HEAD~1 HEAD 2>&1)
set -e
echo "$out"
grep -q "changed file.txt" <<<"$out" || fail "the folder report of --dir-diff misses the changed file"
grep -q "same.txt" <<<"$out" && fail "the folder report of mismatches lists a matching file"

# Against the working tree git links the right side's files: they are
# followed, so the change is seen.
printf 'one\nthree\n' >'sub dir/changed file.txt'
out=$(git difftool -y -t quorva-folders --dir-diff 2>&1 || true)
echo "$out"
grep -q "changed file.txt" <<<"$out" || fail "--dir-diff against the working tree misses the change"
echo "git difftool works"
