#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds the libFuzzer targets into build-fuzz/ with clang and runs them side
# by side, each for a bounded time (FUZZ_SECONDS, 20 by default), starting
# from its corpus in fuzz/corpus/. New inputs go to build-fuzz/corpus/, a
# crashing input to build-fuzz/artifacts/; any crash, leak or sanitizer report
# fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
seconds="${FUZZ_SECONDS:-20}"
targets=(name_field dos_names flash_part start_up)
echo "fuzz: building the fuzz targets into build-fuzz/"
bash scripts/configure.sh fuzz build-fuzz -DCMAKE_CXX_COMPILER=clang++
cmake --build build-fuzz -j"${JOBS:-$(nproc)}"
mkdir -p build-fuzz/artifacts
echo "fuzzing ${targets[*]} side by side for ${seconds}s"
pids=()
for t in "${targets[@]}"; do
  mkdir -p "build-fuzz/corpus/$t"
  build-fuzz/${t}_fuzz -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="build-fuzz/artifacts/$t-" \
    "build-fuzz/corpus/$t" "fuzz/corpus/$t" > "build-fuzz/$t.log" 2>&1 &
  pids+=($!)
done
failed=()
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if ! wait "${pids[$i]}"; then
    failed+=("$t")
    tail -40 "build-fuzz/$t.log"
  fi
  echo "$t: $(grep -E "^stat::number_of_executed_units" "build-fuzz/$t.log" || echo "no statistics")"
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzzing found faults in: ${failed[*]} (inputs in build-fuzz/artifacts/)"
  exit 1
fi
echo "fuzzing: all targets ran clean"
