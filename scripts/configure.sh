#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Configures a build as the project's own scripts and CI build it: warnings
# as errors, and compiles through ccache when it is installed, with paths
# taken relative to the tree's root (so a rebuild of unchanged sources, in
# any build folder of any clone, costs next to nothing).
#   bash scripts/configure.sh SOURCE_DIR BUILD_DIR [cmake options...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source="$1" binary="$2"
shift 2
launcher=()
if command -v ccache >/dev/null; then
  ccache="env;CCACHE_BASEDIR=$root;CCACHE_NOHASHDIR=true;ccache"
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER="$ccache" -DCMAKE_CXX_COMPILER_LAUNCHER="$ccache")
fi
cmake -S "$source" -B "$binary" -DFLASHLDR_WERROR=ON "${launcher[@]}" "$@" >/dev/null
