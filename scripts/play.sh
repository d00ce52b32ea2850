#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the programs (RelWithDebInfo), installs them into
# build/release/installed, and starts one of them on the play folder play/,
# which the program sets up itself from the installed files the first time
# (as it sets up a player's folder) and keeps afterwards, so the top-ten
# table and the dictionary persist.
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

# Installed as cmake --install installs them, the programs find their
# files beside them.
installed="$build/installed"
cmake --install "$build" --prefix "$installed" >/dev/null

# play/ is the player's folder of these runs: $XDG_DATA_HOME/pentaflash is
# a link to it. Started from a folder that holds none of the game's files,
# the program copies in each delivered file that play/ lacks (in any letter
# case) and never replaces one that is there.
player_data="$build/player-data"
mkdir -p "$player_data"
ln -sfn "$repo_root/play" "$player_data/pentaflash"

cd "$installed"
XDG_DATA_HOME="$player_data" exec "$installed/bin/$program"
