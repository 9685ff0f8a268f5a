#!/bin/bash
# Puts the licence identifier at the top of every source file that lacks
# it: "// SPDX-License-Identifier: GPL-3.0-or-later" as the first line of
# the C++ files under src, tools, tests and fuzz, and the "#" form in the
# shell scripts (after the "#!" line) and the CMake files. A file that
# already names a licence identifier in its first lines is left as it is,
# so running it again changes nothing. Each file is rewritten whole
# (a new file renamed over it), keeping its permissions.
#
# Usage: scripts/spdx.sh [source tree, default this one]
set -euo pipefail
root=${1:-"$(dirname "$0")/.."}
cd "$root"

id="SPDX-License-Identifier: GPL-3.0-or-later"
changed=0

# Writes the file with the line put in after its first $2 lines.
insert_line() {
  local file=$1 after=$2 line=$3
  local temporary
  temporary=$(mktemp "$file.spdx.XXXXXX")
  { head -n "$after" "$file"; printf '%s\n' "$line"; tail -n +"$((after + 1))" "$file"; } >"$temporary"
  chmod --reference="$file" "$temporary"
  mv "$temporary" "$file"
  changed=$((changed + 1))
}

has_id() { head -n 5 "$1" | grep -q 'SPDX-License-Identifier:'; }

while IFS= read -r -d '' file; do
  has_id "$file" || insert_line "$file" 0 "// $id"
done < <(find src tools tests fuzz -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.h.in' \) -print0 2>/dev/null)

while IFS= read -r -d '' file; do
  has_id "$file" && continue
  if head -n 1 "$file" | grep -q '^#!'; then
    insert_line "$file" 1 "# $id"
  else
    insert_line "$file" 0 "# $id"
  fi
done < <(find scripts tests -type f -name '*.sh' -print0 2>/dev/null
         for f in run.sh test.sh .ci/run; do [ -f "$f" ] && printf '%s\0' "$f"; done
         find . -path ./build -prune -o -path './build-*' -prune -o -name CMakeLists.txt -type f -print0)

echo "spdx: $changed file(s) given the licence identifier"
