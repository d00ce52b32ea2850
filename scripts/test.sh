#!/usr/bin/env bash
# Builds the test build (AddressSanitizer + UndefinedBehaviorSanitizer) and
# runs every test with ctest: unit and behaviour tests, end-to-end tests in a
# pseudo-terminal, fault tests, the fuzz corpora and a short soak.
# PENTAFLASH_SOAK_GAMES sets how many games the soak plays.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

packages=("${build_packages[@]}" libgtest-dev libvterm-dev faketime tmux)
[ -f "$repo_root/bench/CMakeLists.txt" ] && packages+=(libbenchmark-dev)
ensure_packages "${packages[@]}"

build="$repo_root/build/test"
cmake -S "$repo_root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPENTAFLASH_SANITIZE=ON -DPENTAFLASH_TESTS=ON
cmake --build "$build" -j "$(job_count)"

export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=0:detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
cd "$build"
ctest --output-on-failure --timeout 600 -j "$(job_count)" </dev/null
