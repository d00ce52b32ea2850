#!/bin/sh
# SPDX-License-Identifier: MIT
# pentaflash-host's command line without a session: --help and --version,
# misuses (status 2), key files it refuses (status 1, with the reason and
# the authorized keys file untouched), and the packages it names when tmux
# is missing or too old. Nothing here needs a terminal: every case ends
# before the session would start.
# Usage: host_command_test.sh BUILT_HOST_COMMAND VERSION
set -u
host=$1
version=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

# A copy beside stand-ins for the games, so the game it looks for is there.
mkdir "$scratch/bin"
cp "$host" "$scratch/bin/pentaflash-host"
printf '#!/bin/sh\nexit 0\n' >"$scratch/bin/pentaflash"
cp "$scratch/bin/pentaflash" "$scratch/bin/pentaflash-quick"
chmod +x "$scratch/bin/"*
host="$scratch/bin/pentaflash-host"
keys="$scratch/authorized_keys"
printf 'ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIOwnHostsOwnKeyXXXXXXXXXXXXXXXXXXXXXXXXXXX me@here\n' >"$keys"
chmod 640 "$keys"
cp "$keys" "$scratch/keys.orig"

# check NAME WANT_STATUS WANT_TEXT ARG...: runs the command with its input
# from /dev/null and checks its status and that its output holds the text.
check() {
  name=$1 want_status=$2 want_text=$3
  shift 3
  out=$(HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/run" "$host" "$@" 2>&1 </dev/null)
  status=$?
  [ "$status" -eq "$want_status" ] || fail "$name: status $status, not $want_status: $out"
  case $out in
    *"$want_text"*) ;;
    *) fail "$name: no '$want_text' in: $out" ;;
  esac
  if [ "$want_status" -eq 2 ] && ! printf '%s\n' "$out" | grep -q '^Usage: pentaflash-host'; then
    fail "$name: a misuse without the usage line: $out"
  fi
}

# --- help and version
out=$("$host" --help) || fail "--help: not status 0"
long=$(printf '%s\n' "$out" | awk 'length > 79')
[ -z "$long" ] || fail "--help: lines over 79 characters: $long"
for option in --quick --mute --bell --guest --watcher --authorized-keys --address --port \
  --help --version; do
  printf '%s\n' "$out" | grep -q -- "^  $option" || fail "--help does not explain $option"
done
[ "$("$host" --version)" = "pentaflash-host $version" ] || fail "--version: $("$host" --version)"
[ "$("$host" --mute --version)" = "pentaflash-host $version" ] || fail "--version after --mute"

# --- misuses: status 2, what was wrong and the usage line
check unknown_option 2 "unknown option '--loud'" --loud
check argument 2 "unexpected argument 'now'" now
check guest_without_file 2 "option '--guest' needs a value" --guest
check port_without_number 2 "option '--port' needs a value" --mute --port
check port_zero 2 "not a port number: '0'" --port 0
check port_too_large 2 "not a port number: '65536'" --port 65536
check port_not_a_number 2 "not a port number: '22x'" --port 22x
check address_with_space 2 "not a host name" --address 'a b'
check address_option_like 2 "not a host name: '-oProxyCommand=x'" --address -oProxyCommand=x
check flag_with_value 2 "option '--quick' takes no value" --quick=yes

# --- key files: one OpenSSH public key line, nothing else
good=$scratch/good.pub
ssh-keygen -q -t ed25519 -N '' -C 'guest@elsewhere' -f "$scratch/good"
other=$scratch/other.pub
ssh-keygen -q -t ed25519 -N '' -C 'watcher' -f "$scratch/other"
key=$(cut -d' ' -f1,2 "$good")

# key_case NAME TEXT REASON: a key file holding TEXT (printf format) is
# refused with REASON, and the authorized keys file stays as it was.
key_case() {
  # shellcheck disable=SC2059 # the text is a format on purpose
  printf -- "$2" >"$scratch/$1.pub"
  check "key_$1" 1 "$3" --guest "$scratch/$1.pub" --authorized-keys "$keys"
  cmp -s "$keys" "$scratch/keys.orig" || fail "key_$1: the authorized keys file changed"
}
key_case with_options "command=\"sh\" $key x\n" "not an OpenSSH public key line"
key_case restrict_first "restrict $key\n" "not an OpenSSH public key line"
key_case two_keys "$key a\n$key b\n" "not one line"
key_case blank_line_after "$key a\n\n" "not one line"
key_case empty "" "not one line"
key_case carriage_return "$key a\r\n" "odd characters"
key_case tab "$key\ta\n" "odd characters"
key_case escape_in_comment "$key a\033[2Jb\n" "odd characters"
key_case non_ascii_comment "$key caf\303\251\n" "odd characters"
key_case unknown_type "ssh-foo $(cut -d' ' -f2 "$good")\n" "unknown key type"
key_case not_base64 "ssh-ed25519 AAAA\$(id) x\n" "not base64"
key_case broken_key "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIBroken x\n" "ssh-keygen cannot read"
key_case private_key "$(sed 's/%/%%/g' "$scratch/good" | tr '\n' '|' | sed 's/|/\\n/g')" \
  "is a private key"
