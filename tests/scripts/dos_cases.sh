#!/usr/bin/env bash
# The parser's and the formatter's table of cases, and a sweep of random
# numbers, printed by CASES.COM under DOSBox and by the same code natively:
# the 16-bit build (integer floating point, 32-bit arithmetic, its own
# runtime) must give the same lines, byte for byte.
suite_dos_programs="CASES"
source "$(dirname "$0")/../tools/suite_env.sh" KOBAL_BUILD_DIR KOBAL_SOURCE_DIR KOBAL_BINARY
source "$KOBAL_SOURCE_DIR/tests/dos/dos_suite.sh"

"$run_dosbox" "$drive_c" "CASES.COM > CASES.TXT"
"$build/tests/dos/case_table_native" > "$work/native.txt"
lines=$(grep -c '' "$work/native.txt")
((lines > 3000)) || fail "the native case table printed only $lines lines"
same_file "case table" "$work/native.txt" "$drive_c/CASES.TXT"
finish
