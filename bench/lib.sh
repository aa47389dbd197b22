# Shared by the benchmark scripts; source it.

# best_of RUNS COMMAND...: the best wall time of RUNS runs, in seconds; the
# command's output and exit status are ignored.
best_of() {
  local runs=$1 t best=999 TIMEFORMAT=%R
  shift
  for ((i = 0; i < runs; i++)); do
    t=$( { time "$@" > /dev/null 2>&1; } 2>&1 )
    best=$(awk -v a="$t" -v b="$best" 'BEGIN { print (a < b) ? a : b }')
  done
  echo "$best"
}
