#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks scripts/common.sh on a copy of it in a scratch checkout, with the
# commands it asks (id, dpkg-query, stat, getent, runuser) played by stand-ins:
#  - without root, the missing-package hint is one install line for what both
#    commands need, non-interactive and without recommended packages, plus
#    the su -c form;
#  - as root under sudo, the script goes on as the user who ran sudo; as root
#    in a checkout of another user's, as that user; in root's own, as root;
#  - without root, a build/ or play/ holding another user's files is refused
#    with the chown that mends it, but not for the install manifest that
#    `sudo cmake --install build/release` leaves there.
# What the caller's environment says about sudo plays no part: each case
# sets it itself.
# Usage: common_test.sh SOURCE_DIR
set -uo pipefail
unset SUDO_USER SUDO_UID SUDO_GID SUDO_COMMAND
source_dir=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/repo/scripts" "$scratch/bin"
cp "$source_dir/scripts/common.sh" "$scratch/repo/scripts/"
failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

# dpkg-query: only cmake is installed.
cat >"$scratch/bin/dpkg-query" <<'STUB'
#!/bin/sh
for last; do :; done
[ "$last" = cmake ] && printf 'install ok installed'
exit 0
STUB
# runuser: records how it was asked.
cat >"$scratch/bin/runuser" <<STUB
#!/bin/sh
echo "\$*" >"$scratch/runuser.args"
STUB
chmod +x "$scratch/bin/"*
export PATH="$scratch/bin:$PATH"

# Runs the shell code after sourcing common.sh, with id answering as uid $1
# (user name "player"); prints its standard error, then its status.
run() {
  local uid=$1 code=$2
  (
    id() { if [ "${1:-}" = -u ]; then echo "$uid"; else echo player; fi; }
    source "$scratch/repo/scripts/common.sh"
    eval "$code"
  ) 2>&1 >/dev/null
  echo "status $?"
}

# --- the hint for a player without root
out=$(run 1000 'ensure_packages cmake libfoo-dev libfoo-dev')
wanted=$(
  source "$scratch/repo/scripts/common.sh"
  printf '%s\n' libfoo-dev "${build_packages[@]}" "${test_packages[@]}" | grep -vx cmake |
    awk '!seen[$0]++' | tr '\n' ' ' | sed 's/ $//'
)
install="apt-get update \&\& DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $wanted"
grep -qx "These packages are missing: libfoo-dev" <<<"$out" || fail "the missing package is not named: $out"
grep -qx "  sudo sh -c '$install'" <<<"$out" || fail "no sudo line for both commands: $out"
grep -qx "  su -c '$install'" <<<"$out" || fail "no su -c line: $out"
grep -qx "status 1" <<<"$out" || fail "the script goes on without the packages: $out"
out=$(run 1000 'ensure_packages cmake; echo went-on >&2')
grep -qx "went-on" <<<"$out" || fail "stops although nothing is missing: $out"

# --- root: whose build is it?
rm -f "$scratch/runuser.args"
out=$(SUDO_USER=ann run 0 'as_player /x/play.sh --quick')
[ "$(cat "$scratch/runuser.args" 2>/dev/null)" = "-u ann -- bash /x/play.sh --quick" ] ||
  fail "under sudo not run as the user who ran sudo: $(cat "$scratch/runuser.args" 2>/dev/null) $out"
rm -f "$scratch/runuser.args"
out=$(run 0 'stat() { echo 4242; }; getent() { echo "bob:x:4242:4242::/home/bob:/bin/sh"; }
  as_player /x/test.sh; echo stayed-root >&2')
[ "$(cat "$scratch/runuser.args" 2>/dev/null)" = "-u bob -- bash /x/test.sh" ] ||
  fail "root in bob's checkout does not build as bob: $out"
rm -f "$scratch/runuser.args"
out=$(SUDO_USER=root run 0 'stat() { echo 0; }; as_player /x/test.sh; echo stayed-root >&2')
[ ! -e "$scratch/runuser.args" ] && grep -qx stayed-root <<<"$out" ||
  fail "root in root's own checkout (CI) does not stay root: $out"
out=$(run 0 'stat() { echo 4242; }; getent() { :; }; as_player /x/test.sh')
grep -q "belongs to user id 4242" <<<"$out" && grep -qx "status 1" <<<"$out" ||
  fail "an owner without an account is not refused: $out"

# --- a player's build/ and play/ must be the player's
out=$(run "$(id -u)" 'as_player /x/play.sh; echo went-on >&2')
grep -qx went-on <<<"$out" || fail "refused without a build/ or play/: $out"
mkdir -p "$scratch/repo/build/release" "$scratch/repo/play"
touch "$scratch/repo/build/release/CMakeCache.txt"
out=$(run "$(id -u)" 'as_player /x/play.sh; echo went-on >&2')
grep -qx went-on <<<"$out" || fail "refused the player's own folders: $out"
out=$(run 4242 'as_player /x/play.sh; echo went-on >&2')
grep -qx "  sudo chown -R player: $scratch/repo/build $scratch/repo/play" <<<"$out" ||
  fail "no chown for another user's folders: $out"
grep -qx "status 1" <<<"$out" || fail "goes on in another user's folders: $out"

# --- root's install manifest in the player's build folder is let be (only
# root can give files to others, so only as root)
if [ "$(id -u)" -eq 0 ]; then
  rm -rf "$scratch/repo/build" "$scratch/repo/play"
  mkdir -p "$scratch/repo/build/release" "$scratch/repo/play"
  touch "$scratch/repo/build/release/CMakeCache.txt" "$scratch/repo/build/release/install_manifest.txt"
  chown -R 4242 "$scratch/repo/build" "$scratch/repo/play"
  chown 0 "$scratch/repo/build/release/install_manifest.txt"
  out=$(run 4242 'as_player /x/play.sh; echo went-on >&2')
  grep -qx went-on <<<"$out" || fail "refused for root's install manifest: $out"
  chown 0 "$scratch/repo/build/release/CMakeCache.txt"
  out=$(run 4242 'as_player /x/play.sh; echo went-on >&2')
  grep -qx "status 1" <<<"$out" || fail "goes on with root's CMakeCache.txt: $out"
else
  echo "(not root: the case of root's install manifest is left out)"
fi

[ $failures -eq 0 ] && echo "common.sh: packages, sudo and folders as expected"
[ $failures -eq 0 ]
