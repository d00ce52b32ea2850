#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the libFuzzer targets with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer on) in build/fuzz/ and runs each one for a
# bounded time, starting from its seed corpus in tests/fuzz/corpus/. New
# inputs go to build/fuzz/corpus/, crashes to build/fuzz/crashes/; copy a
# crash into the seed corpus once it is fixed, and every test run replays it.
#   scripts/fuzz.sh [SECONDS_PER_TARGET] [TARGET...]    (default 60 s, all)
# or, for a number of executions instead of a time, the targets one after
# another, each split into JOBS libFuzzer jobs on as many cores (default 6):
#   scripts/fuzz.sh --runs EXECUTIONS [--jobs JOBS] [TARGET...]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

runs=""
jobs=6
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs="$2"; shift 2 ;;
    --jobs) jobs="$2"; shift 2 ;;
    *) break ;;
  esac
done
seconds=60
if [ -z "$runs" ]; then
  seconds="${1:-60}"
  shift || true
fi
ensure_packages "${build_packages[@]}" clang libclang-rt-14-dev

# The "fuzz" presets of CMakePresets.json: clang, build/fuzz.
build="$repo_root/build/fuzz"
(cd "$repo_root" && cmake --preset fuzz >/dev/null)
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for source in "$repo_root"/tests/fuzz/*_fuzz.cpp; do
    name="$(basename "$source" _fuzz.cpp)"
    targets+=("$name")
  done
fi
(cd "$repo_root" && cmake --build --preset fuzz -j "$(job_count)" --target "${targets[@]/#/fuzz_}")

mkdir -p "$build/crashes"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
common_flags=(-print_final_stats=1 -timeout=10 -rss_limit_mb=2048)

if [ -n "$runs" ]; then
  # Each job runs its share of the executions and logs to fuzz-N.log in the
  # target's folder; the figures are their sums.
  per_job=$(((runs + jobs - 1) / jobs))
  status=0
  summary=()
  for name in "${targets[@]}"; do
    corpus="$build/corpus/$name"
    logs="$build/jobs/$name"
    rm -rf "$logs"
    mkdir -p "$corpus" "$logs"
    echo "== fuzzing $name: $jobs jobs of $per_job executions (logs: $logs/)"
    start=$(date +%s)
    if (cd "$logs" && "$build/tests/fuzz/fuzz_$name" -runs="$per_job" -jobs="$jobs" -workers="$jobs" \
      "${common_flags[@]}" -artifact_prefix="$build/crashes/$name-" \
      "$corpus" "$repo_root/tests/fuzz/corpus/$name" >"$logs/main.log" 2>&1); then
      result=ok
    else
      result=FAILED
      status=1
    fi
    elapsed=$(($(date +%s) - start))
    total=0
    done_jobs=0
    for log in "$logs"/fuzz-*.log; do
      n="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
      if [ -n "$n" ]; then
        total=$((total + n))
        done_jobs=$((done_jobs + 1))
      fi
      if grep -q '^==[0-9]*==ERROR\|^SUMMARY:\|deadly signal' "$log"; then
        result=FAILED
        status=1
        tail -40 "$log"
      fi
    done
    [ "$done_jobs" -eq "$jobs" ] || { result="FAILED ($done_jobs of $jobs jobs finished)"; status=1; }
    summary+=("$name: $total executions in $jobs jobs, $elapsed s, $result")
  done
  echo "== fuzzing summary"
  printf '  %s\n' "${summary[@]}"
  exit $status
fi

# The targets run side by side, each on one core.
pids=()
for name in "${targets[@]}"; do
  corpus="$build/corpus/$name"
  mkdir -p "$corpus"
  echo "== fuzzing $name for $seconds s (log: $build/$name.log)"
  "$build/tests/fuzz/fuzz_$name" -max_total_time="$seconds" "${common_flags[@]}" \
    -artifact_prefix="$build/crashes/$name-" \
    "$corpus" "$repo_root/tests/fuzz/corpus/$name" >"$build/$name.log" 2>&1 &
  pids+=($!)
done
status=0
summary=()
for i in "${!targets[@]}"; do
  name="${targets[$i]}"
  if wait "${pids[$i]}"; then
    result=ok
  else
    result=FAILED
    status=1
    tail -40 "$build/$name.log"
  fi
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/$name.log" | tail -1)"
  summary+=("$name: ${runs:-?} executions in $seconds s, $result")
done
echo "== fuzzing summary"
printf '  %s\n' "${summary[@]}"
exit $status
