#!/usr/bin/env bash
# The report of KOBAL.COM under DOSBox against the native program on
# described machines that answer as DOSBox and the resident stand-ins do:
# DOSBox's own drives (mounted folders with -freesize and -label, and Z:),
# the default report and drive arguments (letters, runs, ranges, bad
# ranges) in both size modes; the compression-driver stand-in (versions 310
# and 400, DOS 5.0 and 3.31, compressed and ordinary drives, the group and
# grand totals); the critical-error stand-in on A: (the not-ready notice,
# no prompt, INT 24h put back after every request); a PC with one floppy
# drive (the phantom-floppy stand-in: B: the second letter of A:, and the
# reverse; the phantom letter is asked for nothing but the drive map, and
# before DOS 3.20 it is asked as any drive). Each run redirected (byte for
# byte) and on the screen (cell for cell).
suite_dos_programs="CMPDRV CRITERR PHANTOM STKUSE"
source "$(dirname "$0")/../tools/suite_env.sh" KOBAL_BUILD_DIR KOBAL_SOURCE_DIR KOBAL_BINARY
source "$KOBAL_SOURCE_DIR/tests/dos/dos_suite.sh"

mkdir -p "$work/d" "$work/e"
mounts=("mount d \"$work/d\" -freesize 100 -label DATA" "mount e \"$work/e\" -freesize 1")

# What DOSBox answers for those drives: free space (sectors per cluster, free
# clusters, bytes per sector, total clusters) and the label entry, whose
# attribute is 08h, not 28h.
drives() {
  local letter spc free bps total name
  while read -r letter spc free bps total name; do
    cat <<TOML
[drives.$letter]
sectors_per_cluster = $spc
free_clusters = $free
bytes_per_sector = $bps
total_clusters = $total
${2:+$( [[ " $2 " == *" $letter "* ]] && echo "stacked = true")}
[drives.$letter.label]
name = "$name"
attribute = 0x08
TOML
  done <<'DRIVES'
C 127 4031 512 16383 C_DRIVE
D 127 1612 512 16513 DATA
E 127 16 512 16513 E_DRIVE
Z 127 0 512 16513 DOSBOX
DRIVES
  [ -z "${1-}" ] || printf '[stacker]\nversion = %s\n' "$1"
}

none=()
# STKUSE.COM measures the deepest stack of every run in a session.
meter=("STKUSE.COM")
stack_report=("STKUSE.COM /R > STACK.TXT")
reserve=$((0x$(nm "$dos_programs/KOBAL.elf" | sed -n 's/^0*\([0-9a-f]*\) A __stack_reserve$/\1/p')))
check_stack() {
  local depth
  depth="$(sed -n 's/^stack=\([0-9A-F]*\)\r$/\1/p' "$work/$1/STACK.TXT" 2>/dev/null || true)"
  if [ -z "$depth" ] || [ "$depth" = 0000 ]; then
    fail "$1: the stack depth was not measured"
  elif [ $((0x$depth)) -gt $((reserve / 2)) ]; then
    fail "$1: the stack went $((0x$depth)) bytes deep, more than half the $reserve bytes reserved"
  fi
}

# DOSBox's own drives.
{ echo "$dosbox_machine"; drives; } > "$work/plain.toml"
plain=("" "/K" "c" "cde" "c-e" "e-c" "c-c" "c-" "-c" "y-" "a-z" "c-e-g" "ce-" "1-" "c-9" "-" "--"
       "c3d/x" "e c-d c" "c c-e" "123" "cz /k" "/k c d:" "zyx")
compare_runs plain "$work/plain.toml" "" mounts meter stack_report plain
check_stack plain
bottom=("" "c-")
compare_runs plain-bottom "$work/plain.toml" "25 1" mounts none none bottom

# The compression driver, version 3.10, serving D:.
{ echo "$dosbox_machine"; drives 310 D; } > "$work/stacker310.toml"
setup=("CMPDRV.COM 310 D")
stacked=("" "/K" "d c" "/?" "e" "d")
compare_runs stacker310 "$work/stacker310.toml" "" mounts setup none stacked

# Version 4.00 on DOS 3.31, where the drive test is IOCTL 440Eh; D: and E:
# compressed, C: and Z: not.
{ echo "$dosbox_machine" | sed 's/^dos_version = .*/dos_version = "3.31"/'; drives 400 "D E"; } \
  > "$work/stacker400.toml"
setup=("ver set 3 31" "CMPDRV.COM 400 DE")
stacked=("" "/k" "c-e" "/?")
compare_runs stacker400 "$work/stacker400.toml" "" mounts setup none stacked

# A: not ready: every disk request for it raises a critical error, which
# the gateway's handler must take (CRITERR.COM counts a return to itself,
# what DOS's prompting handler would do) and remove again.
{ echo "$dosbox_machine"; drives; printf '[drives.A]\ncritical_error = 2\n'; } > "$work/critical.toml"
setup=("STKUSE.COM" "CRITERR.COM A")
after=("CRITERR.COM /R > COUNTS.TXT" "STKUSE.COM /R > STACK.TXT")
critical=("" "a" "a c" "/k a-c")
compare_runs critical "$work/critical.toml" "" mounts setup after critical
# Two runs of each command, each asks A: once.
expected="raised=0008 returned=0000 restored=0008"
counts="$(tr -d '\r\n' < "$work/critical/COUNTS.TXT" 2>/dev/null || true)"
[ "$counts" = "$expected" ] || fail "critical errors: '$counts', expected '$expected'"
check_stack critical

# A PC with one floppy drive, empty: the letter in use is not ready, and a
# request on the other letter would stop for a disk swap, which PHANTOM.COM
# counts. Two runs of each command; the map is asked once for each floppy
# letter in the list.
one_floppy() {
  local label="$1" phantom="$2" in_use="$3" expected="$4" counts
  shift 4
  local -a commands=("$@")
  { echo "$dosbox_machine"; drives
    printf '[drives.%s]\ncritical_error = 2\n[drives.%s]\nphantom_of = "%s"\n' "$in_use" "$phantom" "$in_use"
  } > "$work/$label.toml"
  local -a setup=("CRITERR.COM $in_use" "PHANTOM.COM $phantom")
  local -a after=("PHANTOM.COM /R > COUNTS.TXT")
  compare_runs "$label" "$work/$label.toml" "" mounts setup after commands
  counts="$(tr -d '\r\n' < "$work/$label/COUNTS.TXT" 2>/dev/null || true)"
  [ "$counts" = "$expected" ] || fail "$label: '$counts', expected '$expected'"
}
one_floppy phantom-b B A "maps=000C swaps=0000" "" "b" "a c" "/k a-c"
one_floppy phantom-a A B "maps=0008 swaps=0000" "" "a" "b c"

# Before DOS 3.20 there is no map: the phantom letter is asked as any drive
# (on a real PC DOS would stop there; the stand-in counts it and lets DOSBox
# answer, so only the counts are compared).
before_map="$work/before-map"
new_drive_c "$before_map"
"$run_dosbox" "$before_map" "ver set 3 10" "CRITERR.COM A" "PHANTOM.COM B" \
  "KOBAL.COM > OUT0.TXT" "KOBAL.COM a c > OUT1.TXT" "KOBAL.COM b > OUT2.TXT" \
  "PHANTOM.COM /R > COUNTS.TXT"
counts="$(tr -d '\r\n' < "$before_map/COUNTS.TXT" 2>/dev/null || true)"
[ "$counts" = "maps=0004 swaps=0002" ] || fail "before DOS 3.20: '$counts', expected 'maps=0004 swaps=0002'"

finish
