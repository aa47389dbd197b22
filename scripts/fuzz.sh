#!/usr/bin/env bash
# Builds the fuzz targets (clang's libFuzzer, with AddressSanitizer and
# UndefinedBehaviorSanitizer) in build-fuzz/ and runs them.
# Usage: scripts/fuzz.sh [TARGET|all] [SECONDS]
#   TARGET  ini, session, rules, text, text_small, cmdline, mask, sendto, form or snapshot (default all: every target,
#           as many at once as there are processors)
#   SECONDS how long each runs (default 60)
# Each starts from its seeds in fuzz/corpus/TARGET/ and keeps what it finds
# in build-fuzz/corpus/TARGET/; an input that fails is kept as
# build-fuzz/crashes/TARGET-crash-... and the script fails. Run one again:
#   build-fuzz/fuzz/fuzz_TARGET build-fuzz/crashes/TARGET-crash-...
# QUORVA_FUZZ_SEED fixes the fuzzers' random seed, so that a run from the
# same corpus tries the same inputs (the test command's short runs do).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$here/build-fuzz
all=(ini session rules text text_small cmdline mask sendto form snapshot)
which=${1:-all}
seconds=${2:-60}
if [ "$which" = all ]; then
  targets=("${all[@]}")
else
  case " ${all[*]} " in *" $which "*) targets=("$which") ;;
    *) echo "No fuzz target $which; the targets: ${all[*]}" >&2; exit 2 ;;
  esac
fi

"$here/scripts/setup.sh" --packages
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ -DQUORVA_FUZZ=ON -DQUORVA_SANITIZE=address,undefined \
    -DQUORVA_BUILD_BENCH=OFF >&2
fi
cmake --build "$build" --target quorva_fuzzers -j "$(nproc)" >&2

mkdir -p "$build/crashes" "$build/logs"
run_one() {
  local t=$1
  mkdir -p "$build/corpus/$t"
  # -timeout: an input that takes this long is a hang, which fails too.
  local seed=()
  [ -n "${QUORVA_FUZZ_SEED:-}" ] && seed=(-seed="$QUORVA_FUZZ_SEED")
  # text_small starts from the text target's seeds and takes small inputs only.
  local seeds=$t extra=()
  [ "$t" = text_small ] && seeds=text extra=(-max_len=2048)
  if "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=30 -print_final_stats=1 "${seed[@]}" \
      "${extra[@]}" -artifact_prefix="$build/crashes/$t-" "$build/corpus/$t" "$here/fuzz/corpus/$seeds" \
      >"$build/logs/$t.log" 2>&1; then
    echo 0 >"$build/logs/$t.rc"
  else
    echo $? >"$build/logs/$t.rc"
  fi
}

for t in "${targets[@]}"; do
  rm -f "$build/logs/$t.rc"
  while [ "$(jobs -rp | wc -l)" -ge "$(nproc)" ]; do wait -n || true; done
  run_one "$t" &
done
wait

failed=0
for t in "${targets[@]}"; do
  if [ "$(cat "$build/logs/$t.rc" 2>/dev/null || echo missing)" = 0 ]; then
    runs=$(grep -o 'number_of_executed_units: *[0-9]*' "$build/logs/$t.log" | grep -o '[0-9]*$' || true)
    echo "fuzz_$t: ${runs:-?} inputs in $seconds s, no fault"
  else
    failed=$((failed + 1))
    echo "---- fuzz_$t failed (log: $build/logs/$t.log):"
    tail -n 60 "$build/logs/$t.log"
  fi
done
[ "$failed" -eq 0 ]
