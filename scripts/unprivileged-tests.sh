#!/usr/bin/env bash
# Runs test programs again as an unprivileged user when the suite runs as
# root: root may read and write every file, so the tests of refusals skip
# themselves there and would never run on a fresh machine.
# Usage: unprivileged-tests.sh BUILD_DIR TEST_PROGRAM...
# QUORVA_TEST_USER names the user (default nobody); its own group is used.
# Exits 77 (skipped) when not run as root: the suite ran unprivileged then.
set -euo pipefail

if [ "$(id -u)" -ne 0 ]; then
  echo "Not run as root: the suite has run unprivileged already."
  exit 77
fi
build=$1
shift
user=${QUORVA_TEST_USER:-nobody}
if ! id "$user" >/dev/null 2>&1; then
  echo "There is no user $user; set QUORVA_TEST_USER to an unprivileged user." >&2
  exit 1
fi
if ! command -v setpriv >/dev/null; then
  echo "setpriv (util-linux) is missing." >&2
  exit 1
fi
group=$(id -gn "$user")
as_user() { setpriv --reuid="$user" --regid="$group" --clear-groups "$@"; }

# A private folder the user owns: HOME, TMPDIR and the configuration folder
# of each test program live in it.
work=
for top in "${TMPDIR:-/tmp}" /tmp /var/tmp /dev/shm; do
  [ -d "$top" ] || continue
  work=$(mktemp -d "$top/quorva-unprivileged.XXXXXX") || continue
  chown "$user:$group" "$work"
  as_user test -w "$work" -a -x "$work" && break
  rm -rf "$work"
  work=
done
if [ -z "$work" ]; then
  echo "No temporary folder that $user can reach and write." >&2
  exit 1
fi
trap 'rm -rf "$work"' EXIT

# The programs run where they were built when the user can reach them and
# the project's libraries. A build below a folder the user cannot search
# (a clone in /root) or made under a strict umask is copied first; the
# programs find everything relative to themselves.
reachable=1
for f in "$@" "$build/libquorva_core.so" "$build/libquorva_gui.so" \
         "$build/quorva" "$build/quorva-qt"; do
  if ! as_user test -r "$f" -a -x "$f"; then
    reachable=0
    break
  fi
done
programs=("$@")
if [ "$reachable" = 0 ]; then
  stage=$work/build
  echo "$user cannot reach $build; running a copy of its programs in $stage."
  (cd "$build" && find . -name CMakeFiles -prune -o -type f \( -name '*.so' -o -perm -u+x \) -print) |
    while IFS= read -r f; do
      mkdir -p "$stage/$(dirname "$f")"
      cp "$build/$f" "$stage/$f"
    done
  chmod -R a+rX "$stage"
  programs=()
  for p in "$@"; do
    case "$p" in
      "$build"/*) programs+=("$stage/${p#"$build"/}") ;;
      *) echo "$p is not in $build." >&2; exit 1 ;;
    esac
  done
  if ! as_user test -x "${programs[0]}"; then
    echo "$user cannot run the copy in $stage either." >&2
    exit 1
  fi
fi

run_one() {
  local prog=$1 name
  name=$(basename "$prog")
  local home=$work/$name
  mkdir -p "$home/tmp" "$home/config" "$home/run"
  chmod 700 "$home/run"
  chown -R "$user:$group" "$home"
  (cd "$home" &&
    env HOME="$home" TMPDIR="$home/tmp" QUORVA_CONFIG_DIR="$home/config" \
      XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache" XDG_DATA_HOME="$home/.local/share" \
      XDG_RUNTIME_DIR="$home/run" QT_QPA_PLATFORM=offscreen \
      setpriv --reuid="$user" --regid="$group" --clear-groups "$prog" --gtest_brief=1 \
      >"$work/$name.log" 2>&1) && echo 0 >"$work/$name.rc" || echo $? >"$work/$name.rc"
}

jobs_max=$(nproc)
for p in "${programs[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs_max" ]; do wait -n || true; done
  run_one "$p" &
done
wait

failed=0
for p in "${programs[@]}"; do
  name=$(basename "$p")
  if [ "$(cat "$work/$name.rc" 2>/dev/null || echo missing)" != 0 ]; then
    failed=$((failed + 1))
    echo "---- $name, run as $user, failed:"
    cat "$work/$name.log" 2>/dev/null || true
  fi
done
echo "${#programs[@]} test programs run as $user; $failed failed."
[ "$failed" -eq 0 ]
