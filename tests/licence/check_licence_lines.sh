#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks that every source file and script of the project names its licence
# in an SPDX line near its top (within its first three lines, so that a
# shebang or a man page's first request may stand before it), and that the
# licence it names is the one in LICENSE.
# Usage: check_licence_lines.sh SOURCE_DIR
set -uo pipefail
cd "$1" || exit 1

grep -q '^MIT License$' LICENSE || { echo "LICENSE is not the MIT licence"; exit 1; }

missing=$(find . \( -path './build*' -o -path './.git' -o -path './play' -o -name node_modules \) -prune -o \
  -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.sh' -o -name 'CMakeLists.txt' \
  -o -name '*.cmake' -o -name '*.mjs' -o -name '*.6.in' -o -path './programs/*.in' \
  -o -path './.ci/run' -o -path './debian/rules' \) -print |
  sort | while IFS= read -r file; do
    head -n 3 "$file" | grep -q 'SPDX-License-Identifier: MIT$' || echo "$file"
  done)
if [ -n "$missing" ]; then
  echo "These files do not name their licence (SPDX-License-Identifier: MIT) in their first lines:"
  echo "$missing"
  exit 1
fi
echo "every source and script names the MIT licence"
