#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks every #include "folder/..." of the C++ sources against the table of
# what each folder may include, so that a layer never reaches up or sideways:
#
#   console, files        nothing but themselves (the standard library)
#   launch                files
#   sound                 console, files
#   terminal              console, files, sound
#   game, viewer          console, files
#   programs              any layer: the programs' main files put the
#                         layers together
#   unit tests            any layer but sound and terminal (they run on the
#                         simulated platform and link neither curses nor ALSA)
#   sound tests           console, files, sound (they link no terminal)
#   terminal, end-to-end,
#   fault and fuzz tests,
#   bench, tools          any layer
#
# A new folder of C++ sources needs its row here before its first include.
# Usage: check_includes.sh SOURCE_DIR
set -uo pipefail
source_dir=$1

layers="console files launch sound terminal game viewer"
declare -A may_include=(
  [console]=""
  [files]=""
  [launch]="files"
  [sound]="console files"
  [terminal]="console files sound"
  [game]="console files"
  [viewer]="console files"
  [programs]="$layers"
  [unit_tests]="console files launch game viewer"
  [sound_tests]="console files sound"
  [everything]="$layers"
)

# The row of a source file, by its path; empty when it has none.
row_of() {
  case "$1" in
    console/* | files/* | launch/* | sound/* | terminal/* | game/* | viewer/* | programs/*) echo "${1%%/*}" ;;
    tests/console/* | tests/files/* | tests/launch/* | tests/game/* | tests/viewer/* | \
      tests/support/* | tests/soak/*) echo unit_tests ;;
    tests/sound/*) echo sound_tests ;;
    tests/* | bench/* | tools/*) echo everything ;;
  esac
}

cd "$source_dir" || exit 1
status=0
checked=0
while IFS= read -r -d '' file; do
  file=${file#./}
  row=$(row_of "$file")
  if [ -z "$row" ]; then
    echo "$file: its folder has no row in the table of tests/layers/check_includes.sh"
    status=1
    continue
  fi
  checked=$((checked + 1))
  own=${file%%/*}
  allowed=" ${may_include[$row]} $own "
  while IFS=: read -r line folder; do
    # Only the layers are ruled; a test's own helpers (support/, e2e/, ...)
    # and a file's own folder are always reachable.
    case " $layers " in *" $folder "*) ;; *) continue ;; esac
    case "$allowed" in *" $folder "*) continue ;; esac
    echo "$file:$line: includes $folder/, which ${row//_/ } may not include"
    status=1
  done < <(grep -noE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[a-z_]+/' "$file" |
    sed -E 's/^([0-9]+):.*"([a-z_]+)\/$/\1:\2/')
done < <(find . \( -path './build*' -o -path './.*' -o -name CMakeFiles \) -prune -o \
  \( -name '*.cpp' -o -name '*.h' \) -type f -print0)

if [ "$checked" -eq 0 ]; then
  echo "no C++ sources found under $source_dir"
  exit 1
fi
[ $status -eq 0 ] && echo "the includes of $checked files keep to the table of layers"
exit $status
