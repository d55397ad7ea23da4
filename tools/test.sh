#!/usr/bin/env bash
# Builds and runs every test (JOBS at once, all processors by default).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/build.sh
ctest --test-dir build --output-on-failure -j"${JOBS:-$(nproc)}"
