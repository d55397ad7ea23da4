#!/usr/bin/env bash
# Builds and runs the bench: prints the figures table and writes it as JSON
# (build/bench-results.json, or the path given).
#   bash tools/bench.sh [RESULTS.json]
set -euo pipefail
results=""
if [ $# -gt 0 ]; then results="$(realpath -m "$1")"; fi
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target flashldr_bench
if [ -n "$results" ]; then
  exec build/flashldr_bench --json "$results"
fi
exec build/flashldr_bench
