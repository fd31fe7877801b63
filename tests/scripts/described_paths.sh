#!/usr/bin/env bash
# Described live drives whose path cannot be read: one line on standard
# error for each, naming the key, the path and the reason, and the run goes
# on with the drive not ready (exit code 0); a relative path is a bad
# description (exit code 2). (A dead mount: drive_listing.sh, as root.)
set -u
source "$(dirname "$0")/../tools/suite_env.sh" KOBAL_BINARY
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unset KOBAL KOBAL_MACHINE
export XDG_CONFIG_HOME="$work/config" LC_ALL=C
mkdir "$work/ok"
touch "$work/file"

# Each line: the letter, its path, and what standard error says of it
# (empty: nothing).
table=$(cat <<TABLE
A|/nonexistent|No such file or directory
C|/|
D|$work/file/x|Not a directory
F|$work/ok|
G|$work/gone/deeper|No such file or directory
H|$work/file|
TABLE
)
# The machine of a table, and what standard error should say of it.
machine_of() {
    echo "logical_drives = 8"
    while IFS='|' read -r letter path _; do printf '[drives.%s]\npath = "%s"\n' "$letter" "$path"; done <<<"$1"
}
told_of() {
    while IFS='|' read -r letter path reason; do
        [ -n "$reason" ] && echo "kobal: $2: drives.$letter.path: $path: $reason"
    done <<<"$1"
}
machine_of "$table" >"$work/machine.toml"
KOBAL_MACHINE="$work/machine.toml" "$KOBAL_BINARY" >"$work/out" 2>"$work/err"
status=$?
[ "$status" = 0 ] || fail "exit code $status"
[ "$(cat "$work/err")" = "$(told_of "$table" "$work/machine.toml")" ] ||
    fail "standard error says: $(cat "$work/err")"
# The drives that cannot be read are not ready: A: a not-ready line, the
# others no row; the readable ones are reported.
grep -q '^A: .*Drive Not Ready' "$work/out" || fail "A: is not a not-ready floppy drive"
for letter in D G; do
    grep -q "^$letter:" "$work/out" && fail "$letter: has a row: $(grep "^$letter:" "$work/out")"
done
for letter in C F H; do
    grep -q "^$letter: *[0-9]" "$work/out" || fail "$letter: has no row"
done

# Relative paths are no description: the run stops before anything is
# written.
for path in data ./data ../data "~/data" "C:\\\\DATA"; do
    printf '[drives.D]\npath = "%s"\n' "$path" >"$work/relative.toml"
    KOBAL_MACHINE="$work/relative.toml" "$KOBAL_BINARY" >"$work/out" 2>"$work/err"
    status=$?
    [ "$status" = 2 ] || fail "relative path '$path': exit code $status"
    [ -s "$work/out" ] && fail "relative path '$path': the report was written"
    [ "$(cat "$work/err")" = "kobal: $work/relative.toml:2: drives.D.path: must be an absolute path (start with /)" ] ||
        fail "relative path '$path': standard error says: $(cat "$work/err")"
done

[ "$failures" = 0 ] && echo "PASS: described_paths"
exit $((failures > 0))
