#!/usr/bin/env bash
# The real-DOS start-up (global constructors), the PC boundary and the
# gateway under DOSBox (PCSMOKE.COM): every register loaded and stored by
# the interrupt stub, DS and ES as given, the caller's direction flag kept,
# INT 25h's flags word dropped (directly and through the gateway), the
# critical-error vector put back, critical errors (CRITERR.COM on A:)
# trapped with no trace in the next request, the extended form's DS/ES
# rules, far memory, the command tail and the environment (exact names, a
# value cut at 255 bytes).
suite_dos_programs="PCSMOKE CRITERR"
source "$(dirname "$0")/../tools/suite_env.sh" KOBAL_BUILD_DIR KOBAL_SOURCE_DIR KOBAL_BINARY
source "$KOBAL_SOURCE_DIR/tests/dos/dos_suite.sh"

long="$(printf 'x%.0s' $(seq 1 300))"
"$run_dosbox" "$drive_c" "CRITERR.COM A" "set KOBALTEST=hello world" "set KOBALLONG=$long" \
  "PCSMOKE.COM  ab /c > SMOKE.TXT"
same_file "PCSMOKE.COM" "$KOBAL_SOURCE_DIR/tests/dos/pcsmoke.expected" "$drive_c/SMOKE.TXT"
finish
