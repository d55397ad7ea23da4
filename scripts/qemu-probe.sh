#!/usr/bin/env bash
# Boots the machine probe's floppy (build/PROBEPC.IMG: a boot sector and the
# probe's BIOS and machine rows, no DOS) on QEMU's PC with SeaBIOS and its VGA
# BIOS, a PC of makers other than DOSBox's, headless; the log comes out of
# QEMU's debug console port. The same rows run on the virtual board natively
# and as PROBEPC.EXE on the emulated 386 (the same load image under the
# simulated DOS, log in PROBE.LOG), and the logs are compared line by line,
# each with the way its run ended (QEMU with -no-reboot leaves at the reset).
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

# Where QEMU's PC differs: what QEMU logs, what the board's kind of PC gives,
# why (scripts/probe-compare.sh).
known_differences=(
  'bios cursor shape in the crtc after the overtype shape -> 0x03 0x0F'
  'bios cursor shape in the crtc after the overtype shape -> 0x01 0x0F'
  "SeaVGABIOS scales an 8-line cursor shape to its 16-line font by a rule of its own; a VGA BIOS of IBM's line (DOSBox's too) keeps the start line of 0x0107 and moves the end to the font's last line"

  "bios cursor shape in the crtc after the mode's own shape -> 0x0E 0x0F"
  "bios cursor shape in the crtc after the mode's own shape -> 0x0D 0x0E"
  "SeaVGABIOS scales the shape 0x0607 to lines 14-15; a VGA BIOS of IBM's line gives the two lines above the font's last, 13-14, as its mode set does (both BIOSes program 0x0D 0x0E there)"
)

run_qemu() {  # log
  local log=$1 status=0
  rm -f "$out/qemu-debugcon.txt"
  timeout 20 qemu-system-i386 -machine pc -accel tcg -m 16 -nodefaults -vga std -display none \
    -no-reboot -monitor none -serial none \
    -drive file=build/PROBEPC.IMG,format=raw,if=floppy,readonly=on -boot a \
    -chardev file,id=debugcon,path="$out/qemu-debugcon.txt" -device isa-debugcon,iobase=0xe9,chardev=debugcon \
    >"$out/qemu-output.txt" 2>&1 || status=$?
  [ -f "$out/qemu-debugcon.txt" ] || { echo "QEMU wrote no log; see $out/qemu-output.txt" >&2; return 1; }
  tr -d '\r' <"$out/qemu-debugcon.txt" >"$log"
  # With -no-reboot, a reset ends QEMU with status 0; the timeout's 124 means it went on.
  case $status in
    0) echo 'end reset' >>"$log" ;;
    124) echo 'end still running after 20 s' >>"$log" ;;
    *) echo "end QEMU status $status" >>"$log" ;;
  esac
}

compare_machine_probe "QEMU as the board's kind of PC" run_qemu qemu.log "$out"
