#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian package from a clean copy of the checkout (the files git
# tracks) in build/package/, checks it with lintian, checks its contents,
# and plays the unpacked tree from an empty folder with a home folder of its
# own. The package is build/package/pentaflash_VERSION_ARCH.deb; install it
# with: sudo apt install ./build/package/pentaflash_*.deb
# Run as root (with sudo), it installs what is missing and then builds as
# the user who ran sudo.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

ensure_packages "${build_packages[@]}" "${package_packages[@]}" tmux git
as_player "$repo_root/scripts/package.sh" "$@"

out="$repo_root/build/package"
version=$(sed -n 's/^project(pentaflash VERSION \([0-9.]*\).*/\1/p' "$repo_root/CMakeLists.txt")
changelog_version=$(dpkg-parsechangelog -l "$repo_root/debian/changelog" -S Version)
if [ "$version" != "$changelog_version" ]; then
  echo "package: CMakeLists.txt says version $version, debian/changelog $changelog_version" >&2
  exit 1
fi

# A clean tree: only what git tracks, nothing of build/ or play/.
rm -rf "$out"
source_tree="$out/pentaflash-$version"
mkdir -p "$source_tree"
git -C "$repo_root" ls-files -z | (cd "$repo_root" && xargs -0 cp --parents -P -t "$source_tree" --)

echo "== building the package (log: $out/build.log)"
if ! (cd "$source_tree" && dpkg-buildpackage -us -uc -b -J"$(job_count)") >"$out/build.log" 2>&1; then
  tail -40 "$out/build.log" >&2
  echo "package: dpkg-buildpackage failed" >&2
  exit 1
fi
deb=$(ls "$out"/pentaflash_"$version"_*.deb)
changes=$(ls "$out"/pentaflash_"$version"_*.changes)

echo "== lintian"
# Lintian leaves files of its cache in its temporary folder: it is given
# one inside the build folder.
mkdir -p "$out/lintian-tmp"
TMPDIR="$out/lintian-tmp" lintian --fail-on error,warning --info "$changes"
rm -rf "$out/lintian-tmp"

echo "== contents"
# The delivered files, as data/delivered.list names them.
mapfile -t delivered < <(awk '!/^#/ && NF { print $1 }' "$repo_root/data/delivered.list")
# Every file and link the package holds, as dpkg-deb lists them.
expected="./usr/games/pentaflash
./usr/games/pentaflash-host
./usr/games/pentaflash-quick
./usr/games/showdocs
./usr/share/doc/pentaflash/README.md.gz
./usr/share/doc/pentaflash/changelog.gz
./usr/share/doc/pentaflash/copyright
$(printf './usr/share/games/pentaflash/%s\n' "${delivered[@]}")
./usr/share/man/man6/pentaflash-host.6.gz
./usr/share/man/man6/pentaflash-quick.6.gz
./usr/share/man/man6/pentaflash.6.gz
./usr/share/man/man6/showdocs.6.gz
./usr/share/lintian/overrides/pentaflash"
listing=$(dpkg-deb -c "$deb")
found=$(awk '$1 !~ /^d/ { print $6 }' <<<"$listing" | LC_ALL=C sort)
if [ "$found" != "$(LC_ALL=C sort <<<"$expected")" ]; then
  echo "package: the contents differ from what is expected (< expected, > found):" >&2
  diff <(LC_ALL=C sort <<<"$expected") <(echo "$found") >&2 || true
  exit 1
fi
for program in pentaflash pentaflash-quick pentaflash-host showdocs; do
  if ! grep -q "^-rwxr-xr-x root/root .* ./usr/games/$program\$" <<<"$listing"; then
    echo "package: /usr/games/$program is not an executable of root's" >&2
    exit 1
  fi
done
echo "$(wc -l <<<"$found") files and links where they belong"

echo "== the unpacked tree plays from the home folder"
tree="$out/tree"
mkdir -p "$tree/root" "$tree/here" "$tree/home"
dpkg-deb -x "$deb" "$tree/root"
reported=$("$tree/root/usr/games/pentaflash" --version)
if [ "$reported" != "pentaflash $version" ]; then
  echo "package: pentaflash --version says \"$reported\"" >&2
  exit 1
fi
# On a tmux server of its own, with no configuration: no server of the
# user's is touched.
tmux_dir=$(mktemp -d)
tmux() { command tmux -S "$tmux_dir/socket" -f /dev/null "$@"; }
trap 'tmux kill-server 2>/dev/null || true; rm -rf "$tmux_dir"' EXIT
session="pentaflash-package"
tmux new-session -d -s "$session" -x 80 -y 25 -c "$tree/here" \
  env -u XDG_DATA_HOME HOME="$tree/home" "$tree/root/usr/games/pentaflash-quick" --mute
shown=""
for _ in $(seq 100); do
  shown=$(tmux capture-pane -p -t "$session" 2>/dev/null || true)
  grep -q "WOULD YOU LIKE INSTRUCTIONS" <<<"$shown" && break
  sleep 0.1
done
if ! grep -q "WOULD YOU LIKE INSTRUCTIONS" <<<"$shown"; then
  echo "package: the installed game did not reach its title screen:" >&2
  echo "$shown" >&2
  exit 1
fi
tmux send-keys -t "$session" '!'
for _ in $(seq 50); do
  tmux has-session -t "$session" 2>/dev/null || break
  sleep 0.1
done
player="$tree/home/.local/share/pentaflash"
for file in "${delivered[@]}"; do
  if ! cmp -s "$tree/root/usr/share/games/pentaflash/$file" "$player/$file"; then
    echo "package: $player/$file is not the installed $file" >&2
    exit 1
  fi
done
if [ -n "$(ls -A "$tree/here")" ]; then
  echo "package: the game wrote into the folder it was started in: $(ls -A "$tree/here")" >&2
  exit 1
fi
echo "played in $player, set up from the installed files; nothing written where it started"
echo "== $deb"
