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

build_bench terminal_bench

cd "$bench_build"
"$bench_build/bench/terminal_bench" </dev/null
