#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer on) in build/fuzz/ and runs each one for a
# bounded time, starting from its seed corpus in tests/fuzz/corpus/. New
# inputs go to build/fuzz/corpus/, crashes to build/fuzz/crashes/; copy a
# crash into the seed corpus once it is fixed, and every test run replays it.
#   scripts/fuzz.sh [SECONDS_PER_TARGET] [TARGET...]    (default 60 s, all)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

seconds="${1:-60}"
shift || true
ensure_packages "${build_packages[@]}" clang libclang-rt-14-dev

build="$repo_root/build/fuzz"
CC=clang CXX=clang++ cmake -S "$repo_root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPENTAFLASH_FUZZ=ON -DPENTAFLASH_SANITIZE=ON -DPENTAFLASH_TESTS=OFF -DPENTAFLASH_BENCH=OFF >/dev/null
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for source in "$repo_root"/tests/fuzz/*_fuzz.cpp; do
    name="$(basename "$source" _fuzz.cpp)"
    targets+=("$name")
  done
fi
cmake --build "$build" -j "$(job_count)" --target "${targets[@]/#/fuzz_}"

mkdir -p "$build/crashes"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
# The targets run side by side, each on one core.
pids=()
for name in "${targets[@]}"; do
  corpus="$build/corpus/$name"
  mkdir -p "$corpus"
  echo "== fuzzing $name for $seconds s (log: $build/$name.log)"
  "$build/tests/fuzz/fuzz_$name" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$build/crashes/$name-" -timeout=10 -rss_limit_mb=2048 \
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
