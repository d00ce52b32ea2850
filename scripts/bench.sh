#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Release build in build/bench and runs every benchmark: the built
# programs in a pseudo-terminal (CPU and wakeups while waiting, per thread;
# bytes to the terminal; pause and tone timing; key latency; first paint
# beside nano, vim.tiny, less and boggle, instructions from start to quit,
# every frame of whole scripted games beside ncurses on three terminal types
# (the ncurses replayer checked against nano) and peak memory beside less,
# measured in the same run) and whole simulated games. Prints one table,
# each figure beside its target, then the frames that miss their target.
# Takes about twelve minutes, most of it real pauses of the standard pace.
# BENCH_VERBOSE=1 lists every frame on standard error; BENCH_ONLY=standard,
# quick,title,bytes,tones,simul,start,viewe runs only those parts.
# BENCH_TITLE_RUNS and BENCH_TITLE_BUILDS (paths separated by colons) set the
# runs of the title beside its floor and the builds run in turn in them.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

ensure_packages "${build_packages[@]}" "${bench_packages[@]}"

build_bench terminal_bench

cd "$bench_build"
"$bench_build/bench/terminal_bench" </dev/null
