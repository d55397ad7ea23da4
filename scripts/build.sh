#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Configures and builds the main build into build/ (JOBS parallel jobs, all
# processors by default), the one configuration every script here that uses
# build/ shares, with the packages building needs; arguments go to cmake
# --build (e.g. --target NAME).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --build
bash scripts/configure.sh . build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"${JOBS:-$(nproc)}" "$@"
