#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Release build in build/bench and measures what a guest of
# pentaflash-host pays on 127.0.0.1 (bench/host_latency.cpp): key latency
# through SSH and tmux beside the host's terminal and the game in a plain
# terminal (median and worst), and the bytes each terminal receives for a
# deal. Starts an sshd of its own (as root, or for this user alone), as the
# tests do; takes about half a minute. An argument sets the keys measured
# each way (default 50).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/common.sh"
ensure_packages "${build_packages[@]}" libvterm-dev tmux openssh-server openssh-client
build_bench host_latency_bench
"$bench_build/bench/host_latency_bench" "$@" </dev/null
