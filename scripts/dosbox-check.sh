#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Runs the real FLASHLDR.EXE under DOSBox, a DOS and PC of its own with no board
# model behind it, on a virtual X display, types "ok" and Enter and then one key,
# and keeps a picture of each screen in build/dosbox/: the warning, the menu
# with the platform check's refusal (DOSBox has no 82371FB at device 7). It
# fails unless the program gets back to DOS and the batch file goes on after
# it. A check by eye that the executable needs nothing of the
# emulated runner's own; not part of the test suite. --mono runs it on a
# Hercules card, the monochrome profile.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/dosbox-conf.sh
out=build/dosbox

inside() {
  dosbox -conf "$out/dosbox.conf" >"$out/dosbox.log" 2>&1 &
  local dosbox=$! window=
  for _ in $(seq 50); do
    window=$(xdotool search --class dosbox 2>/dev/null | head -1) && [ -n "$window" ] && break
    sleep 0.2
  done
  [ -n "$window" ] || { echo "DOSBox did not open a window" >&2; return 1; }
  sleep 3
  import -window "$window" "$out/1-warning.png"
  xdotool windowfocus "$window"
  xdotool key --delay 200 o k Return
  sleep 3
  import -window "$window" "$out/2-refusal.png"
  xdotool key space
  for _ in $(seq 50); do
    kill -0 "$dosbox" 2>/dev/null || break
    sleep 0.2
  done
  if kill -0 "$dosbox" 2>/dev/null; then
    import -window "$window" "$out/3-stuck.png"
    kill "$dosbox"
    echo "the program did not return to DOS; see $out/3-stuck.png" >&2
    return 1
  fi
  [ -f "$out/c/RETURNED.TXT" ] || { echo "DOSBox ended without the program's return" >&2; return 1; }
  echo "FLASHLDR.EXE ran under DOSBox and returned to DOS; pictures in $out/"
}

if [ "${1:-}" = --inside ]; then inside; exit; fi
machine=svga_s3
[ "${1:-}" = --mono ] && machine=hercules

bash scripts/install-deps.sh dosbox xvfb xauth xdotool imagemagick
bash scripts/build.sh >/dev/null
rm -rf "$out" && mkdir -p "$out/c"
cp build/FLASHLDR.EXE "$out/c/"
# Fixed cycles, so that the pauses before each picture find the screen drawn.
dosbox_conf "$out/dosbox.conf" "$machine" "fixed 20000" "$PWD/$out/c" \
  FLASHLDR "echo returned > RETURNED.TXT"
SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" --inside
