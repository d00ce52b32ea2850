#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks that the programs start without the curses library: none of them
# names libncursesw among the libraries the dynamic loader maps before
# main (the curses fallback loads it when it starts), and each names
# libtinfo, which reads the terminal's description.
# Usage: check_curses_loaded_at_run_time.sh PROGRAM...
set -uo pipefail
status=0
for program in "$@"; do
  if ! dynamic=$(readelf --dynamic "$program" 2>&1); then
    echo "cannot read the dynamic section of $program: $dynamic"
    status=1
    continue
  fi
  needed=$(grep '(NEEDED)' <<<"$dynamic")
  if grep -q 'libncurses' <<<"$needed"; then
    echo "$program needs curses at its start:"
    grep 'libncurses' <<<"$needed"
    status=1
  fi
  if ! grep -q 'libtinfo' <<<"$needed"; then
    echo "$program does not name libtinfo: is the check reading the right program?"
    status=1
  fi
done
[ $status -eq 0 ] && echo "no program needs libncursesw at its start"
exit $status
