#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Puts the licence line at the top of each tracked source, script and CMake
# file that has none in its first lines, in the file's comment syntax (after
# a #! line). Files of other kinds (documents, pictures, fuzz corpora, the
# package's copyright and changelog) take their licence from .reuse/dep5.
set -euo pipefail
cd "$(dirname "$0")/.."
# REUSE-IgnoreStart (the line below is the text written, not this file's)
line="SPDX-License-Identifier: GPL-2.0-or-later"
added=0
while IFS= read -r -d '' file; do
  [ -L "$file" ] && continue
  case "$file" in
    *.cpp|*.h) header="// $line" ;;
    *.ld) header="/* $line */" ;;
    *.S|*.sh|*.cmake|*CMakeLists.txt|*.supp|.ci/run) header="# $line" ;;
    *) continue ;;
  esac
  head -n 3 "$file" | grep -q "SPDX-License-Identifier:" && continue
  # A file whose lines end in CR LF gets the line ended the same way.
  head -n 1 "$file" | grep -q $'\r$' && header+=$'\r'
  if [ ! -s "$file" ]; then
    printf '%s\n' "$header" >"$file"
  elif head -n 1 "$file" | grep -q '^#!'; then
    sed -i "1a $header" "$file"
  else
    sed -i "1i $header" "$file"
  fi
  added=$((added + 1))
done < <(git ls-files -z)
# REUSE-IgnoreEnd
echo "spdx-headers: the licence line put into $added files"
