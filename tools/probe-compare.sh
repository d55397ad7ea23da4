# Sourced by the probe's comparisons (tools/dosbox-probe.sh,
# tools/qemu-probe.sh): a foreign machine's log against the board's, line by
# line. The caller sets known_differences, rows of three: what the foreign
# machine logs, what the machine the board stands for gives, why; lines
# within a row are separated by '|'. Lines of the "machine" group (readings
# that belong to one machine) are kept out on both sides.

# The foreign log with every known difference rewritten, without machine lines.
comparable_foreign() {  # log
  local text i from to
  text=$(tr -d '\r' <"$1")
  for ((i = 0; i < ${#known_differences[@]}; i += 3)); do
    from=${known_differences[i]//|/$'\n'}
    to=${known_differences[i + 1]//|/$'\n'}
    text=${text//"$from"/"$to"}
  done
  grep -v '^machine ' <<<"$text"
}

comparable_board() { tr -d '\r' <"$1" | grep -v '^machine '; }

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
