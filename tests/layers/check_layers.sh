#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks that only terminal/ talks to the terminal and only sound/ to the
# audio device:
#  - no source outside terminal/ (and the test and benchmark harnesses of
#    the terminal side) includes a curses or terminfo header, and none
#    outside sound/ (and its test harnesses) an ALSA header;
#  - no file of console/, files/, launch/, game/, viewer/ or programs/, nor a
#    unit test, is compiled with ncurses' or ALSA's flags; sound/ is compiled
#    without ncurses' and terminal/ without ALSA's;
#  - the unit tests' executable does not link either library.
# Usage: check_layers.sh SOURCE_DIR BUILD_DIR UNIT_TESTS_BINARY
set -uo pipefail
source_dir=$1 build_dir=$2 unit_tests=$3
status=0

curses='#include *[<"](n?cursesw?/)?(curses|ncurses|term)\.h[>"]'
alsa='#include *[<"]alsa/'
library_folders="console files launch game viewer programs tests/console tests/files tests/launch
  tests/game tests/viewer tests/support"
# shellcheck disable=SC2086 # the folders are words
leaks=$(cd "$source_dir" && grep -rlE "$curses|$alsa" $library_folders 2>/dev/null
  grep -rlE "$curses" sound tests/sound 2>/dev/null
  grep -rlE "$alsa" terminal 2>/dev/null)
if [ -n "$leaks" ]; then
  echo "These files include curses or terminfo headers outside terminal/, or ALSA's outside sound/:"
  echo "$leaks"
  status=1
fi

commands="$build_dir/compile_commands.json"
if [ ! -f "$commands" ]; then
  echo "no $commands: configure with CMAKE_EXPORT_COMPILE_COMMANDS"
  exit 1
fi
# Each entry of the file has its "command" line before its "file" line.
flagged=$(awk -v src="$source_dir/" '
  /"command":/ { command = $0 }
  /"file":/ {
    file = $0
    sub(/^[^:]*: *"/, "", file); sub(/",? *$/, "", file)
    if (index(file, src) == 1) file = substr(file, length(src) + 1)
    curses = command ~ /ncurses|_XOPEN_SOURCE_EXTENDED|-D_REENTRANT/
    alsa = command ~ /alsa/
    if (file ~ /^(console|files|launch|game|viewer|programs|tests\/(console|files|launch|game|viewer|support))\//) {
      checked++
      if (curses || alsa) print file
    } else if (file ~ /^sound\//) {
      checked++
      if (curses) print file
    } else if (file ~ /^terminal\//) {
      checked++
      if (alsa) print file
    }
  }
  END { if (checked == 0) print "(no compile command of the layers was found)" }
' "$commands")
if [ -n "$flagged" ]; then
  echo "These files are compiled with ncurses' or ALSA's flags where their layer may not be:"
  echo "$flagged"
  status=1
fi

linked=$(ldd "$unit_tests" 2>/dev/null | grep -E 'libasound|libncurses|libtinfo')
if [ -n "$linked" ]; then
  echo "The unit tests link the terminal's libraries:"
  echo "$linked"
  status=1
fi

[ $status -eq 0 ] && echo "only terminal/ sees curses and only sound/ sees ALSA"
exit $status
