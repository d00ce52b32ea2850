#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks that the programs start without the curses libraries: none of them
# names libncursesw or libtinfo among the libraries the dynamic loader maps
# before main (the terminfo door loads libtinfo the first time a capability
# needs it, the curses fallback libncursesw when it starts), and each names
# the C library, so that the check reads a dynamic section at all.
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
  if grep -E -q 'libncurses|libtinfo' <<<"$needed"; then
    echo "$program needs curses at its start:"
    grep -E 'libncurses|libtinfo' <<<"$needed"
    status=1
  fi
  if ! grep -q 'libc\.so' <<<"$needed"; then
    echo "$program does not name the C library: is the check reading the right program?"
    status=1
  fi
done
[ $status -eq 0 ] && echo "no program needs libncursesw or libtinfo at its start"
exit $status
