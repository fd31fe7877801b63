#!/usr/bin/env bash
# KOBAL.COM's image without running it: at most 16,384 bytes, and no x87
# instruction in its code (an escape opcode D8h-DFh or FWAIT 9Bh after any
# prefixes), so that it runs on a 386 or 486SX without a coprocessor.
set -euo pipefail
source "$(dirname "$0")/../tools/suite_env.sh" KOBAL_BUILD_DIR
build=$KOBAL_BUILD_DIR
if grep -q '^KOBAL_DOS:BOOL=OFF$' "$build/CMakeCache.txt" 2>/dev/null; then
  echo "SKIP: this build leaves KOBAL.COM out (KOBAL_DOS=OFF)"
  exit 77
fi
command -v objdump >/dev/null || { echo "SKIP: objdump is not installed (apt-get install binutils)"; exit 77; }

com="$build/dos/KOBAL.COM"
elf="$build/dos/KOBAL.elf"
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

size="$(stat -c %s "$com")"
[ "$size" -le 16384 ] || fail "KOBAL.COM is $size bytes, more than 16,384"

# The code sections of the linked program, decoded as real-mode code: each
# instruction's first byte after its prefixes.
listing="$(objdump -d -m i8086 "$elf")"
[ "$(grep -c $'^ *[0-9a-f]*:\t' <<< "$listing")" -gt 1000 ] || fail "objdump decoded no code from $elf"
x87="$(awk -F'\t' 'NF >= 3 {
    n = split($2, bytes, " ")
    i = 1
    while (i <= n && bytes[i] ~ /^(26|2e|36|3e|64|65|66|67|f0|f2|f3)$/) i++
    if (bytes[i] ~ /^(d[89a-f]|9b)$/) print
  }' <<< "$listing")"
[ -z "$x87" ] || fail "x87 instructions in KOBAL.COM:"$'\n'"$(head -20 <<< "$x87")"

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "KOBAL.COM: $size bytes, no x87 instruction"
