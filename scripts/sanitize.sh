#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds the tests and what they run with Clang's AddressSanitizer and
# UndefinedBehaviorSanitizer into build-asan/ and runs every test there; any
# report aborts the test that made it, so the run fails (leaks inside the
# Unicorn library itself are suppressed, see scripts/lsan.supp). The reports'
# stacks need line tables alone; fuller debug information would make the
# build a third slower. The real-mode programs are built by GCC as always
# (cmake/real_mode.cmake).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs="${JOBS:-$(nproc)}"
san="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
echo "sanitizers: building into build-asan/ with clang"
bash scripts/configure.sh . build-asan -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG=-gline-tables-only -DCMAKE_C_FLAGS_DEBUG=-gline-tables-only \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS="$san -O1" -DCMAKE_C_FLAGS="$san -O1" \
  -DCMAKE_EXE_LINKER_FLAGS="$san" -DCMAKE_SHARED_LINKER_FLAGS="$san"
cmake --build build-asan --target tests -j"$jobs" >/dev/null
export ASAN_OPTIONS="abort_on_error=1:halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1:check_initialization_order=1"
export UBSAN_OPTIONS="halt_on_error=1:abort_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp"
# The scenario tables' emulated twins repeat their native runs at many times
# the cost; the main build (scripts/test.sh) runs them, and here the emulator
# still runs under the sanitizers in its own tests (tests/sim), the
# executable's (tests/dos) and the interactive ones (tests/flashsim/interactive).
# FLASHLDR_NATIVE_ONLY=0 brings the twins back.
export FLASHLDR_NATIVE_ONLY="${FLASHLDR_NATIVE_ONLY:-1}"
# Twice the jobs at once, as scripts/test.sh runs them.
echo "sanitizers: running the tests in build-asan/ (the scenario tables native only)"
ctest --test-dir build-asan --output-on-failure -j"$((jobs * 2))" ${CTEST_TIMEOUT:+--timeout "$CTEST_TIMEOUT"}
