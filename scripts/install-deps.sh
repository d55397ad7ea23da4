#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Installs the Debian packages the project needs, when any is missing: with
# --build only what building and the demo need (scripts/build.sh,
# scripts/demo.sh), else that and what the tests and CI add. Further
# arguments name extra packages (a script's own tools).
#   bash scripts/install-deps.sh [--build] [package...]
set -euo pipefail
build=(g++ binutils cmake make pkg-config  # the host build, and the real-mode build (g++ -m16, GNU as and ld)
       libgtest-dev libgmock-dev libbenchmark-dev  # the tests' and the bench's frameworks, found when configuring
       libunicorn-dev  # the emulated 386 that runs the real executable
       libcli11-dev nlohmann-json3-dev libssl-dev libncurses-dev libpng-dev zlib1g-dev  # flashsim's libraries
       mtools     # flashsim --make-floppy, --check-floppy and --floppy: FAT floppy images, nothing mounted
       dosfstools  # fsck.fat -n: whether a floppy image is sound before flashsim takes it
       ccache     # cheaper rebuilds in every build folder (scripts/configure.sh)
       help2man)  # flashsim's manual page, made from its --help
tests=(tmux  # the test that drives an interactive run through a terminal
       console-setup-linux  # the console font --screenshot draws in, for the picture tests
       clang libclang-rt-14-dev  # the sanitizer build and the fuzzers
       dosbox  # the DOS the probe is compared on (scripts/dosbox-probe.sh)
       qemu-system-x86 seabios  # the second PC the probe's boot floppy runs on (scripts/qemu-probe.sh)
       bochs bochs-sdl bochsbios vgabios  # the third, with the board's chipset family (scripts/bochs-probe.sh)
       dpkg-dev file  # cpack's Debian package: its library dependencies (dpkg-shlibdeps), its file types
       lintian man-db  # the package checked as Debian checks one, and its manual page read
       reuse)  # every file's licence and copyright checked (reuse lint)
packages=("${build[@]}")
if [ "${1:-}" = --build ]; then
  shift
else
  packages+=("${tests[@]}")
fi
packages+=("$@")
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
