#!/usr/bin/env bash
# Sets up and builds, then runs quorva with the given arguments.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/setup.sh" "$here/build"
exec "$here/build/quorva" "$@"
