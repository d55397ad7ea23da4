#!/usr/bin/env bash
# Installs the Debian packages the build needs, when any is missing.
set -euo pipefail
packages=(g++ binutils cmake make pkg-config libgtest-dev libgmock-dev
          libunicorn-dev libcli11-dev nlohmann-json3-dev libssl-dev libncurses-dev tmux
          libpng-dev zlib1g-dev console-setup-linux libbenchmark-dev
          clang libclang-rt-14-dev dosbox
          qemu-system-x86 seabios  # the second PC the probe's boot floppy runs on (scripts/qemu-probe.sh)
          bochs bochs-sdl bochsbios vgabios  # the third, with the board's chipset family (scripts/bochs-probe.sh)
          mtools  # flashsim --make-floppy and --floppy: FAT floppy images, nothing mounted
          ccache    # cheaper rebuilds in every build folder (scripts/configure.sh)
          dpkg-dev  # cpack's Debian package works out its dependencies (dpkg-shlibdeps)
          "$@")  # callers may name extra packages
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  if [ "$(id -u)" -ne 0 ]; then sudo=sudo; else sudo=; fi
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi
