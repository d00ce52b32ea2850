#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs clang-tidy with the checks of .clang-tidy over every source file of
# the project, as the test build compiles it (its compile_commands.json).
# Prints each finding and exits with status 1 when there is one. It takes
# about 6 minutes on 6 cores, which is why the tests do not run it.
#   scripts/tidy.sh [JOBS] [FILE_REGEX]   (default: all cores, every source)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

ensure_packages "${build_packages[@]}" "${test_packages[@]}" clang-tidy
as_player "$repo_root/scripts/tidy.sh" "$@"

jobs="${1:-$(job_count)}"
files="${2:-^$repo_root/(console|files|launch|terminal|game|viewer|programs|tests|bench|tools)/}"
cd "$repo_root"
# Configuring is enough: clang-tidy reads the compile commands, not objects.
cmake --preset test >/dev/null
run-clang-tidy -p build/test -j "$jobs" -quiet "$files"
