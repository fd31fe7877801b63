#!/usr/bin/env bash
# KOBAL.COM under DOSBox against the native program on a described machine
# that answers as DOSBox does: the help screen for several spellings of the
# command, redirected (byte for byte) and on the screen (cell for cell, the
# cursor included), and the command taken from the variable KOBAL.
source "$KOBAL_SOURCE_DIR/tests/dos/dos_suite.sh"

commands=("/?" "/K /?" "/:?" "c /?" "/k/?" "a-c /?")

# DOSBox: DOS 5.0, 26 logical drives, C: current.
cat > "$work/dosbox.toml" <<'TOML'
dos_version = "5.00"
logical_drives = 26
current_drive = "C"
TOML

dos=()
for i in "${!commands[@]}"; do
  dos+=("KOBAL.COM ${commands[$i]} > OUT$i.TXT"
        "cls" "SCRDUMP.COM START$i.BIN" "KOBAL.COM ${commands[$i]}" "SCRDUMP.COM SCREEN$i.BIN")
done
# (DOSBox's SET takes a "/?" in its line as a request for its own help.)
dos+=("set KOBAL=/k /:?" "KOBAL.COM > VAR.TXT" "set KOBAL=")
"$run_dosbox" "$drive_c" "${dos[@]}"

for i in "${!commands[@]}"; do
  command="${commands[$i]}"
  # Unquoted on purpose: the words become the arguments, joined again by spaces.
  # shellcheck disable=SC2086
  KOBAL_MACHINE="$work/dosbox.toml" "$native" $command > "$work/native$i.txt"
  same_file "redirected '$command'" "$work/native$i.txt" "$drive_c/OUT$i.TXT"

  start="$drive_c/START$i.BIN"
  if [ ! -e "$start" ]; then
    fail "'$command': no start screen read"
    continue
  fi
  {
    cat "$work/dosbox.toml"
    echo "[screen]"
    echo "columns = $(dump_word "$start" 0)"
    echo "rows = $(dump_word "$start" 1)"
    echo "cursor = [$(dump_word "$start" 2), $(dump_word "$start" 3)]"
  } > "$work/screen$i.toml"
  # shellcheck disable=SC2086
  KOBAL_MACHINE="$work/screen$i.toml" KOBAL_SCREEN_DUMP="$work/native$i.json" "$native" $command > /dev/null
  same_screen "screen '$command'" "$drive_c/SCREEN$i.BIN" "$work/native$i.json"
done

KOBAL="/k /:?" KOBAL_MACHINE="$work/dosbox.toml" "$native" > "$work/native-variable.txt"
same_file "redirected, command from KOBAL" "$work/native-variable.txt" "$drive_c/VAR.TXT"

finish
