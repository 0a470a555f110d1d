#!/usr/bin/env bash
# Runs one fuzz target, then prints one summary line and appends it to summary.txt beside the corpora.
#   run-target.sh NAME EXE FOLDER RUNS SEED
# With VARO_FUZZ_SECONDS in the environment (make fuzz), libFuzzer explores for that many seconds from the
# target's corpus (kept in the build folder, where it grows) and its seeds. Without it (make test), the fixed
# run: every seed, then RUNS inputs made from the seeds by a generator seeded with SEED (VARO_FUZZ_SEED in the
# environment chooses another), which repeats exactly; the command that repeats it is printed. A crash, a
# broken rule or a sanitizer report fails the run and shows the report; the input that did it is kept under
# artifacts/.
set -euo pipefail
name=$1 exe=$2 dir=$3 runs=$4
seed=${VARO_FUZZ_SEED:-$5}
log=$dir/logs/$name.log
mkdir -p "$dir/artifacts" "$dir/logs"

# Every input builds and frees JSON trees and preset copies of well under a megabyte: a 16 MB quarantine
# (the default is 256 MB) still holds freed memory for many inputs, so a use after free is still caught,
# while the allocator reuses pages instead of touching fresh ones, which makes some targets twice as fast.
# Options in the environment come later and win.
export ASAN_OPTIONS="quarantine_size_mb=16${ASAN_OPTIONS:+:$ASAN_OPTIONS}"

status=0
if [ -z "${VARO_FUZZ_SECONDS:-}" ]; then
  command=("$exe" -varo_runs="$runs" -varo_seed="$seed" ${VARO_FUZZ_DICT:+-dict="$VARO_FUZZ_DICT"}
           -artifact_prefix="$dir/artifacts/$name-" "$dir/seeds/$name")
  repeat="repeat with: $(printf '%q ' "${command[@]}")"
  { echo "$repeat"; "${command[@]}"; } >"$log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    tail -n 80 "$log"
    echo "$name: FAILED (exit $status); the whole log is $log"
    echo "$repeat"
    exit "$status"
  fi
  done=$(grep '^fixed run done:' "$log" | tail -n 1)
  field() { sed -n "s/.*$1.*/\1/p" <<<"$done"; }
  line=$(printf '%-20s %9s inputs of seed %s in %5s s  digest %s' "$name" "$(field 'and \([0-9]*\) inputs')" \
    "$seed" "$(field 'in \([0-9.]*\) s')" "$(field 'digest \([0-9a-f]*\)')")
else
  corpus=$dir/corpus/$name
  mkdir -p "$corpus"
  "$exe" -max_total_time="$VARO_FUZZ_SECONDS" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    ${VARO_FUZZ_DICT:+-dict="$VARO_FUZZ_DICT"} -artifact_prefix="$dir/artifacts/$name-" \
    "$corpus" "$dir/seeds/$name" >"$log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    tail -n 80 "$log"
    echo "$name: FAILED (exit $status); the whole log is $log"
    exit "$status"
  fi
  stat() { sed -n "s/^stat::$1: *//p" "$log" | tail -n 1; }
  last=$(grep -E '^#[0-9]+' "$log" | tail -n 1)
  field() { sed -n "s/.* $1: *\([^ ]*\).*/\1/p" <<<"$last"; }
  line=$(printf '%-20s %9s runs in %4s s  %6s exec/s  cov %5s  ft %6s  corpus %s' \
    "$name" "$(stat number_of_executed_units)" "$VARO_FUZZ_SECONDS" "$(stat average_exec_per_sec)" \
    "$(field cov)" "$(field ft)" "$(field corp)")
fi
echo "$line"
echo "$line" >>"$dir/summary.txt"
