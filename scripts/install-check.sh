#!/usr/bin/env bash
# Installs the main build into a temporary prefix and runs the installed
# flashsim from there: its version, and a preflight of the demo image whose
# emulated rehearsal needs the FLASHLDR.EXE installed with it. Then makes the
# Debian package (cpack, into build/package/), lists what it holds, and runs
# the flashsim unpacked from it the same way.
set -euo pipefail
cd "$(dirname "$0")/.."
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
}

echo "install: cmake --install build --prefix $work/prefix"
cmake --install build --prefix "$work/prefix" >/dev/null
check_installed "$work/prefix/bin/flashsim"

echo "install: cpack"
rm -rf build/package
(cd build && cpack -G DEB >/dev/null 2>&1)
package=(build/package/*.deb)
echo "install: ${package[0]} holds"
dpkg-deb --contents "${package[0]}" | awk '{print "  " $NF}'
dpkg-deb --extract "${package[0]}" "$work/unpacked"
check_installed "$work/unpacked/usr/bin/flashsim"
echo "install: the installed and the packaged flashsim both found their FLASHLDR.EXE"
