#!/usr/bin/env bash
# Sets up and builds, then runs every test and every check:
#   1. the test suite (build/);
#   2. the layout check: every C++ file as .clang-format lays it out;
#   3. the whole suite again built with AddressSanitizer and
#      UndefinedBehaviorSanitizer, every compiler warning an error
#      (build-sanitize/);
#   4. a short run of each fuzz target from its seeds (build-fuzz/,
#      QUORVA_FUZZ_SECONDS each, default 10, with a fixed seed so that a
#      fresh clone tries the same inputs each time; scripts/fuzz.sh runs
#      longer).
# QUORVA_CHECKS=0 runs the first only.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
stage() { echo "== $1 ($(date +%T))"; }

stage "test suite"
"$here/scripts/setup.sh" "$here/build"
(cd "$here/build" && ctest --output-on-failure -j "$jobs")
[ "${QUORVA_CHECKS:-1}" = 0 ] && exit 0

stage "layout check"
"$here/scripts/format-check.sh"

stage "test suite with sanitizers, warnings as errors"
"$here/scripts/setup.sh" "$here/build-sanitize" -DQUORVA_SANITIZE=address,undefined -DQUORVA_WERROR=ON
(cd "$here/build-sanitize" && ctest --output-on-failure -j "$jobs")

stage "fuzz targets, ${QUORVA_FUZZ_SECONDS:-10} s each"
QUORVA_FUZZ_SEED=${QUORVA_FUZZ_SEED:-1} "$here/scripts/fuzz.sh" all "${QUORVA_FUZZ_SECONDS:-10}"
stage "done"
