#!/usr/bin/env bash
# KOBAL.COM under DOSBox when DOS cannot write the whole redirected report
# (FULLDISK.COM: a disk that is full after so many bytes): the file holds
# what fitted, the console says the report is incomplete, and the run ends
# with exit code 1; the same run with room for all of it ends with 0.
suite_dos_programs="FULLDISK"
source "$(dirname "$0")/../tools/suite_env.sh" KOBAL_BUILD_DIR KOBAL_SOURCE_DIR KOBAL_BINARY
source "$KOBAL_SOURCE_DIR/tests/dos/dos_suite.sh"

echo "$dosbox_machine" >"$work/dosbox.toml"
KOBAL_MACHINE="$work/dosbox.toml" "$native" /? >"$work/native.txt"
room=300
[ "$(stat -c %s "$work/native.txt")" -gt "$room" ] || fail "the help screen is too short for the test"
head -c "$room" "$work/native.txt" >"$work/fitted.txt"

# "md" writes nothing to standard output, so the full disk cannot stop it.
for case in "whole 60000" "full $room"; do
  set -- $case
  folder="$work/$1"
  new_drive_c "$folder"
  "$run_dosbox" "$folder" "FULLDISK.COM $2" "cls" "KOBAL.COM /? > OUT.TXT" \
    "if errorlevel 1 md LEVEL1" "if errorlevel 2 md LEVEL2" "SCRDUMP.COM SCREEN.BIN"
  [ -e "$folder/SCREEN.BIN" ] || { fail "$1: the screen was not read"; continue; }
  "$screen_dump_json" "$folder/SCREEN.BIN" >"$folder/screen.json"
done

same_file "room for all" "$work/native.txt" "$work/whole/OUT.TXT"
[ -e "$work/whole/LEVEL1" ] && fail "room for all: exit code not 0"
grep -q "Write error" "$work/whole/screen.json" && fail "room for all: a write error on the screen"

same_file "room for $room bytes" "$work/fitted.txt" "$work/full/OUT.TXT"
[ -e "$work/full/LEVEL1" ] && [ ! -e "$work/full/LEVEL2" ] || fail "room for $room bytes: exit code not 1"
grep -q "Write error: the report is incomplete" "$work/full/screen.json" ||
  fail "room for $room bytes: no word of it on the screen"

finish
