#!/usr/bin/env bash
# The cursor question on a pty that the test plays as the terminal: a
# terminal that never answers, keys typed ahead, during and after the
# question, pastes, late answers, standard output on another terminal, a
# kernel that refuses to give keys back, and signals while the run waits.
set -u
source "$(dirname "$0")/../tools/suite_env.sh" KOBAL_BINARY KOBAL_TEST_BINARY
command -v python3 >/dev/null || { echo "SKIP: python3 not installed"; exit 77; }
# Some runs are made as another user, who may not enter the clone's folders
# (one made by mktemp -d is its owner's alone): the programs are copied to a
# folder that user can reach, and the runs' files made in another.
work=$(mktemp -d /tmp/kobal-cursor.XXXXXX)
programs=$(mktemp -d /tmp/kobal-cursor-programs.XXXXXX)
trap 'rm -rf "$work" "$programs"' EXIT
chmod 755 "$programs"
cp "$KOBAL_BINARY" "$programs/kobal"
cp "$KOBAL_TEST_BINARY" "$programs/kobal_testing"
tools="$(cd "$(dirname "$0")/../tools" && pwd)"
PYTHONPATH="$tools" python3 "$tools/cursor_question_check.py" "$programs/kobal" \
    "$programs/kobal_testing" "$work"
status=$?
[ "$status" = 0 ] && echo "PASS: terminal_cursor_question"
exit "$status"
