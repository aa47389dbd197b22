#!/usr/bin/env bash
# Lists the C++ files that .clang-format would change, and fails when there
# are any. With --apply it formats them in place instead.
# Usage: scripts/format-check.sh [--apply]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
format=$(command -v clang-format-14 || command -v clang-format || true)
if [ -z "$format" ]; then
  echo "clang-format is missing (Debian clang-format-14)." >&2
  exit 2
fi
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = --apply ]; then
  "$format" -i "${files[@]}"
  exit 0
fi
differ=0
for f in "${files[@]}"; do
  if ! "$format" "$f" | cmp -s - "$f"; then
    echo "$f"
    differ=$((differ + 1))
  fi
done
if [ "$differ" -gt 0 ]; then
  echo "$differ of ${#files[@]} files differ from .clang-format; scripts/format-check.sh --apply formats them." >&2
  exit 1
fi
