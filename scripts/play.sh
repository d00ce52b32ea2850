#!/usr/bin/env bash
# Builds the programs (RelWithDebInfo) and starts one of them in the play
# folder play/, which is made from the delivered files in data/ the first
# time and kept afterwards, so the top-ten table and the dictionary persist.
# Run as root (with sudo), it installs what is missing and then builds and
# plays as the user who ran sudo.
#   scripts/play.sh           the game
#   scripts/play.sh --quick   the game with the quick pacing
#   scripts/play.sh --docs    the documentation viewer
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

program=pentaflash
case "${1:-}" in
  "") ;;
  --quick) program=pentaflash-quick ;;
  --docs) program=showdocs ;;
  *)
    echo "usage: $0 [--quick | --docs]" >&2
    exit 2
    ;;
esac

ensure_packages "${build_packages[@]}"
as_player "$repo_root/scripts/play.sh" "$@"

# The "release" presets of CMakePresets.json: build/release, no tests.
build="$repo_root/build/release"
(cd "$repo_root" && cmake --preset release >/dev/null && cmake --build --preset release -j "$(job_count)")

# A file missing from play/ is copied in; a file already there is the
# players' own and is never overwritten.
play="$repo_root/play"
mkdir -p "$play"
for file in dictiona WORDS TP readme.txt benefits.txt registry.txt; do
  if [ -f "$repo_root/data/$file" ] && [ ! -e "$play/$file" ]; then
    cp "$repo_root/data/$file" "$play/$file"
  fi
done

cd "$play"
exec "$build/$program"
