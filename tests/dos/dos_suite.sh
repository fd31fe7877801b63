# Shared by the DOSBox suites (tests/scripts/dos_*.sh), sourced: the DOS
# programs of the build, a drive C: folder to run them in, the native
# program on described machines, and comparisons that show what differs.
# A suite names further DOS programs it needs in suite_dos_programs.
set -euo pipefail

build="${KOBAL_BUILD_DIR:?}"
# 77: skipped (CTest's SKIP_RETURN_CODE for the suites), with the reason.
if grep -q '^KOBAL_DOS:BOOL=OFF$' "$build/CMakeCache.txt" 2>/dev/null; then
  echo "SKIP: this build leaves KOBAL.COM out (KOBAL_DOS=OFF)"
  exit 77
fi
command -v dosbox >/dev/null || { echo "SKIP: dosbox is not installed (apt-get install dosbox)"; exit 77; }

dos_programs="$build/dos"
run_dosbox="$KOBAL_SOURCE_DIR/tests/dos/run_dosbox.sh"
screen_dump_json="$build/tests/dos/screen_dump_json"
native="${KOBAL_BINARY:?}"
# The native program writes the DOS bytes, as KOBAL.COM does, for every
# comparison with it.
export KOBAL_CP437=1

# KOBAL_DOS_KEEP=1 keeps the work folder (the DOS files and native runs).
work="$(mktemp -d)"
if [ -n "${KOBAL_DOS_KEEP-}" ]; then
  echo "work folder: $work"
else
  trap 'rm -rf "$work"' EXIT
fi

# new_drive_c FOLDER: a folder for drive C: with the DOS programs in it.
new_drive_c() {
  mkdir -p "$1"
  for program in KOBAL SCRDUMP SETCUR ${suite_dos_programs-}; do
    cp "$dos_programs/$program.COM" "$1/"
  done
}
drive_c="$work/c"
new_drive_c "$drive_c"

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

# The machine DOSBox is, as far as KOBAL asks: DOS 5.0 (AX = 0005h), 26
# logical drives, C: current.
dosbox_machine='dos_version = "5.00"
logical_drives = 26
current_drive = "C"'

# compare_runs LABEL MACHINE_TOML START MOUNTS SETUP AFTER COMMANDS
#
# One DOSBox session in a fresh C: folder ($work/LABEL): the MOUNTS (-m
# arguments of run_dosbox.sh) and the SETUP commands (resident stand-ins),
# then each of the COMMANDS run as KOBAL.COM's command tail, redirected to a
# file and then on a cleared screen with the cursor put at START ("row
# column", or empty for where cls leaves it), then the AFTER commands. The
# last five arguments name arrays. Each run is compared with the native
# program on the described machine MACHINE_TOML: the bytes of the redirected
# output, and the screen against a [screen] of the size and start cursor
# that DOS showed. DOSBox emulates the adapter named by dosbox_type (its
# machine type) when that is set.
compare_runs() {
  local label="$1" machine="$2" start="$3"
  local -n mounts_="$4" setup_="$5" after_="$6" commands_="$7"
  local folder="$work/$label"
  new_drive_c "$folder"
  local runner_arguments=() dos=("${setup_[@]}") i
  [ -z "${dosbox_type-}" ] || runner_arguments+=(-M "$dosbox_type")
  for i in "${mounts_[@]}"; do runner_arguments+=(-m "$i"); done
  for i in "${!commands_[@]}"; do
    dos+=("KOBAL.COM ${commands_[$i]} > OUT$i.TXT" "cls")
    [ -z "$start" ] || dos+=("SETCUR.COM $start")
    dos+=("SCRDUMP.COM START$i.BIN" "KOBAL.COM ${commands_[$i]}" "SCRDUMP.COM SCREEN$i.BIN")
  done
  dos+=("${after_[@]}")
  "$run_dosbox" "${runner_arguments[@]}" "$folder" "${dos[@]}"

  local command first_dump
  for i in "${!commands_[@]}"; do
    command="${commands_[$i]}"
    # Unquoted on purpose: the words become the arguments, which the native
    # program joins again by single spaces; after "--", words that begin
    # with "--" are DOS's too.
    # shellcheck disable=SC2086
    KOBAL_MACHINE="$machine" "$native" -- $command > "$folder/native$i.txt" ||
      fail "$label, '$command': the native program ended with exit code $?"
    same_file "$label, redirected '$command'" "$folder/native$i.txt" "$folder/OUT$i.TXT"

    first_dump="$folder/START$i.BIN"
    if [ ! -e "$first_dump" ]; then
      fail "$label, '$command': the start screen was not read"
      continue
    fi
    {
      cat "$machine"
      echo "[screen]"
      echo "columns = $(dump_word "$first_dump" 0)"
      echo "rows = $(dump_word "$first_dump" 1)"
      echo "cursor = [$(dump_word "$first_dump" 2), $(dump_word "$first_dump" 3)]"
    } > "$folder/screen$i.toml"
    # shellcheck disable=SC2086
    KOBAL_MACHINE="$folder/screen$i.toml" KOBAL_SCREEN_DUMP="$folder/native$i.json" "$native" -- $command > /dev/null ||
      fail "$label, screen '$command': the native program ended with exit code $?"
    same_screen "$label, screen '$command'" "$folder/SCREEN$i.BIN" "$folder/native$i.json"
  done
}

# finish: the suite's exit code.
finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$failures comparison(s) failed" >&2
    exit 1
  fi
  echo "all comparisons passed"
}
