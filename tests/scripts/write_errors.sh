#!/usr/bin/env bash
# A report that cannot be written is a failed run: redirected to a full
# device, with standard output closed, to a full file system, and a screen
# dump that cannot be written each give one line on standard error naming
# the cause and exit code 1. (A closed pipe stays quiet: terminal_bytes.)
set -u
source "$(dirname "$0")/../tools/suite_env.sh" KOBAL_BINARY
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unset KOBAL KOBAL_SCREEN_DUMP
export XDG_CONFIG_HOME="$work/config"
export KOBAL_MACHINE="$work/machine.toml"
cat >"$KOBAL_MACHINE" <<'TOML'
[drives.C]
sectors_per_cluster = 4
free_clusters = 100
bytes_per_sector = 512
total_clusters = 200
TOML
{ cat "$KOBAL_MACHINE"; printf '[screen]\ncolumns = 80\nrows = 25\n'; } >"$work/screen.toml"

# expect LABEL STATUS MESSAGE: the run's exit code and all of its standard
# error ($work/err).
expect() {
    [ "$2" = "${4:-1}" ] || fail "$1: exit code $2, not ${4:-1}"
    [ "$(cat "$work/err")" = "$3" ] || fail "$1: standard error '$(cat "$work/err")', not '$3'"
}

"$KOBAL_BINARY" >"$work/report" 2>"$work/err"
expect "a file" $? "" 0
"$KOBAL_BINARY" >/dev/full 2>"$work/err"
expect "/dev/full" $? "kobal: write error: No space left on device"
"$KOBAL_BINARY" >&- 2>"$work/err"
expect "standard output closed" $? "kobal: write error: Bad file descriptor"

for dump in "$work/missing/dump.json:No such file or directory" "/dev/full:No space left on device"; do
    KOBAL_MACHINE="$work/screen.toml" KOBAL_SCREEN_DUMP="${dump%:*}" "$KOBAL_BINARY" >/dev/null 2>"$work/err"
    expect "screen dump to ${dump%:*}" $? "kobal: cannot write the screen dump to ${dump%:*}: ${dump##*:}"
done

# A file system that is full: a small tmpfs in a mount namespace of our own,
# filled before the run.
if [ "$(id -u)" != 0 ] || ! unshare -m true 2>/dev/null; then
    ((failures > 0)) && exit 1
    echo "SKIP: a full file system needs root and unshare (the other checks ran)"
    exit 77
fi
mkdir "$work/full"
unshare -m bash -c '
    mount -t tmpfs -o size=64k kobal-full "$1" || exit 9
    head -c 1M /dev/zero >"$1/filler" 2>/dev/null
    "$2" >"$1/report" 2>"$3/err"
    echo $? >"$3/status"
    cp "$1/report" "$3/partial"' _ "$work/full" "$KOBAL_BINARY" "$work" ||
    fail "full file system: the tmpfs could not be mounted"
expect "full file system" "$(cat "$work/status" 2>/dev/null)" "kobal: write error: No space left on device"
# What did fit is the start of the report.
cmp -s -n "$(stat -c %s "$work/partial")" "$work/partial" "$work/report" ||
    fail "full file system: the file holds other bytes than the report's first"

[ "$failures" = 0 ] && echo "PASS: write_errors"
exit $((failures > 0))
