#!/usr/bin/env bash
# The cursor question on a pty that the test plays as the terminal: a
# terminal that never answers, keys typed ahead, during and after the
# question, a paste, a late answer, standard output on another terminal, a
# kernel that refuses to give keys back, and signals while the run waits.
set -u
source "$(dirname "$0")/../tools/suite_env.sh" KOBAL_BINARY KOBAL_TEST_BINARY
command -v python3 >/dev/null || { echo "SKIP: python3 not installed"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tools="$(cd "$(dirname "$0")/../tools" && pwd)"
PYTHONPATH="$tools" python3 "$tools/cursor_question_check.py" "$KOBAL_BINARY" "$KOBAL_TEST_BINARY" "$work"
status=$?
[ "$status" = 0 ] && echo "PASS: terminal_cursor_question"
exit "$status"
