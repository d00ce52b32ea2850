# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# Shared by the scripts: where things are, installing missing packages, and
# building as the player rather than as root. Sourced, not run.

repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# The Debian packages every build needs.
build_packages=(cmake ninja-build g++ pkg-config libncurses-dev libasound2-dev)

# What scripts/test.sh needs besides: the test tools, the two sound servers
# the client is tested on, PulseAudio and PipeWire's pulse server (beside
# PulseAudio: pipewire-alsa, which conflicts with it, is not needed), with a
# session bus for PipeWire and ALSA's pulse plugin (the tests start servers
# of their own), an SSH server and client (pentaflash-host's tests start
# their own sshd), every terminal description Debian ships (the terminfo
# reader is held to curses on each), the benchmark library, and the README's
# picture tool with the two fonts it draws with.
test_packages=(libgtest-dev libvterm-dev faketime tmux groff-base pulseaudio pulseaudio-utils
  pipewire-pulse wireplumber dbus-daemon libasound2-plugins openssh-server openssh-client ncurses-term)
[ -f "$repo_root/bench/CMakeLists.txt" ] && test_packages+=(libbenchmark-dev)
[ -f "$repo_root/tools/screen_png/CMakeLists.txt" ] &&
  test_packages+=(libpng-dev zlib1g-dev console-setup-linux unifont)

# What scripts/package.sh needs besides: the Debian packaging tools and
# lintian. The tests end by building and checking the package, so they need
# them too.
package_packages=(build-essential debhelper dpkg-dev lintian)
test_packages+=("${package_packages[@]}")

# What scripts/bench.sh needs besides: the benchmark and emulator
# libraries, GNU time, valgrind for instruction counts, strace for which
# thread loads the audio library, and the peers measured beside the
# programs (nano, vim.tiny, less, boggle).
bench_packages=(libbenchmark-dev libvterm-dev time valgrind strace nano vim-tiny less bsdgames)

# missing_packages PKG...: those of the packages that are not installed,
# each once.
missing_packages() {
  local pkg
  for pkg in $(printf '%s\n' "$@" | awk '!seen[$0]++'); do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
      echo "$pkg"
    fi
  done
}

# ensure_packages PKG...: installs the packages that are missing. As root
# they are installed with apt-get, without questions and without the
# recommended packages; otherwise the one command that installs them, and
# what scripts/play.sh and scripts/test.sh need besides, is printed and the
# script stops with status 1.
ensure_packages() {
  if ! command -v dpkg-query >/dev/null 2>&1; then
    echo "note: not a Debian system; assuming these are installed: $*" >&2
    return 0
  fi
  local missing=()
  mapfile -t missing < <(missing_packages "$@")
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    local all=()
    mapfile -t all < <(missing_packages "$@" "${build_packages[@]}" "${test_packages[@]}")
    local install="apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends ${all[*]}"
    {
      echo "These packages are missing: ${missing[*]}"
      echo "Install them, with those of scripts/play.sh and scripts/test.sh, with:"
      echo "  sudo sh -c '$install'"
      echo "or, where there is no sudo, with root's password:"
      echo "  su -c '$install'"
    } >&2
    exit 1
  fi
  echo "Installing ${missing[*]} ..." >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q </dev/null >&2 || exit 1
  apt-get install -y -q --no-install-recommends "${missing[@]}" </dev/null >&2 || exit 1
}

# as_player SCRIPT ARG...: after the packages are installed as root, runs
# the rest of the script as the player whose checkout this is: the user who
# ran sudo, or else the checkout's owner. So build/ and play/ never end up
# belonging to root. Stays root where the checkout is root's own (CI).
# Not root: checks that the build and play folders are the player's.
as_player() {
  local script=$1
  shift
  if [ "$(id -u)" -ne 0 ]; then
    ensure_own_folders
    return 0
  fi
  local user="${SUDO_USER:-}"
  if [ -z "$user" ] || [ "$user" = root ]; then
    local uid
    uid=$(stat -c %u "$repo_root")
    [ "$uid" -eq 0 ] && return 0
    user=$(getent passwd "$uid" | cut -d: -f1)
    if [ -z "$user" ]; then
      echo "The checkout $repo_root belongs to user id $uid, who has no account here:" >&2
      echo "run $(basename "$script") as its owner, not as root." >&2
      exit 1
    fi
  fi
  if ! command -v runuser >/dev/null 2>&1; then
    echo "Run as root, this script builds as $user, but runuser is missing:" >&2
    echo "run it as $user: bash $script $*" >&2
    exit 1
  fi
  echo "Building and running as $user, not as root ..." >&2
  exec runuser -u "$user" -- bash "$script" "$@"
}

# Refuses, with what to run, when the checkout cannot be written, or when
# build/ or play/ holds anything that is not the player's (left by an
# earlier run as root): CMake and the game would fail on it with permission
# errors. An install manifest is let be: `sudo cmake --install build/release`
# leaves root's in the player's build folder, and the next install, the
# player's own, replaces it (see the install rules in CMakeLists.txt).
ensure_own_folders() {
  if [ ! -w "$repo_root" ]; then
    echo "You cannot write to $repo_root; clone the repository into a folder of your own." >&2
    exit 1
  fi
  local folder foreign=()
  for folder in "$repo_root/build" "$repo_root/play"; do
    [ -e "$folder" ] || continue
    if [ -n "$(find "$folder" ! -user "$(id -u)" ! -name 'install_manifest*.txt' -print -quit 2>/dev/null)" ]; then
      foreign+=("$folder")
    fi
  done
  [ ${#foreign[@]} -eq 0 ] && return 0
  {
    echo "These folders hold files of another user (left by an earlier run as root?): ${foreign[*]}"
    echo "Give them back to $(id -un) with:"
    echo "  sudo chown -R $(id -un): ${foreign[*]}"
  } >&2
  exit 1
}

job_count() { nproc 2>/dev/null || echo 2; }

# build_bench TARGET: the Release build with the benchmarks in build/bench
# (the "bench" presets of CMakePresets.json), TARGET and what it needs
# built; the build's own output is shown only when it fails, so that a
# benchmark's table stands alone. Sets $bench_build.
build_bench() {
  bench_build="$repo_root/build/bench"
  mkdir -p "$bench_build"
  local log="$bench_build/bench-build.log"
  if ! (cd "$repo_root" && cmake --preset bench &&
    cmake --build --preset bench -j "$(job_count)" --target "$1") >"$log" 2>&1; then
    cat "$log" >&2
    echo "bench: the build failed (log: $log)" >&2
    exit 1
  fi
}
