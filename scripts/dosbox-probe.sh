#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Runs PROBE.EXE under DOSBox (a DOS and a PC nobody here wrote; colour, and
# Hercules for the monochrome profile) and the same probe on the virtual board
# (natively and as PROBE.EXE on the emulated 386), each over a copy of one
# prepared disk folder, and compares the logs line by line. Lines of the
# "machine" group (readings that belong to one machine) are kept out of the
# comparison; so are the points where DOSBox is known to differ from MS-DOS 5
# and 6, each one row of the table below, rewritten to what MS-DOS does. Any
# other difference fails. Logs in build/dosbox-probe/. Needs no display.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/probe-compare.sh
source scripts/dosbox-conf.sh
out=build/dosbox-probe

# Where DOSBox differs from MS-DOS: what DOSBox logs, what MS-DOS gives, why.
# Lines within a row are separated by '|'.
known_differences=(
  'dos createFile "READONLY.TXT" -> ok 5|dos closeFile 5 -> ok'
  'dos createFile "READONLY.TXT" -> error 5'
  'DOSBox run as root creates over a read-only file: it asks the host, not the read-only attribute; MS-DOS refuses with error 5 (access denied)'

  'dos createFile "READONLY.TXT" -> error 2'
  'dos createFile "READONLY.TXT" -> error 5'
  'DOSBox run as a user who may not write the host file refuses with error 2 (file not found); MS-DOS with error 5 (access denied)'

  'dos openWrite "READONLY.TXT" -> ok 5|dos closeFile 5 -> ok'
  'dos openWrite "READONLY.TXT" -> error 5'
  'DOSBox run as root opens a read-only file for writing: it asks the host, not the read-only attribute; MS-DOS refuses with error 5 (access denied)'

  'dos deleteFile "READONLY.TXT" -> -|dos openRead "READONLY.TXT" -> error 2'
  'dos deleteFile "READONLY.TXT" -> -|dos openRead "READONLY.TXT" -> ok 5|dos closeFile 5 -> ok'
  'DOSBox deletes a read-only file; MS-DOS refuses with error 5 and keeps it'

  'dos openRead "NUL" -> ok 5|dos deviceInformation 5 -> ok device yes|dos readFile 5 100 -> ok 100 sum 0x0000'
  'dos openRead "NUL" -> ok 5|dos deviceInformation 5 -> ok device yes|dos readFile 5 100 -> ok 0 sum 0x0000'
  'DOSBox'"'"'s NUL fills a read with zeros and reports every byte asked for; the NUL of MS-DOS reads nothing (0 bytes, the end of a file)'

  'dos openRead "LPT2.TXT" -> error 2'
  'dos openRead "LPT2.TXT" -> ok 5|dos deviceInformation 5 -> ok device yes|dos closeFile 5 -> ok'
  'DOSBox has one printer device, LPT1; MS-DOS has LPT1 to LPT3 whatever ports the machine has, so LPT2 opens as a device with any extension'

  'dos openRead "CLOCK$" -> error 2'
  'dos openRead "CLOCK$" -> ok 5|dos deviceInformation 5 -> ok device yes|dos closeFile 5 -> ok'
  'DOSBox has no CLOCK$ device; MS-DOS has its clock driver under that name, which opens as a device'

  'cpu cmos registers 0x3E 0x7E written 0x5A 0xA5 through indexes with bit 7 -> 0x25 0x25 put back yes'
  'cpu cmos registers 0x3E 0x7E written 0x5A 0xA5 through indexes with bit 7 -> 0x5A 0xA5 put back yes'
  "DOSBox's CMOS holds 64 registers and keeps no write to register 0x3E (it and index 0x7E, the same register there, read 0x25); a PC's CMOS of 128 bytes (the 82371FB's, QEMU's) keeps what each register is given"

  'bios getVideoMode -> 0x07|bios cursor shape in the data area after the mode set -> 0x0607'
  'bios getVideoMode -> 0x07|bios cursor shape in the data area after the mode set -> 0x0B0C'
  'DOSBox treats a Hercules card like a VGA: mode 7 leaves the colour shape 0x0607 in the data area; an MDA or Hercules BIOS keeps the shape it programs, 0x0B0C'

  'bios setCursorShape 0x010C -> -|bios cursor shape in the data area after the overtype shape -> 0x010C|bios cursor shape in the crtc after the overtype shape -> 0x01 0x0D'
  'bios setCursorShape 0x010C -> -|bios cursor shape in the data area after the overtype shape -> 0x010C|bios cursor shape in the crtc after the overtype shape -> 0x01 0x0C'
  'DOSBox maps cursor shapes onto the Hercules font as a VGA BIOS does; an MDA or Hercules BIOS programs the shape as given'

  'cpu pci address 0x80000000 written -> reads back the same no'
  'cpu pci address 0x80000000 written -> reads back the same yes'
  "DOSBox's PC has no PCI bus: nothing answers the configuration ports, so the address register reads all ones; a PC with configuration mechanism #1 (the board's, QEMU's) reads back what was written"

  'cpu pci no device answers on bus 0'
  'cpu pci first device answering: every register as words and bytes -> its dword yes|cpu pci first device answering, register 0 with bit 31 clear -> address reads back yes dword 0xFFFFFFFF words 0xFFFFFFFF bytes 0xFFFFFFFF'
  "DOSBox's PC has no PCI bus, so no device answers; on a PC with one (the board's, QEMU's) the first device gives at every byte and word what its dwords give, and nothing answers the data port while bit 31 of the address is clear (scripts/qemu-probe.sh compares both)"
)

