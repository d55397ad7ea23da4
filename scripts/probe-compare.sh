# SPDX-License-Identifier: GPL-2.0-or-later
# Sourced by the probe's comparisons (scripts/dosbox-probe.sh,
# scripts/qemu-probe.sh, scripts/bochs-probe.sh): a foreign machine's log
# against the board's, line by
# line. The caller sets known_differences, rows of three: what the foreign
# machine logs, what the machine the board stands for gives, why; lines
# within a row are separated by '|'. Lines of the "machine" group (readings
# that belong to one machine) are kept out on both sides.

# "chipset" lines only where the caller sets chipset_compared=yes (a PC with
# the 82371FB), "typed" lines only where it sets typed_compared=yes (a PC
# whose keyboard the caller types on).
kept_out() {
  local groups=machine
  [ "${chipset_compared:-no}" = yes ] || groups+='|chipset'
  [ "${typed_compared:-no}" = yes ] || groups+='|typed'
  grep -v -E "^($groups) "
}

# The keys of probe/typed-keys.txt: the first column (QEMU's names), or the
# rest of each line as one keystroke script (the board's).
typed_keys_qemu() { grep -v '^#' probe/typed-keys.txt | awk '{ print $1 }'; }
typed_keys_board() { grep -v '^#' probe/typed-keys.txt | awk '{ $1 = ""; printf "%s ", $0 }'; }

# The foreign log with every known difference rewritten, without the lines kept out.
comparable_foreign() {  # log
  local text i from to
  text=$(tr -d '\r' <"$1")
  for ((i = 0; i < ${#known_differences[@]}; i += 3)); do
    from=${known_differences[i]//|/$'\n'}
    to=${known_differences[i + 1]//|/$'\n'}
    text=${text//"$from"/"$to"}
  done
  kept_out <<<"$text"
}

comparable_board() { tr -d '\r' <"$1" | kept_out; }

# The machine probe on the board, natively or as PROBEPC.EXE on the emulated
# 386, over an empty disk folder, typed the keys of probe/typed-keys.txt: its
# log, and how the run ended as the last line ("end reset" when it ended in
# the reset, as it should).
run_machine_probe_on_board() {  # native|emulated log work-folder
  local how=$1 log=$2 disk=$3/disk-board end keys
  keys=$(typed_keys_board)
  rm -rf "$disk" && mkdir -p "$disk"
  if [ "$how" = native ]; then
    end=reset
    build/probe-native --disk "$disk" --machine --keys "$keys" || end="other than a reset (probe-native status $?)"
  else
    build/flashsim --exe build/PROBEPC.EXE --disk "$disk" --keys "$keys" --report "$3/report.json" >/dev/null || true
    end=$(sed -n 's/.*"end": *"\([^"]*\)".*/\1/p' "$3/report.json")
  fi
  [ -f "$disk/PROBE.LOG" ] || { echo "the machine probe left no log on the board ($how)" >&2; return 1; }
  tr -d '\r' <"$disk/PROBE.LOG" >"$log"
  echo "end $end" >>"$log"
}

# Any other difference fails; the diff is kept beside the board's log.
compare() {  # label foreign-log board-log
  if diff -u --label "$1 ($2)" --label "$3" <(comparable_foreign "$2") <(comparable_board "$3") >"$3.diff"; then
    rm -f "$3.diff"
    echo "agree: $2 and $3"
  else
    cat "$3.diff" >&2
    echo "DIFFER: $2 and $3 (diff in $3.diff)" >&2
    return 1
  fi
}

# The machine probe's whole comparison, as scripts/qemu-probe.sh and
# scripts/bochs-probe.sh run it: the build, the foreign PC's boot of the probe
# floppy (the function named, given the log to write), the board's two runs
# and both comparisons. Ends with status 0 only when both agree.
compare_machine_probe() {  # label foreign-run-function foreign-log-name work-folder
  local label=$1 run_foreign=$2 out=$4 status=0
  local foreign=$out/$3
  bash scripts/install-deps.sh
  bash scripts/build.sh >/dev/null
  rm -rf "$out" && mkdir -p "$out"
  "$run_foreign" "$foreign"
  run_machine_probe_on_board native "$out/board-native.log" "$out"
  run_machine_probe_on_board emulated "$out/board-emulated.log" "$out"
  compare "$label" "$foreign" "$out/board-native.log" || status=1
  compare "$label" "$foreign" "$out/board-emulated.log" || status=1
  return $status
}
