#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Makes the README's pictures of the program on the virtual board.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --build console-setup-linux  # the font the pictures are drawn in
bash scripts/build.sh >/dev/null
disk=$(mktemp -d)
trap 'rm -rf "$disk"' EXIT
./build/flashsim --demo-disk "$disk"
shot() { local name=$1 keys=$2; shift 2; ./build/flashsim --disk "$disk" --keys "$keys" --screenshot "docs/pictures/$name.png" "$@"; }
shot warning ''
shot menu 'o +k +Enter Down'
shot name-field 'o +k +Enter 3 Enter "NEWBIOS.BIN" Left Left Left Left'
shot result 'o +k +Enter Enter "BACKUP.BIN" Enter y Enter 2 Enter Enter y'
shot upload-failed 'o +k +Enter 3 Enter "NEWBIOS.BIN" Enter y' --fault 'program-error@0x1000,once'
# An upload stopped in its programming sweep by the step limit (exit 1), with
# the status line an interactive run draws below the screen.
shot status-line 'o +k +Enter 3 Enter "NEWBIOS.BIN" Enter y' --timing typical \
    --max-steps 2800000 --status-line || [ $? -eq 1 ]
