#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Release build in build/bench and measures what the audio device
# costs the programs (bench/audio_bench.cpp): first frame with and without a
# device, CPU and wakeups in silence, peak memory, tone-call lengths. Takes
# about four minutes. BENCH_ONLY=first,silence,memory,ending,tones,reconnect
# picks parts.
# With three arguments (PENTAFLASH SHOWDOCS TONE_CALL_PROBE) it measures
# those programs instead, e.g. an older build's.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/common.sh"
build_bench audio_bench
"$bench_build/bench/audio_bench" "$@" </dev/null
