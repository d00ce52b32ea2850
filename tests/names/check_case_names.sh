#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every case of a parameterised test is listed by what it is. A case type
# without a PrintTo is printed by GoogleTest as its raw bytes ("24-byte
# object <...>"), which say nothing and change from build to build, and so
# do the names ctest gives those cases.
#   check_case_names.sh TEST_PROGRAM...
set -euo pipefail

status=0
for program in "$@"; do
  name="$(basename "$program")"
  if ! listing="$("$program" --gtest_list_tests)"; then
    echo "$name: cannot list its tests" >&2
    status=1
    continue
  fi
  if ! grep -q '^  ' <<<"$listing"; then
    echo "$name: lists no tests" >&2
    status=1
    continue
  fi
  raw="$(awk '/^[^ ]/ { suite = $1 }
              /^  / && /byte object/ { sub(/^ +/, ""); sub(/ *# GetParam.*/, ""); print "  " suite $0 }' \
    <<<"$listing")"
  if [ -n "$raw" ]; then
    echo "$name: cases printed as raw bytes (give the case type a PrintTo and the" \
      "instantiation a name generator, such as test::PrintedName):" >&2
    echo "$raw" >&2
    status=1
  fi
done
exit $status
