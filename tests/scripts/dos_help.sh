#!/usr/bin/env bash
# KOBAL.COM under DOSBox against the native program on a described machine
# that answers as DOSBox does: the help screen for several spellings of the
# command, redirected (byte for byte) and on the screen (cell for cell, the
# cursor included; also on the older adapters), and the command taken from
# the variable KOBAL.
source "$(dirname "$0")/../tools/suite_env.sh" KOBAL_BUILD_DIR KOBAL_SOURCE_DIR KOBAL_BINARY
source "$KOBAL_SOURCE_DIR/tests/dos/dos_suite.sh"

echo "$dosbox_machine" > "$work/dosbox.toml"
none=()
commands=("/?" "/K /?" "/:?" "c /?" "/k/?" "a-c /?")
compare_runs help "$work/dosbox.toml" "" none none none commands
bottom=("/?")
compare_runs help-bottom "$work/dosbox.toml" "25 1" none none none bottom
# The same cells on a CGA (which gets the border call) and on a monochrome
# MDA-class adapter (mode 7, video memory at B000h).
for dosbox_type in cga hercules; do
  compare_runs "help-$dosbox_type" "$work/dosbox.toml" "" none none none bottom
done
unset dosbox_type

# DOSBox's SET takes a "/?" in its line as a request for its own help.
"$run_dosbox" "$drive_c" "set KOBAL=/k /:?" "KOBAL.COM > VAR.TXT" "set KOBAL="
KOBAL="/k /:?" KOBAL_MACHINE="$work/dosbox.toml" "$native" > "$work/native-variable.txt"
same_file "redirected, command from KOBAL" "$work/native-variable.txt" "$drive_c/VAR.TXT"

finish
