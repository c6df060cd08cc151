#!/bin/sh
# Runs every fuzz target of a fuzz build for a number of seconds, all at
# once, each from its seeds, its kept regression inputs and the corpus it
# grew in earlier runs (BUILD/fuzz-corpus/TARGET). A finding is written to
# BUILD/fuzz-findings/TARGET/ and makes the run fail.
# Usage: run.sh BUILD_DIR SECONDS
set -u
build=$1
seconds=$2
here=$(cd "$(dirname "$0")" && pwd)
targets="stream xml json convert"
status=0
for t in $targets; do
  mkdir -p "$build/fuzz-corpus/$t" "$build/fuzz-findings/$t"
  "$build/bin/fuzz_$t" -max_total_time="$seconds" -timeout=30 -print_final_stats=1 \
    -artifact_prefix="$build/fuzz-findings/$t/" \
    "$build/fuzz-corpus/$t" "$build/fuzz-seeds/$t" "$here/regressions/$t" \
    >"$build/fuzz-findings/$t.log" 2>&1 &
  eval "pid_$t=$!"
done
for t in $targets; do
  eval "wait \$pid_$t"
  rc=$?
  done_line=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$build/fuzz-findings/$t.log" | tail -1)
  runs=$(grep -E '^stat::number_of_executed_units' "$build/fuzz-findings/$t.log" | awk '{print $2}')
  if [ "$rc" -eq 0 ]; then
    echo "fuzz_$t: ${runs:-?} executions, no finding; ${done_line#*DONE   }"
  else
    echo "fuzz_$t: FINDING (exit $rc), see $build/fuzz-findings/$t.log and $build/fuzz-findings/$t/"
    grep -E 'ERROR|fuzz finding|SUMMARY|Test unit written' "$build/fuzz-findings/$t.log" | head -5
    status=1
  fi
done
exit $status
