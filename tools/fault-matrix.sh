#!/usr/bin/env bash
# Builds and runs the fault matrix: every upload and backup fault case on each target,
# one row each; fails when any row differs from what the table expects.
#   bash tools/fault-matrix.sh [--target native|emulated|both] [--filter TEXT] [--jobs N]
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target flashldr_fault_matrix
exec build/flashldr_fault_matrix "$@"
