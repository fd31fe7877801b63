# Shared by the DOSBox suites (tests/scripts/dos_*.sh), sourced: the DOS
# programs of the build, a drive C: folder to run them in, the native
# program on described machines, and comparisons that show what differs.
# A suite names further DOS programs it needs in suite_dos_programs.
set -euo pipefail

build="${KOBAL_BUILD_DIR:?}"
if grep -q '^KOBAL_DOS:BOOL=OFF$' "$build/CMakeCache.txt" 2>/dev/null; then
  echo "this build leaves KOBAL.COM out (KOBAL_DOS=OFF): nothing to run"
  exit 0
fi
command -v dosbox >/dev/null || { echo "dosbox is not installed" >&2; exit 1; }

dos_programs="$build/dos"
run_dosbox="$KOBAL_SOURCE_DIR/tests/dos/run_dosbox.sh"
screen_dump_json="$build/tests/dos/screen_dump_json"
native="${KOBAL_BINARY:?}"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
drive_c="$work/c"
mkdir "$drive_c"
for program in KOBAL SCRDUMP ${suite_dos_programs-}; do
  cp "$dos_programs/$program.COM" "$drive_c/"
done

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# same_file LABEL EXPECTED ACTUAL: byte for byte, the first differences shown.
same_file() {
  if [ ! -e "$3" ]; then
    fail "$1: $3 was not written"
  elif ! cmp -s "$2" "$3"; then
    fail "$1: $3 differs from $2"
    diff <(od -An -c -w16 -v "$2") <(od -An -c -w16 -v "$3") | head -20 >&2 || true
  fi
}

# dump_word FILE INDEX: word INDEX (from 0) of a SCRDUMP.COM file.
dump_word() {
  od -An -tu2 -j $((2 * $2)) -N2 "$1" | tr -d ' '
}

# same_screen LABEL DOS_DUMP NATIVE_JSON: the screen SCRDUMP.COM read after
# a DOS run against the native program's screen dump.
same_screen() {
  if [ ! -e "$2" ]; then
    fail "$1: $2 was not written"
    return
  fi
  "$screen_dump_json" "$2" > "$2.json"
  if ! cmp -s "$3" "$2.json"; then
    fail "$1: the DOS screen differs from the native screen dump"
    diff <(tr '{' '\n' < "$3" | sed 's/","/"\n"/g') <(tr '{' '\n' < "$2.json" | sed 's/","/"\n"/g') | head -20 >&2 || true
  fi
}

# finish: the suite's exit code.
finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$failures comparison(s) failed" >&2
    exit 1
  fi
  echo "all comparisons passed"
}
