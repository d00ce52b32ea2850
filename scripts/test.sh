#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the test build (AddressSanitizer + UndefinedBehaviorSanitizer) and
# runs every test with ctest: unit and behaviour tests, end-to-end tests in a
# pseudo-terminal, fault tests, the fuzz corpora and a short soak. Then it
# builds the Debian package and checks it (scripts/package.sh), so that a
# change that breaks the package, or that lintian rejects, fails here too.
# PENTAFLASH_SOAK_GAMES sets how many games the soak plays. Run as root
# with sudo, it installs what is missing and then builds and tests as the
# user who ran sudo.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

packages=("${build_packages[@]}" "${test_packages[@]}")
ensure_packages "${packages[@]}"
as_player "$repo_root/scripts/test.sh" "$@"

# The "test" presets of CMakePresets.json: build/test, sanitizers on.
cd "$repo_root"
cmake --preset test
cmake --build --preset test -j "$(job_count)"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
ctest --preset test -j "$(job_count)" </dev/null

bash "$repo_root/scripts/package.sh" </dev/null
