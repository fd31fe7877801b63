#!/usr/bin/env bash
# What reaches a terminal from a run (a pty that the test plays): no byte of
# the screen as a control byte, no colour with NO_COLOR, plain lines without
# a usable TERM; and a closed pipe ends the run quietly.
set -u
source "$(dirname "$0")/../tools/suite_env.sh" KOBAL_BINARY
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A closed pipe: the run ends with exit code 0 and says nothing.
for reader in "head -1" "true"; do
    KOBAL_MACHINE= "$KOBAL_BINARY" 2>"$work/pipe.err" | $reader >/dev/null
    status=${PIPESTATUS[0]}
    [ "$status" = 0 ] || fail "kobal | $reader: exit code $status"
    [ -s "$work/pipe.err" ] && fail "kobal | $reader wrote to standard error: $(cat "$work/pipe.err")"
done

if ! command -v python3 >/dev/null; then
    ((failures > 0)) && exit 1
    echo "SKIP: python3 not installed (only the closed-pipe checks ran)"
    exit 77
fi
tools="$(cd "$(dirname "$0")/../tools" && pwd)"
PYTHONPATH="$tools" python3 "$tools/terminal_bytes_check.py" "$KOBAL_BINARY" "$work" || failures=$((failures + 1))
[ "$failures" = 0 ] && echo "PASS: terminal_bytes"
exit $((failures > 0))
