#!/usr/bin/env bash
# Builds the Release build in build/bench and runs every benchmark: the built
# programs in a pseudo-terminal (CPU and wakeups while waiting, per thread;
# bytes to the terminal; pause and tone timing; key latency; first paint
# beside nano and peak memory beside less, measured in the same run) and
# whole simulated games. Prints one table, each figure beside its target.
# Takes about five minutes, most of it real pauses of the standard pace.
# BENCH_VERBOSE=1 lists every frame on standard error; BENCH_ONLY=standard,
# quick,tones,simul,start,viewe runs only those parts.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# nano and less are the peers measured beside the programs.
ensure_packages "${build_packages[@]}" libbenchmark-dev libvterm-dev time nano less

build="$repo_root/build/bench"
mkdir -p "$build"
log="$build/bench-build.log"
# The build's own output only when it fails, so that the table stands alone.
if ! { cmake -S "$repo_root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DPENTAFLASH_TESTS=OFF -DPENTAFLASH_BENCH=ON &&
  cmake --build "$build" -j "$(job_count)" --target terminal_bench; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "bench: the build failed (log: $log)" >&2
  exit 1
fi

cd "$build"
"$build/bench/terminal_bench" </dev/null
