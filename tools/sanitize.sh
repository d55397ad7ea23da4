#!/usr/bin/env bash
# Builds the host code and tests with AddressSanitizer and
# UndefinedBehaviorSanitizer into build-asan/ and runs every test there; any
# report aborts the test that made it, so the run fails (leaks inside the
# Unicorn library itself are suppressed, see tools/lsan.supp).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
jobs="${JOBS:-$(nproc)}"
san="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
# Warnings are errors here too, but for one: GCC's manual warns that the
# sanitizers make -Wmaybe-uninitialized report falsely (it does, inside
# libstdc++'s <regex>); the plain build keeps that check as an error.
quiet="-Wno-maybe-uninitialized"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS="$san $quiet -O1" -DCMAKE_C_FLAGS="$san $quiet -O1" \
  -DCMAKE_EXE_LINKER_FLAGS="$san" -DCMAKE_SHARED_LINKER_FLAGS="$san" >/dev/null
cmake --build build-asan -j"$jobs"
export ASAN_OPTIONS="abort_on_error=1:halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1:check_initialization_order=1"
export UBSAN_OPTIONS="halt_on_error=1:abort_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$PWD/tools/lsan.supp"
# The scenario tables' emulated twins repeat the native runs through the same
# host code at many times the cost; the emulator's own tests (tests/sim) and
# the executable's (tests/dos) still run it here. FLASHLDR_NATIVE_ONLY=0
# brings the twins back.
export FLASHLDR_NATIVE_ONLY="${FLASHLDR_NATIVE_ONLY:-1}"
ctest --test-dir build-asan --output-on-failure -j"$jobs" ${CTEST_TIMEOUT:+--timeout "$CTEST_TIMEOUT"}
