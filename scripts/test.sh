#!/usr/bin/env bash
# Sets up and builds, then runs every test.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/setup.sh" "$here/build"
cd "$here/build"
exec ctest --output-on-failure -j "$(nproc)"
