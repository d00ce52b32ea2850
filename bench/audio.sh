#!/usr/bin/env bash
# Builds the Release build in build/bench and measures what the audio device
# costs the programs (bench/audio_bench.cpp): first frame with and without a
# device, CPU and wakeups in silence, peak memory, tone-call lengths. Takes
# about two minutes. BENCH_ONLY=first,silence,memory,tones picks parts.
# With three arguments (PENTAFLASH SHOWDOCS TONE_CALL_PROBE) it measures
# those programs instead, e.g. an older build's.
set -euo pipefail
repo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$repo_root/build/bench"
cmake -S "$repo_root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPENTAFLASH_TESTS=OFF \
  -DPENTAFLASH_BENCH=ON >/dev/null
cmake --build "$build" -j 6 --target audio_bench >/dev/null
"$build/bench/audio_bench" "$@" </dev/null
