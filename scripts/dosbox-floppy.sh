#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The board's floppy read by another DOS. A rehearsal on a floppy the tool
# made (flashsim --make-floppy, then flashsim --floppy with the floppy's own
# steps: a Backup into A:\BACKUP.BIN, then an Upload that meets a fault and
# restores the part), natively and as FLASHLDR.EXE on the emulated 386; then
# DOSBox (headless, as scripts/dosbox-probe.sh runs it) mounts each image
# with imgmount and copies its files to a host folder. Every file DOSBox
# copies must equal what the board says it wrote: BACKUP.BIN the part it
# backed up (and, restored, still holds), FLASHLDR.EXE the built program,
# the image file the image given, and every file mtools' view of it; the
# list of files is the same, and fsck.fat -n finds nothing to mend. Work in
# build/dosbox-floppy/. Needs no display.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/dosbox-conf.sh
out=build/dosbox-floppy

backup_keys='o k Enter 1 Enter End C-Home "A:\BACKUP.BIN" Enter Y Enter'
upload_keys='3 Enter End C-Home "A:\NEWBIOS.BIN" Enter Y'
upload_fault='program-error@0x8000,once'  # the first program of that byte fails: the part is restored
restored_text='Not installed.  Original bios image unchanged.'

fail() { echo "dosbox-floppy: $*" >&2; exit 1; }

# The rehearsal on a copy of the made floppy, natively or emulated.
rehearse() {  # native|emulated
  local how=$1 exe=()
  [ "$how" = emulated ] && exe=(--exe build/FLASHLDR.EXE)
  cp "$out/made.img" "$out/$how.img"
  build/flashsim --floppy "$out/$how.img" "${exe[@]}" --fault "$upload_fault" \
    --keys "$backup_keys $upload_keys" --screen "$out/$how-screen.txt" --flash-out "$out/$how-part.bin" \
    --report "$out/$how-report.json" >/dev/null
  grep -q "Result:  $restored_text" "$out/$how-screen.txt" ||
    fail "the $how rehearsal did not end in the restored part; see $out/$how-screen.txt"
  cmp -s "$out/$how-part.bin" "$out/part-before.bin" || fail "the $how rehearsal left the part changed"
}

# DOSBox copies every file of the floppy image into a host folder of its own
# and lists the image's root.
dosbox_copy() {  # image host-folder
  local image=$1 host=$2
  rm -rf "$host" && mkdir -p "$host"
  dosbox_conf "$out/dosbox.conf" svga_s3 max "$PWD/$host" \
    "imgmount a \"$PWD/$image\" -t floppy" 'copy a:\*.* c:\' 'dir /b a:\ > c:\DIRLIST.TXT'
  HOME=$PWD/$out SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 60 dosbox -conf "$out/dosbox.conf" \
    >"$out/dosbox-output.txt" 2>&1 || fail "DOSBox failed; see $out/dosbox-output.txt"
  [ -f "$host/DIRLIST.TXT" ] || fail "DOSBox listed nothing of $image; see $out/dosbox-output.txt"
}

# One file as DOSBox copied it against what it must be.
same_file() {  # what dosbox-copy expected
  cmp -s "$2" "$3" || fail "$1: DOSBox read $2, which differs from $3"
}

check_image() {  # native|emulated
  local how=$1 image=$out/$1.img host=$out/$1-dosbox mtools=$out/$1-mtools name
  dosbox_copy "$image" "$host"
  rm -rf "$mtools" && mkdir -p "$mtools"
  mcopy -n -i "$image" '::*' "$mtools/"
  diff <(ls "$mtools" | sort) <(tr -d '\r' <"$host/DIRLIST.TXT" | sed '/^$/d' | sort) >/dev/null ||
    fail "$how: DOSBox lists $(tr -d '\r' <"$host/DIRLIST.TXT" | tr '\n' ' '), mtools $(ls "$mtools" | tr '\n' ' ')"
  for name in $(ls "$mtools"); do same_file "$how" "$host/$name" "$mtools/$name"; done
  same_file "$how" "$host/BACKUP.BIN" "$out/part-before.bin"
  same_file "$how" "$host/FLASHLDR.EXE" build/FLASHLDR.EXE
  same_file "$how" "$host/NEWBIOS.BIN" "$out/demo/NEWBIOS.BIN"
  fsck.fat -n "$image" >"$out/$how-fsck.txt" 2>&1 || fail "$how: fsck.fat -n finds faults; see $out/$how-fsck.txt"
  echo "agree: DOSBox reads $image as the board wrote it ($(ls "$mtools" | wc -l) files), fsck.fat clean"
}

bash scripts/install-deps.sh
bash scripts/build.sh >/dev/null
rm -rf "$out" && mkdir -p "$out"

build/flashsim --demo-disk "$out/demo" >/dev/null
build/flashsim --keys o --flash-out "$out/part-before.bin" >/dev/null
status=0
build/flashsim --make-floppy "$out/made.img" "$out/demo/NEWBIOS.BIN" >"$out/make-floppy.txt" || status=$?
[ "$status" -le 3 ] || fail "flashsim --make-floppy ended with status $status; see $out/make-floppy.txt"
for how in native emulated; do
  rehearse "$how"
  check_image "$how"
done
