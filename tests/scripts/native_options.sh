#!/usr/bin/env bash
# The native program's own options: a lone --help or --version is answered
# on standard output in UTF-8 before any DOS machine is set up; every other
# command line, these words inside a longer one included, is read by DOS
# exactly as the same text given through the variable KOBAL.
set -u
source "$(dirname "$0")/../tools/suite_env.sh" KOBAL_BINARY KOBAL_SOURCE_DIR
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unset KOBAL
export XDG_CONFIG_HOME="$work/config"
machine="$KOBAL_SOURCE_DIR/examples/dos622.toml"
printf '[drives.C]\nfigures = 4\n' >"$work/bad.toml"

# Answered even when the described machine cannot be read: the option comes
# before the machine.
for option in --help --version; do
    KOBAL_MACHINE="$work/bad.toml" "$KOBAL_BINARY" "$option" >"$work/out" 2>"$work/err"
    status=$?
    [ "$status" = 0 ] || fail "$option: exit code $status"
    [ -s "$work/err" ] && fail "$option wrote to standard error: $(cat "$work/err")"
    iconv -f UTF-8 -t UTF-8 "$work/out" >/dev/null 2>&1 || fail "$option: not UTF-8"
    cp "$work/out" "$work/$option"
done

head -1 "$work/--help" | grep -qx 'Usage: kobal \[/K\] \[DRIVES\]' ||
    fail "--help: first line is '$(head -1 "$work/--help")'"
for word in '/?' '/K' 'c-f' 'KOBAL ' 'KOBAL_MACHINE' 'NO_COLOR' '~/.config/kobal/machine.toml' \
    'man kobal' '--version'; do
    grep -qF -- "$word" "$work/--help" || fail "--help does not mention $word"
done
long=$(awk 'length > 79' "$work/--help")
[ -z "$long" ] || fail "--help: lines over 79 columns: $long"

# The version is the one the program's own banner shows.
banner_version=$(KOBAL_MACHINE="$machine" "$KOBAL_BINARY" /? | grep -ao 'KOBAL [0-9][^ ]*' | head -1)
[ "$(head -1 "$work/--version")" = "kobal ${banner_version#KOBAL }" ] ||
    fail "--version: '$(head -1 "$work/--version")', the banner says '$banner_version'"
# Then GNU's lines: the copyright, the licence, the warranty, one line each.
sed -n 2p "$work/--version" | grep -q '^Copyright (C) [0-9]\{4\} ' || fail "--version: line 2 is not the copyright"
sed -n 3p "$work/--version" | grep -q '^License MIT' || fail "--version: line 3 is not the licence"
sed -n 4p "$work/--version" | grep -q 'NO WARRANTY' || fail "--version: line 4 is not the warranty"
[ "$(wc -l <"$work/--version")" = 4 ] || fail "--version: not four lines"

# A failed write is not a success.
for option in --help --version; do
    "$KOBAL_BINARY" "$option" >/dev/full 2>"$work/err"
    status=$?
    [ "$status" = 1 ] || fail "$option >/dev/full: exit code $status"
    grep -qx 'kobal: write error: No space left on device' "$work/err" ||
        fail "$option >/dev/full: standard error says '$(cat "$work/err")'"
done

# Command lines for DOS: each line of the table is the arguments, split at
# spaces; the run must equal the one with that text in KOBAL.
while read -r line; do
    read -ra arguments <<<"$line"
    KOBAL_MACHINE="$machine" "$KOBAL_BINARY" "${arguments[@]}" >"$work/args.out" 2>&1
    status=$?
    KOBAL_MACHINE="$machine" KOBAL="$line" "$KOBAL_BINARY" >"$work/variable.out" 2>&1
    [ "$status" = 0 ] || fail "'$line': exit code $status"
    cmp -s "$work/args.out" "$work/variable.out" || fail "'$line': not read as the DOS command"
    grep -q Usage "$work/args.out" && fail "'$line': answered with the usage"
done <<'TABLE'
--HELP
--Help
--VERSION
-help
--help=
--help c
c --help
--version --help
--help --help
/? --help
--help /k
TABLE
# An empty second argument still makes two arguments: the tail "--help ".
KOBAL_MACHINE="$machine" "$KOBAL_BINARY" --help "" >"$work/args.out"
KOBAL_MACHINE="$machine" KOBAL="--help " "$KOBAL_BINARY" >"$work/variable.out"
cmp -s "$work/args.out" "$work/variable.out" || fail "'--help \"\"': not read as the DOS command"
grep -aq 'Invalid Format:--HELP' "$work/args.out" || fail "'--help \"\"': no notice for --HELP"

[ "$failures" = 0 ] && echo "PASS: native_options"
exit $((failures > 0))
