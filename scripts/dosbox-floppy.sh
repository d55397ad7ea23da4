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
# list of files is the same, and fsck.fat -n finds nothing to mend. Then the
# same for a floppy another system wrote long names on (a Backup onto one
# file's short name after the program's question, another long-named file
# kept as it was) and for one whose root directory is full (the Backup ends
# in the disk-error panel, the image byte for byte as it was). Work in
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

mtools_run() { MTOOLSRC=/dev/null "$@"; }

# A Backup that the program asks about: A:\LONGNA~1.BIN, the short name of a
# file written as longname1.bin, is written over after Y; "kept long name.txt"
# is not touched and keeps its long name.
long_names() {  # native|emulated
  local how=$1 exe=() image=$out/long-$1.img host=$out/long-$1-dosbox
  [ "$how" = emulated ] && exe=(--exe build/FLASHLDR.EXE)
  cp "$out/made.img" "$image"
  mtools_run mcopy -i "$image" "$out/demo/WRONG.BIN" ::longname1.bin
  mtools_run mcopy -i "$image" "$out/demo/WRONG.BIN" "::kept long name.txt"
  build/flashsim --floppy "$image" "${exe[@]}" --screen "$out/long-$how-screen.txt" \
    --keys 'o k Enter 1 Enter End C-Home "A:\LONGNA~1.BIN" Enter Y' >/dev/null
  grep -q 'Backup file already exists.  Overwrite?' "$out/long-$how-screen.txt" ||
    fail "long names, $how: no overwrite question; see $out/long-$how-screen.txt"
  build/flashsim --floppy "$image" "${exe[@]}" --screen "$out/long-$how-screen.txt" \
    --keys 'o k Enter 1 Enter End C-Home "A:\LONGNA~1.BIN" Enter Y Y' >/dev/null
  grep -q 'Result:  Backup completed successfully.' "$out/long-$how-screen.txt" ||
    fail "long names, $how: the Backup did not succeed; see $out/long-$how-screen.txt"
  mtools_run mdir -i "$image" :: | grep -q 'kept long name.txt' ||
    fail "long names, $how: the untouched file lost its long name"
  dosbox_copy "$image" "$host"
  same_file "long names, $how" "$host/LONGNA~1.BIN" "$out/part-before.bin"
  same_file "long names, $how" "$host/KEPTLO~1.TXT" "$out/demo/WRONG.BIN"
  fsck.fat -n "$image" >"$out/long-$how-fsck.txt" 2>&1 ||
    fail "long names, $how: fsck.fat -n finds faults; see $out/long-$how-fsck.txt"
  echo "agree: DOSBox reads $image by its short names as the board wrote it, long names kept, fsck.fat clean"
}

# A full root directory: the Backup's create fails as DOS's does.
full_root() {  # native|emulated
  local how=$1 exe=() image=$out/full-$1.img host=$out/full-$1-dosbox i=0
  [ "$how" = emulated ] && exe=(--exe build/FLASHLDR.EXE)
  cp "$out/made.img" "$image"
  printf 'x' >"$out/one-byte.txt"
  while mtools_run mcopy -i "$image" "$out/one-byte.txt" "::F$(printf %04d $i).TXT" 2>/dev/null; do
    i=$((i + 1))
  done
  cp "$image" "$out/full-before.img"
  build/flashsim --floppy "$image" "${exe[@]}" --screen "$out/full-$how-screen.txt" \
    --keys 'o k Enter 1 Enter End C-Home "A:\BACKUP.BIN" Enter Y' >/dev/null
  grep -q 'Result:  Disk error.  Backup file not generated.' "$out/full-$how-screen.txt" ||
    fail "full root, $how: not the disk-error panel; see $out/full-$how-screen.txt"
  cmp -s "$image" "$out/full-before.img" || fail "full root, $how: the image changed"
  dosbox_copy "$image" "$host"
  # Counted by what DOSBox copied out (its DIR of that many files, redirected,
  # comes out garbled).
  local copied=$(($(ls "$host" | wc -l) - 1))
  [ "$copied" -eq $((i + 3)) ] || fail "full root, $how: DOSBox copied $copied files, the image holds $((i + 3))"
  same_file "full root, $how" "$host/README.TXT" <(mtools_run mtype -i "$image" ::README.TXT)
  fsck.fat -n "$image" >"$out/full-$how-fsck.txt" 2>&1 ||
    fail "full root, $how: fsck.fat -n finds faults; see $out/full-$how-fsck.txt"
  echo "agree: DOSBox reads $image, its root directory full ($((i + 3)) files) and unchanged, fsck.fat clean"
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
for how in native emulated; do
  long_names "$how"
  full_root "$how"
done