# The disk folder both DOSes start with; PROBE.EXE (from build/ unless
# named) is copied in as well.
prepare_disk() {
  local disk=$1 exe=${2:-build/PROBE.EXE}
  rm -rf "$disk" && mkdir -p "$disk/SUB"
  for _ in $(seq 10); do printf '0123456789'; done >"$disk/DATA.TXT"
  printf 'read only\n' >"$disk/READONLY.TXT"
  chmod a-w "$disk/READONLY.TXT"
  printf 'old name\r\n' >"$disk/OLD.TXT"
  printf 'write here' >"$disk/WRITE.TXT"
  printf 'lower' >"$disk/lower.txt"
  printf 'no 8.3 name' >"$disk/longhostname.txt"
  cp "$exe" "$disk/"
}

run_dosbox() {  # machine log
  local machine=$1 log=$2 disk=$out/disk-dosbox
  prepare_disk "$disk"
  dosbox_conf "$out/dosbox.conf" "$machine" max "$PWD/$disk" PROBE
  HOME=$PWD/$out SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 60 dosbox -conf "$out/dosbox.conf" \
    >"$out/dosbox-output.txt" 2>&1 || { echo "DOSBox failed; see $out/dosbox-output.txt" >&2; return 1; }
  [ -f "$disk/PROBE.LOG" ] || { echo "PROBE.EXE left no log under DOSBox" >&2; return 1; }
  cp "$disk/PROBE.LOG" "$log"
}

run_board() {  # native|emulated mono-option log
  local how=$1 mono=$2 log=$3 disk=$out/disk-board
  prepare_disk "$disk"
  if [ "$how" = native ]; then
    build/probe-native --disk "$disk" $mono
  else
    build/flashsim --exe build/PROBE.EXE --disk "$disk" $mono --keys '' --report "$out/report.json" >/dev/null
    grep -q '"end": *"exit"' "$out/report.json" ||
      { echo "PROBE.EXE did not end through DOS on the emulated 386: $(cat "$out/report.json")" >&2; return 1; }
  fi
  [ -f "$disk/PROBE.LOG" ] || { echo "the probe left no log on the board ($how)" >&2; return 1; }
  cp "$disk/PROBE.LOG" "$log"
}

# --prepare DIR [PROBE.EXE]: only the disk folder, for the test that runs the
# probe on the board's two runners without DOSBox (from any build folder).
if [ "${1:-}" = --prepare ]; then prepare_disk "$2" "${3:-build/PROBE.EXE}"; exit; fi

bash scripts/install-deps.sh
bash scripts/build.sh >/dev/null
rm -rf "$out" && mkdir -p "$out"

run_dosbox svga_s3 "$out/dosbox.log"
run_dosbox hercules "$out/dosbox-mono.log"
run_board native '' "$out/board-native.log"
run_board emulated '' "$out/board-emulated.log"
run_board native --mono "$out/board-native-mono.log"
run_board emulated --mono "$out/board-emulated-mono.log"

status=0
compare "DOSBox as MS-DOS" "$out/dosbox.log" "$out/board-native.log" || status=1
compare "DOSBox as MS-DOS" "$out/dosbox.log" "$out/board-emulated.log" || status=1
compare "DOSBox as MS-DOS" "$out/dosbox-mono.log" "$out/board-native-mono.log" || status=1
compare "DOSBox as MS-DOS" "$out/dosbox-mono.log" "$out/board-emulated-mono.log" || status=1
exit $status
