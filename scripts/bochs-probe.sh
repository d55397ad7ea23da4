#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Boots the machine probe's floppy (build/PROBEPC.IMG) on Bochs's PC with the
# board's own chipset family (430FX: the 82437FX host bridge and an 82371FB
# PCI-ISA bridge), its own BIOS and the LGPL VGA BIOS: makers other than
# DOSBox's and QEMU's, and the one machine here with an 82371FB, so the
# "chipset" lines (the bridge's class and header type, its BIOS window byte
# written through port 0xCFE as the program does) are compared too. The log
# comes out of Bochs's port 0xE9; Bochs restarts after the reset through
# 0xCF9 and boots the floppy again, which is how the run shows it reset: it is
# stopped after a fixed time and its first boot compared with the board's
# two runs, natively and as PROBEPC.EXE on the emulated 386. Kept out: the
# "machine" lines (the bridge's device number and revision, the window byte
# the BIOS left, and the rest scripts/qemu-probe.sh names), the "typed" lines
# (no keys are typed on Bochs) and the known differences below. Logs in build/bochs-probe/. Needs no display (SDL's
# dummy driver).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/probe-compare.sh
out=build/bochs-probe
chipset_compared=yes
# The first boot takes about 2.5 s, mostly the BIOS's own waits, and 3 s
# more while the probe waits for keys nobody types here; a second must begin. A run without one is tried again, longer, before it fails.
run_times=(8 20)

# Where Bochs's PC differs: what Bochs logs, what the board's kind of PC gives,
# why (scripts/probe-compare.sh).
known_differences=(
  'bios cursor shape in the crtc after the mode set -> 0x0E 0x0F'
  'bios cursor shape in the crtc after the mode set -> 0x0D 0x0E'
  "the LGPL VGA BIOS programs lines 14-15 for mode 3's cursor; DOSBox's VGA BIOS, SeaVGABIOS and the board's program 13-14"

  'bios cursor shape in the crtc after the overtype shape -> 0x03 0x0F'
  'bios cursor shape in the crtc after the overtype shape -> 0x01 0x0F'
  "the LGPL VGA BIOS scales an 8-line cursor shape to its 16-line font by its own rule (SeaVGABIOS keeps it); a VGA BIOS of IBM's line keeps the start line of 0x0107 and moves the end to the font's last line"

  "bios cursor shape in the crtc after the mode's own shape -> 0x0E 0x0F"
  "bios cursor shape in the crtc after the mode's own shape -> 0x0D 0x0E"
  "the LGPL VGA BIOS scales the shape 0x0607 to lines 14-15; a VGA BIOS of IBM's line gives 13-14, the two lines above the font's last"
)

write_config() {
  cat >"$out/bochsrc" <<CONF
megs: 16
romimage: file=/usr/share/bochs/BIOS-bochs-latest, options=fastboot
vgaromimage: file=/usr/share/bochs/VGABIOS-lgpl-latest
vga: extension=none, realtime=0
pci: enabled=1, chipset=i430fx
floppya: 1_44=$PWD/build/PROBEPC.IMG, status=inserted
boot: floppy
display_library: sdl2
port_e9_hack: enabled=1
log: $PWD/$out/bochs-messages.txt
panic: action=fatal
cpu: count=1, ips=50000000, reset_on_triple_fault=1
clock: sync=none
sound: waveoutdrv=dummy, waveindrv=dummy, midioutdrv=dummy
speaker: enabled=0
CONF
}

# Bochs writes port 0xE9 to its standard output, after its banner and the
# debugger's prompt (answered with "c": continue). Its output reaches the
# file only when it ends, so it runs for a fixed time.
# Gives the number of times the floppy booted; the first boot's log, up to
# its reset line, goes to log.
boot_bochs() {  # seconds log
  local raw=$out/bochs-output.txt
  printf 'c\n' | SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout "$1" \
    bochs -q -f "$out/bochsrc" >"$raw" 2>"$out/bochs-errors.txt" || true
  sed -n '/^<bochs:1> c$/,$p' "$raw" | tail -n +2 | tr -d '\r' >"$out/bochs-boots.txt"
  awk '{ print } /^cpu reset through port 0xCF9/ { exit }' "$out/bochs-boots.txt" >"$2"
  if [ -s "$2" ]; then grep -c -x -F "$(head -n 1 "$2")" "$out/bochs-boots.txt" || true; else echo 0; fi
}

# The next boot's first line shows the reset took.
run_bochs() {  # log
  local log=$1 seconds boots=0
  write_config
  for seconds in "${run_times[@]}"; do
    boots=$(boot_bochs "$seconds" "$log")
    [ "$boots" -ge 2 ] && break
  done
  [ -s "$log" ] || { echo "Bochs wrote no log; see $out/bochs-errors.txt and $out/bochs-messages.txt" >&2; return 1; }
  if [ "$boots" -ge 2 ]; then echo 'end reset' >>"$log"; else echo "end no second boot within $seconds s" >>"$log"; fi
}

compare_machine_probe "Bochs as the board's kind of PC" run_bochs bochs.log "$out"
