#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Release build in build/bench and measures the viewer over a
# long document (bench/long_document_bench.cpp): from its start to the last
# page for LINES lines (default 5,000,000) and a fifth as many, beside
# `cat FILE >/dev/null` of the same document, with the ratio and the
# goal's verdict (within 3x of cat). Takes a few seconds once built.
#   bench/long_document.sh [LINES]
# BASELINE_SHOWDOCS=path runs another build's viewer in turn with this one.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/common.sh"
build_bench long_document_bench
"$bench_build/bench/long_document_bench" "$@" </dev/null
