#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Fails when one file has its rule in two targets. Make builds each target's
# rules on their own, so a file two targets can make may be written by one
# while the other reads it, in a parallel build, whatever the timing shown
# on any one run. CMake's Makefiles show it (each target's build.make holds
# the rules it may run; Ninja would merge them into one), so the tree is
# configured with them into a scratch folder and every file that has a
# recipe in two build.make files is named.
#   bash scripts/check-rules.sh [BUILD_DIR]   (a Makefiles build to read)
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -gt 0 ]; then
  build="$1"
else
  build="$(mktemp -d)"
  trap 'rm -rf "$build"' EXIT
  cmake -S . -B "$build" -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
mapfile -t makefiles < <(find "$build" -path '*/CMakeFiles/*.dir/build.make' | sort)
if [ ${#makefiles[@]} -eq 0 ]; then
  echo "check-rules: no build.make under $build (not a Makefiles build?)" >&2
  exit 1
fi
# A rule line is "targets: prerequisites" (a colon before any '='); the
# targets of the last one before a recipe line (a tab) are the ones the
# recipe makes. Paths in every build.make are from the build's root.
awk -v build="$build/" '
  FNR == 1 { pending = ""; name = substr(FILENAME, length(build) + 1) }
  /^\t/ {
    if (pending != "") {
      n = split(pending, targets, " ")
      for (i = 1; i <= n; i++) {
        t = targets[i]
        if (t in owner && owner[t] != name) {
          printf "check-rules: %s has rules in %s and %s\n", t, owner[t], name
          twice++
        }
        owner[t] = name
      }
    }
    pending = ""
    next
  }
  /^[^#=:]+:/ && !/^[^#=:]+:=/ {
    line = $0
    sub(/[ ]*&?:.*/, "", line)
    pending = line
    next
  }
  { pending = "" }
  END {
    if (twice) { printf "check-rules: %d files with rules in two targets\n", twice; exit 1 }
  }
' "${makefiles[@]}"
echo "check-rules: each file has its rule in one target (${#makefiles[@]} targets read)"
