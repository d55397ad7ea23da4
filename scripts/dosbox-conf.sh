# SPDX-License-Identifier: GPL-2.0-or-later
# The DOSBox PC both DOSBox scripts run on, written once: a 386 with 16 MiB,
# drive C: a host folder, the commands run from C: and DOSBox left after
# them. Sourced by scripts/dosbox-check.sh and scripts/dosbox-probe.sh.

# dosbox_conf FILE MACHINE CYCLES FOLDER COMMAND...: MACHINE svga_s3 or
# hercules; CYCLES as DOSBox takes them ("max", "fixed 20000").
dosbox_conf() {
  local conf=$1 machine=$2 cycles=$3 folder=$4
  shift 4
  {
    cat <<CONF
[sdl]
output=surface
[dosbox]
machine=$machine
memsize=16
[cpu]
core=normal
cputype=386
cycles=$cycles
[autoexec]
mount c "$folder"
c:
CONF
    printf '%s\n' "$@" exit
  } >"$conf"
}
