#!/usr/bin/env bash
# Builds the test build (AddressSanitizer + UndefinedBehaviorSanitizer) and
# runs every test with ctest: unit and behaviour tests, end-to-end tests in a
# pseudo-terminal, fault tests, the fuzz corpora and a short soak.
# PENTAFLASH_SOAK_GAMES sets how many games the soak plays.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

packages=("${build_packages[@]}" libgtest-dev libvterm-dev faketime tmux groff-base)
[ -f "$repo_root/bench/CMakeLists.txt" ] && packages+=(libbenchmark-dev)
# The README's picture tool and its tests: libpng and the two fonts it draws with.
[ -f "$repo_root/tools/screen_png/CMakeLists.txt" ] && packages+=(libpng-dev zlib1g-dev console-setup-linux unifont)
ensure_packages "${packages[@]}"

# The "test" presets of CMakePresets.json: build/test, sanitizers on.
cd "$repo_root"
cmake --preset test
cmake --build --preset test -j "$(job_count)"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
ctest --preset test -j "$(job_count)" </dev/null