check missing_key_file 1 "cannot read the key file" --guest "$scratch/none.pub" \
  --authorized-keys "$keys"
check same_key_twice 1 "this key is given twice" --guest "$good" --watcher "$good" \
  --authorized-keys "$keys"
# A key that already logs in without the game's restriction keeps its shell:
# refused, rather than added beside it.
cat "$good" >>"$keys"
cp "$keys" "$scratch/keys.orig"
check key_with_a_shell 1 "already logs in to this account" --watcher "$other" --guest "$good" \
  --authorized-keys "$keys"
cmp -s "$keys" "$scratch/keys.orig" || fail "key_with_a_shell: the authorized keys file changed"
check no_folder_for_keys 1 "no folder for the authorized keys file" --guest "$good" \
  --authorized-keys "$scratch/none/authorized_keys"

# The same key however its line is written, as sshd reads it: refused.
# Its base64 only in a comment or inside another line's option: no key of
# its, so the command goes on (to the terminal these runs lack).
blob=$(cut -d' ' -f2 "$good")
other_blob=$(cut -d' ' -f2 "$other")
# written_case NAME TEXT WANT: the keys file holds TEXT (printf format)
# after the account's own line; the run ends saying WANT, the file as it was.
written_case() {
  cp "$scratch/keys.orig" "$keys"
  # shellcheck disable=SC2059 # the text is a format on purpose
  printf -- "$2" >>"$keys"
  cp "$keys" "$scratch/keys.written"
  check "written_$1" 1 "$3" --guest "$good" --authorized-keys "$keys"
  cmp -s "$keys" "$scratch/keys.written" || fail "written_$1: the authorized keys file changed"
}
head -n 1 "$scratch/keys.orig" >"$keys"
cp "$keys" "$scratch/keys.orig"
shell="already logs in to this account"
written_case tab "ssh-ed25519\t$blob old\n" "$shell"
written_case several_spaces "ssh-ed25519   $blob\n" "$shell"
written_case leading_blanks " \t ssh-ed25519 $blob x\n" "$shell"
written_case options_first "from=\"10.0.0.1\",no-pty ssh-ed25519 $blob x\n" "$shell"
written_case quoted_blanks "command=\"echo a b\",no-pty\tssh-ed25519 $blob\n" "$shell"
written_case escaped_quote "command=\"echo \\\"a b\\\"\" ssh-ed25519 $blob\n" "$shell"
written_case last_line_unended "ssh-ed25519 $blob" "$shell"
written_case carriage_return "ssh-ed25519 $blob x\r\n" "$shell"
written_case commented_out "# ssh-ed25519 $blob\n" "needs a terminal"
written_case only_in_an_option "command=\"echo $blob\" ssh-ed25519 $other_blob x\n" "needs a terminal"
written_case only_in_a_comment "ssh-ed25519 $other_blob was $blob\n" "needs a terminal"

# Good keys get as far as the terminal, which these runs lack; nothing is
# made yet: no session folder, no ~/.ssh in the default place.
mkdir -p "$scratch/home" "$scratch/run"
check good_keys_need_a_terminal 1 "needs a terminal" --guest "$other" --authorized-keys \
  "$scratch/new_keys"
[ ! -e "$scratch/new_keys" ] || fail "the authorized keys file was made before the session"
[ -z "$(ls -A "$scratch/run")" ] || fail "a session folder was left: $(ls -A "$scratch/run")"
[ ! -e "$scratch/home/.ssh" ] || fail "the home's .ssh was made before the session"

# --- what it needs installed: tmux 3.3 or later, named by its package.
# A PATH of the tools it uses, with tmux left out or too old.
mkdir "$scratch/tools"
for tool in sh dirname sed grep wc cat id getent cut readlink mktemp uname awk infocmp \
  chmod chown sync mv rm sleep stty flock ssh-keygen; do
  path=$(command -v "$tool") && ln -s "$path" "$scratch/tools/$tool"
done
out=$(PATH="$scratch/tools" "$host" 2>&1 </dev/null)
status=$?
[ $status -eq 1 ] || fail "without tmux: status $status"
case $out in *"tmux 3.3 or later: install the Debian package tmux"*) ;; *) fail "without tmux: $out" ;; esac
printf '#!/bin/sh\necho "tmux 3.2a"\n' >"$scratch/tools/tmux"
chmod +x "$scratch/tools/tmux"
out=$(PATH="$scratch/tools" "$host" 2>&1 </dev/null)
case $out in *"needs tmux 3.3 or later, not 'tmux 3.2a'"*) ;; *) fail "old tmux: $out" ;; esac
for newer in "tmux 3.3a" "tmux 3.4" "tmux 4.0" "tmux next-3.5"; do
  printf '#!/bin/sh\necho "%s"\n' "$newer" >"$scratch/tools/tmux"
  out=$(PATH="$scratch/tools" "$host" 2>&1 </dev/null)
  case $out in *"needs a terminal"*) ;; *) fail "$newer refused: $out" ;; esac
done
# The game itself beside the command.
rm "$scratch/bin/pentaflash-quick"
check no_game 1 "is not installed beside pentaflash-host" --quick

if [ $failures -ne 0 ]; then
  echo "$failures failures"
  exit 1
fi
echo "the command line, key files and needs are checked"
