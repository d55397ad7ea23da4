#!/usr/bin/env bash
# Installs the main build into a temporary prefix and runs the installed
# flashsim from there: its version, and a preflight of the demo image whose
# emulated rehearsal needs the FLASHLDR.EXE installed with it; then makes the
# Debian package (cpack, into build/package/) and lists what it holds.
set -euo pipefail
cd "$(dirname "$0")/.."
echo "install: building build/"
bash tools/build.sh >/dev/null
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
echo "install: cmake --install build --prefix $work/prefix"
cmake --install build --prefix "$work/prefix" >/dev/null
installed="$work/prefix/bin/flashsim"
"$installed" --version
"$installed" --demo-disk "$work/disk" >/dev/null
echo "install: the installed flashsim --preflight NEWBIOS.BIN (the demo image)"
"$installed" --preflight "$work/disk/NEWBIOS.BIN"
echo "install: cpack"
rm -rf build/package
(cd build && cpack -G DEB >/dev/null)
package=(build/package/*.deb)
echo "install: ${package[0]} holds"
dpkg-deb --contents "${package[0]}" | awk '{print "  " $NF}'
