#!/usr/bin/env bash
# The native program's own options: every argument that begins with "--"
# up to a lone "--" is one; --help and --version are answered on standard
# output in UTF-8 before any DOS machine is set up, an unknown option is an
# error in GNU's words; every other argument is read by DOS exactly as the
# same text given through the variable KOBAL.
set -u
source "$(dirname "$0")/../tools/suite_env.sh" KOBAL_BINARY KOBAL_SOURCE_DIR
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unset KOBAL KOBAL_CP437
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

head -1 "$work/--help" | grep -qx 'Usage: kobal \[--cp437\] \[/K\] \[DRIVES\]' ||
    fail "--help: first line is '$(head -1 "$work/--help")'"
for word in '/?' '/K' 'c-f' 'KOBAL ' 'KOBAL_MACHINE' 'NO_COLOR' '~/.config/kobal/machine.toml' \
    'man kobal' '--version' '--drives' '--cp437' 'KOBAL_CP437' 'LC_ALL' ' -- '; do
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

# --help wins over every other argument, --version over all but it.
while read -r answer line; do
    read -ra arguments <<<"$line"
    KOBAL_MACHINE="$machine" "$KOBAL_BINARY" "${arguments[@]}" >"$work/out" 2>"$work/err"
    status=$?
    [ "$status" = 0 ] || fail "'$line': exit code $status"
    cmp -s "$work/out" "$work/$answer" || fail "'$line': not answered with $answer"
    [ -s "$work/err" ] && fail "'$line' wrote to standard error: $(cat "$work/err")"
done <<'TABLE'
--help --help c
--help c --help
--help --version --help
--help --foo --help
--help --drives --help --cp437
--version --version c /k
--version --drives --version
--version --cp437 --version
TABLE

# Wrong options: two lines on standard error in GNU's words, nothing on
# standard output, exit code 2, also where the machine cannot be read.
while IFS='|' read -r line message; do
    read -ra arguments <<<"$line"
    KOBAL_MACHINE="$work/bad.toml" "$KOBAL_BINARY" "${arguments[@]}" >"$work/out" 2>"$work/err"
    status=$?
    [ "$status" = 2 ] || fail "'$line': exit code $status"
    [ -s "$work/out" ] && fail "'$line' wrote to standard output: $(head -c 200 "$work/out")"
    printf 'kobal: %s\nTry '\''kobal --help'\'' for more information.\n' "$message" |
        cmp -s - "$work/err" || fail "'$line': standard error says '$(cat "$work/err")'"
done <<'TABLE'
--foo|unrecognized option '--foo'
--HELP|unrecognized option '--HELP'
--Help|unrecognized option '--Help'
--VERSION|unrecognized option '--VERSION'
--hel|unrecognized option '--hel'
c --x|unrecognized option '--x'
--cp437 --y --z|unrecognized option '--y'
--help=|option '--help' doesn't allow an argument
--drives=x|option '--drives' doesn't allow an argument
--drives c|--drives lists every drive and takes no DOS arguments
TABLE

# Command lines for DOS: each line of the table is the arguments, split at
# spaces, then the text given to KOBAL; the run must equal the one with
# that text in KOBAL (a lone "--" ends the options and is dropped).
while IFS='|' read -r line text; do
    read -ra arguments <<<"$line"
    KOBAL_MACHINE="$machine" "$KOBAL_BINARY" "${arguments[@]}" >"$work/args.out" 2>&1
    status=$?
    KOBAL_MACHINE="$machine" KOBAL="$text" "$KOBAL_BINARY" >"$work/variable.out" 2>&1
    [ "$status" = 0 ] || fail "'$line': exit code $status"
    cmp -s "$work/args.out" "$work/variable.out" || fail "'$line': not read as the DOS command '$text'"
    grep -q Usage "$work/args.out" && fail "'$line': answered with the usage"
done <<'TABLE'
-h|-h
-help|-help
-d c-|-d c-
--|
-- --help|--help
-- --HELP c|--HELP c
c -- --version|c --version
-- -- c|-- c
-- --cp437|--cp437
TABLE
# An empty argument still makes an argument: the tail "-- ".
KOBAL_MACHINE="$machine" "$KOBAL_BINARY" -- -- "" >"$work/args.out"
KOBAL_MACHINE="$machine" KOBAL="-- " "$KOBAL_BINARY" >"$work/variable.out"
cmp -s "$work/args.out" "$work/variable.out" || fail "'-- -- \"\"': not read as the DOS command"
grep -aq 'Invalid Format:--' "$work/args.out" || fail "'-- -- \"\"': no notice for --"

# The DOS bytes: --cp437 anywhere before "--", or KOBAL_CP437 set to
# anything but empty or 0; the same report as text otherwise.
KOBAL_MACHINE="$machine" KOBAL_CP437=1 "$KOBAL_BINARY" c /k >"$work/dos.out"
tail -c 2 "$work/dos.out" | od -An -c | grep -q '\\r \\n' && fail "KOBAL_CP437=1: the DOS bytes end with a line end"
grep -c $'\r$' "$work/dos.out" | grep -qx 0 && fail "KOBAL_CP437=1: no line ends in CR LF"
for run in "--cp437 c /k" "c --cp437 /k" "c /k --cp437" "KOBAL_CP437=yes c /k" "KOBAL_CP437=1 --cp437 c /k"; do
    read -ra words <<<"$run"
    assignments=()
    [[ ${words[0]} == KOBAL_CP437=* ]] && { assignments=("${words[0]}"); words=("${words[@]:1}"); }
    env "${assignments[@]}" KOBAL_MACHINE="$machine" "$KOBAL_BINARY" "${words[@]}" >"$work/out"
    cmp -s "$work/out" "$work/dos.out" || fail "'$run': not the DOS bytes"
done
for value in "" 0; do
    KOBAL_MACHINE="$machine" KOBAL_CP437="$value" "$KOBAL_BINARY" c /k >"$work/out"
    cmp -s "$work/out" "$work/dos.out" && fail "KOBAL_CP437='$value': the DOS bytes, not text"
done

[ "$failures" = 0 ] && echo "PASS: native_options"
exit $((failures > 0))
