#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Installs what building, the tests and CI need (scripts/install-deps.sh),
# builds with JOBS jobs (all processors by default), checks that no file has
# its rule in two targets (scripts/check-rules.sh), and runs every test, twice
# JOBS at once: the interactive tests spend most of their time waiting on a
# terminal paced to the wall clock.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="${JOBS:-$(nproc)}"
bash scripts/install-deps.sh
JOBS=$jobs bash scripts/build.sh
bash scripts/check-rules.sh
ctest --test-dir build --output-on-failure -j"$((jobs * 2))"
