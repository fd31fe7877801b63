#!/usr/bin/env bash
# KOBAL.COM with little memory (LOWMEM.COM leaves only so many paragraphs
# free): with 64 KB, and with 28 KB (its stack then below the top of its
# segment), the report is the same as with all of DOSBox's memory; with
# 20 KB, too little for its image, data and stack, it says so and does
# nothing else. (The file's size: tests/scripts/dos_image.sh.)
suite_dos_programs=LOWMEM
source "$(dirname "$0")/../tools/suite_env.sh" KOBAL_BUILD_DIR KOBAL_SOURCE_DIR KOBAL_BINARY
source "$KOBAL_SOURCE_DIR/tests/dos/dos_suite.sh"

"$run_dosbox" "$drive_c" "KOBAL.COM > ALL.TXT" \
  "LOWMEM.COM 1000 KOBAL.COM > K64.TXT" "LOWMEM.COM 700 KOBAL.COM > K28.TXT" \
  "LOWMEM.COM 500 KOBAL.COM > K20.TXT"

grep -q "^C: " "$drive_c/ALL.TXT" || fail "no report with all memory"
same_file "64 KB" "$drive_c/ALL.TXT" "$drive_c/K64.TXT"
same_file "28 KB" "$drive_c/ALL.TXT" "$drive_c/K28.TXT"
printf 'Not enough memory for this program.\r\n' > "$work/refused.txt"
same_file "20 KB" "$work/refused.txt" "$drive_c/K20.TXT"
finish
