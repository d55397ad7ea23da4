#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds and runs the bench: prints the figures table and writes it as JSON
# (build/bench-results.json, or the path given).
#   bash scripts/bench.sh [RESULTS.json]
set -euo pipefail
results=""
if [ $# -gt 0 ]; then results="$(realpath -m "$1")"; fi
cd "$(dirname "$0")/.."
echo "bench: building build/flashldr_bench" >&2
bash scripts/build.sh --target flashldr_bench >/dev/null
if [ -n "$results" ]; then
  exec build/flashldr_bench --json "$results"
fi
exec build/flashldr_bench
