#!/usr/bin/env bash
# The README's pictures of the terminal are what scripts/screenshots.sh
# draws from the program as it is now: a change to what the program shows
# on a terminal fails here until the pictures are drawn again.
set -u
source "$(dirname "$0")/../tools/suite_env.sh" KOBAL_BINARY KOBAL_SOURCE_DIR
for tool in tmux python3; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
KOBAL_BINARY="$KOBAL_BINARY" bash "$KOBAL_SOURCE_DIR/scripts/screenshots.sh" "$work" >/dev/null || exit 1
failures=0
for picture in "$work"/*.svg; do
    name=$(basename "$picture")
    if ! cmp -s "$picture" "$KOBAL_SOURCE_DIR/docs/$name"; then
        echo "FAIL: docs/$name is not what the program shows now (run scripts/screenshots.sh)"
        diff <(tr '>' '\n' <"$KOBAL_SOURCE_DIR/docs/$name") <(tr '>' '\n' <"$picture") | head -10
        failures=$((failures + 1))
    fi
done
[ "$(ls "$work"/*.svg | wc -l)" = 3 ] || { echo "FAIL: not three pictures drawn"; failures=$((failures + 1)); }
[ "$failures" = 0 ] && echo "PASS: docs_pictures"
exit $((failures > 0))
