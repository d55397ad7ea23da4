#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Installs the main build into a temporary prefix and runs the installed
# flashsim from there: its version, a preflight of the demo image whose
# emulated rehearsal needs the FLASHLDR.EXE installed with it, and a floppy
# made with it. Then makes the
# Debian package (cpack, into build/package/), lists what it holds, checks it
# with lintian (no error, no warning), its dependencies and its manual page,
# and runs the flashsim unpacked from it the same way. cpack's and lintian's
# words are shown when they fail.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
echo "install: building build/"
bash scripts/build.sh >/dev/null
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$PWD/build/flashsim" --demo-disk "$work/disk" >/dev/null

check_installed() {  # flashsim
  "$1" --version
  echo "install: $1 --preflight NEWBIOS.BIN (the demo image)"
  # 3: it fits with warnings (the demo image changes the boot block); 1 would
  # be a rehearsal that could not run, without the installed FLASHLDR.EXE.
  local status=0
  "$1" --preflight "$work/disk/NEWBIOS.BIN" >"$work/preflight.txt" || status=$?
  grep -E "^rehearsal|^verdict" "$work/preflight.txt"
  if [ "$status" -ne 0 ] && [ "$status" -ne 3 ]; then
    echo "install: the preflight of $1 failed (exit $status)" >&2
    return 1
  fi
  grep -q "^rehearsal, emulated 386: the success panel" "$work/preflight.txt"
  # The floppy, made by mtools with the FLASHLDR.EXE installed beside: 3, it
  # is written with the one warning that it does not boot DOS.
  echo "install: $1 --make-floppy (a fresh floppy)"
  rm -f "$work/floppy.img"
  status=0
  "$1" --make-floppy "$work/floppy.img" "$work/disk/NEWBIOS.BIN" >"$work/floppy.txt" 2>&1 || status=$?
  grep -E "^files|^verdict" "$work/floppy.txt"
  if [ "$status" -ne 3 ]; then
    cat "$work/floppy.txt" >&2
    echo "install: the floppy of $1 failed (exit $status)" >&2
    return 1
  fi
}

echo "install: cmake --install build --prefix $work/prefix"
cmake --install build --prefix "$work/prefix" >/dev/null
check_installed "$work/prefix/bin/flashsim"

# Runs a command quietly, and shows what it said when it fails.
quiet() {
  local status=0
  "$@" >"$work/said.txt" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    cat "$work/said.txt" >&2
    echo "install: $* failed (exit $status)" >&2
    return "$status"
  fi
}

echo "install: cpack"
rm -rf build/package
(cd build && quiet cpack -G DEB)
package=(build/package/*.deb)
echo "install: ${package[0]} holds"
dpkg-deb --contents "${package[0]}" | awk '{print "  " $NF}'
echo "install: lintian ${package[0]}"
quiet lintian --fail-on error,warning "${package[0]}"
# What the tool runs is declared, so that installing the package pulls it in.
depends="$(dpkg-deb --field "${package[0]}" Depends)"
echo "install: Depends: $depends"
for tool in mtools dosfstools; do
  grep -qw "$tool" <<<"$depends" || { echo "install: the package does not depend on $tool" >&2; exit 1; }
done
dpkg-deb --extract "${package[0]}" "$work/unpacked"
# The manual page holds every option --help names.
manual="$work/unpacked/usr/share/man/man1/flashsim.1.gz"
MANWIDTH=200 man -l "$manual" 2>/dev/null >"$work/manual.txt"
for option in $("$PWD/build/flashsim" --help | grep -oE '^  (-[a-z],)?--[a-z0-9-]+' | sed 's/.*--/--/'); do
  grep -q -- "$option" "$work/manual.txt" || { echo "install: flashsim(1) lacks $option" >&2; exit 1; }
done
echo "install: flashsim(1) names every option of flashsim --help"
check_installed "$work/unpacked/usr/bin/flashsim"
echo "install: the installed and the packaged flashsim both found their FLASHLDR.EXE"
