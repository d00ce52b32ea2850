#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks the man pages of a man tree: each renders without a single groff
# warning, and each full page (not an alias made with .so) has the sections
# a game's page has.
# Usage: check_man_pages.sh MAN_TREE
set -uo pipefail
tree=$1
status=0
cd "$tree" || exit 1
pages=(man6/*.6)
[ -e "${pages[0]}" ] || { echo "no pages in $tree/man6"; exit 1; }
for page in "${pages[@]}"; do
  warnings=$(groff -ww -man -z "$page" 2>&1)
  if [ -n "$warnings" ]; then
    echo "$page: groff warns:"
    echo "$warnings"
    status=1
  fi
  grep -q '^\.so ' "$page" && continue
  for section in NAME SYNOPSIS DESCRIPTION KEYS OPTIONS FILES ENVIRONMENT "EXIT STATUS"; do
    if ! grep -q "^\.SH \"\?$section\"\?\$" "$page"; then
      echo "$page: no $section section"
      status=1
    fi
  done
done
[ $status -eq 0 ] && echo "${#pages[@]} man pages render cleanly"
exit $status
