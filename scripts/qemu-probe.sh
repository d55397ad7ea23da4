#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Boots the machine probe's floppy (build/PROBEPC.IMG: a boot sector and the
# probe's BIOS and machine rows, no DOS) on QEMU's PC with SeaBIOS and its VGA
# BIOS, a PC of makers other than DOSBox's, headless; the log comes out of
# QEMU's debug console port. The same rows run on the virtual board natively
# and as PROBEPC.EXE on the emulated 386 (the same load image under the
# simulated DOS, log in PROBE.LOG), and the logs are compared line by line,
# each with the way its run ended (QEMU with -no-reboot leaves at the reset).
# While the probe waits in 16h, the keys of probe/typed-keys.txt are typed
# through QEMU's own keyboard controller (its monitor, on named pipes in the
# log folder), and on the board as the same keystroke script; the "typed"
# lines are compared too.
# Kept out of the comparison: the "machine" lines, which read the particular
# machine (equipment byte, A20 at start, CMOS status, which PCI device answers
# first and its identifier, the top of the BIOS ROM); the "chipset" lines,
# since QEMU's PC has no 82371FB (scripts/bochs-probe.sh compares them); and
# the points where QEMU's PC is known to differ from the board's kind of PC,
# each one row of the table below, rewritten to what that PC does. Only the colour profile:
# QEMU has no monochrome adapter. Logs in build/qemu-probe/. Needs no display.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/probe-compare.sh
out=build/qemu-probe
typed_compared=yes

# Where QEMU's PC differs: what QEMU logs, what the board's kind of PC gives,
# why (scripts/probe-compare.sh).
known_differences=(
  'typed readKey -> 0x52E0 flags 0x00|typed readKey -> 0x52E0 flags 0x00|typed readKey -> 0x5200 flags 0x00|typed readKey -> 0x48E0 flags 0x00|typed readKey -> 0x4800 flags 0x00|typed readKey -> 0xE00D flags 0x00|typed readKey -> 0x53E0 flags 0x00|typed readKey -> 0x5300 flags 0x00|typed readKey -> 0x254B flags 0x00|typed readKey -> 0x0000 flags 0x04|typed readKey -> 0x011B flags 0x00'
  'typed readKey -> 0x52E0 flags 0x80|typed readKey -> 0x52E0 flags 0x00|typed readKey -> 0x5200 flags 0x80|typed readKey -> 0x48E0 flags 0x80|typed readKey -> 0x4800 flags 0x80|typed readKey -> 0xE00D flags 0x80|typed readKey -> 0x53E0 flags 0x80|typed readKey -> 0x5300 flags 0x80|typed readKey -> 0x254B flags 0x80|typed readKey -> 0x0000 flags 0x84|typed readKey -> 0x011B flags 0x80'
  "SeaBIOS keeps no Insert state: its keyboard handler never flips bit 7 of 40:17; a PC BIOS of IBM's line flips it at each press of Insert, grey or keypad with Num Lock off (the AT BIOS's INS_STATE), before the key goes into the buffer, and keeps it through every other key. The keys and the Ctrl bit are SeaBIOS's own, compared as they come"

  'bios cursor shape in the crtc after the overtype shape -> 0x03 0x0F'
  'bios cursor shape in the crtc after the overtype shape -> 0x01 0x0F'
  "SeaVGABIOS scales an 8-line cursor shape to its 16-line font by a rule of its own; a VGA BIOS of IBM's line (DOSBox's too) keeps the start line of 0x0107 and moves the end to the font's last line"

  "bios cursor shape in the crtc after the mode's own shape -> 0x0E 0x0F"
  "bios cursor shape in the crtc after the mode's own shape -> 0x0D 0x0E"
  "SeaVGABIOS scales the shape 0x0607 to lines 14-15; a VGA BIOS of IBM's line gives the two lines above the font's last, 13-14, as its mode set does (both BIOSes program 0x0D 0x0E there)"
)

# The lines of the debug console log so far that match a pattern.
debugcon_lines() { grep -c -a "$1" "$out/qemu-debugcon.txt" 2>/dev/null || true; }

# Waits up to a limit (tenths of a second) for more than count lines matching.
wait_for_lines() {  # pattern count tenths
  local i
  for ((i = 0; i < $3; ++i)); do
    [ "$(debugcon_lines "$1")" -gt "$2" ] && return 0
    sleep 0.1
  done
  return 1
}

# Types probe/typed-keys.txt through QEMU's monitor, on file descriptor 3,
# once the probe waits for keys: each key only after the probe logged the one
# before, and after its release (50 ms of holding) has reached the BIOS.
type_keys() {
  local key count
  wait_for_lines '^typed waiting for keys' 0 150 || return 0
  for key in $(typed_keys_qemu); do
    count=$(debugcon_lines '^typed readKey')
    echo "sendkey $key 50" >&3
    wait_for_lines '^typed readKey' "$count" 50 || return 0
    sleep 0.3
  done
}

# The monitor is a pair of named pipes, local to this folder: no socket.
run_qemu() {  # log
  local log=$1 status=0 qemu drain
  rm -f "$out/qemu-debugcon.txt" "$out/monitor.in" "$out/monitor.out"
  mkfifo "$out/monitor.in" "$out/monitor.out"
  timeout 40 qemu-system-i386 -machine pc -accel tcg -m 16 -nodefaults -vga std -display none \
    -no-reboot -serial none \
    -chardev pipe,id=monitor,path="$out/monitor" -mon chardev=monitor,mode=readline \
    -drive file=build/PROBEPC.IMG,format=raw,if=floppy,readonly=on -boot a \
    -chardev file,id=debugcon,path="$out/qemu-debugcon.txt" -device isa-debugcon,iobase=0xe9,chardev=debugcon \
    >"$out/qemu-output.txt" 2>&1 &
  qemu=$!
  cat "$out/monitor.out" >"$out/monitor-output.txt" &  # drained, so that QEMU never waits on it
  drain=$!
  exec 3<>"$out/monitor.in"  # read and write: the open waits for no reader, should QEMU not start
  type_keys
  exec 3>&-
  wait "$qemu" || status=$?
  kill "$drain" 2>/dev/null || true  # only still there when QEMU never opened the pipe
  [ -f "$out/qemu-debugcon.txt" ] || { echo "QEMU wrote no log; see $out/qemu-output.txt" >&2; return 1; }
  tr -d '\r' <"$out/qemu-debugcon.txt" >"$log"
  # With -no-reboot, a reset ends QEMU with status 0; the timeout's 124 means it went on.
  case $status in
    0) echo 'end reset' >>"$log" ;;
    124) echo 'end still running after 40 s' >>"$log" ;;
    *) echo "end QEMU status $status" >>"$log" ;;
  esac
}

compare_machine_probe "QEMU as the board's kind of PC" run_qemu qemu.log "$out"
