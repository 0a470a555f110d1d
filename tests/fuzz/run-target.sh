#!/usr/bin/env bash
# Runs one fuzz target for VARO_FUZZ_SECONDS (default 10) over its corpus (kept in the build folder) and
# its seeds, then prints one summary line and appends it to summary.txt beside the corpora. A crash, a
# broken rule or a sanitizer report fails the run and shows libFuzzer's report; the input that did it is
# kept under artifacts/.
set -euo pipefail
name=$1 exe=$2 dir=$3
seconds=${VARO_FUZZ_SECONDS:-10}
corpus=$dir/corpus/$name
mkdir -p "$corpus" "$dir/artifacts"
log=$dir/logs/$name.log
mkdir -p "$dir/logs"

# Every input builds and frees JSON trees and preset copies of well under a megabyte: a 16 MB quarantine
# (the default is 256 MB) still holds freed memory for many inputs, so a use after free is still caught,
# while the allocator reuses pages instead of touching fresh ones, which makes some targets twice as fast.
# Options in the environment come later and win.
export ASAN_OPTIONS="quarantine_size_mb=16${ASAN_OPTIONS:+:$ASAN_OPTIONS}"

status=0
"$exe" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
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
  "$name" "$(stat number_of_executed_units)" "$seconds" "$(stat average_exec_per_sec)" \
  "$(field cov)" "$(field ft)" "$(field corp)")
echo "$line"
echo "$line" >>"$dir/summary.txt"
