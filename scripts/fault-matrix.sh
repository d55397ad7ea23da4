#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds and runs the fault matrix: every upload and backup fault case on each target,
# one row each; fails when any row differs from what the table expects.
#   bash scripts/fault-matrix.sh [--target native|emulated|both] [--filter TEXT] [--jobs N]
set -euo pipefail
cd "$(dirname "$0")/.."
echo "fault matrix: building build/flashldr_fault_matrix" >&2
bash scripts/build.sh --target flashldr_fault_matrix >/dev/null
exec build/flashldr_fault_matrix "$@"
