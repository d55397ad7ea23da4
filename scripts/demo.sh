#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds the program and runs it on the virtual board with the demo files on
# its drive C: (build/demo-disk) and a board that remembers its flash part and
# CMOS (build/demo-board). On a terminal the run is interactive (F12 leaves);
# without one, a short headless demo (a Backup, then a Verify of it) prints
# the final screen.
set -euo pipefail
cd "$(dirname "$0")/.."
# The build's progress goes to standard error, the demo's screen alone to
# standard output. The build installs only what building needs
# (scripts/install-deps.sh --build): no emulator, nothing the tests add.
echo "demo: building the program and the virtual board into build/ (a few minutes the first time)" >&2
bash scripts/build.sh >&2
disk=build/demo-disk
./build/flashsim --demo-disk "$disk" --replace
if [ -t 0 ] && [ -t 1 ]; then
  exec ./build/flashsim --disk "$disk" --board build/demo-board "$@"
fi
rm -f "$disk/BACKUP.BIN"
./build/flashsim --disk "$disk" --screen - \
  --keys 'o +k +Enter Enter "BACKUP.BIN" Enter y Enter 2 Enter Enter y'
