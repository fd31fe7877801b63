#!/usr/bin/env bash
# The report written to a pipe or a file: text of the locale, as the screen
# shows it (UTF-8 glyphs of code page 437, or ASCII look-alikes), lines
# ended by a line feed, the last one too; the screen dump the same in
# every locale.
set -u
source "$(dirname "$0")/../tools/suite_env.sh" KOBAL_BINARY KOBAL_SOURCE_DIR
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unset KOBAL KOBAL_CP437 LC_ALL LC_CTYPE LANG
export XDG_CONFIG_HOME="$work/config"
cat >"$work/odd.toml" <<'EOF_TOML'
[stacker]
version = 400
[drives]
A = { critical_error = 2 }
C = { sectors_per_cluster = 4, free_clusters = 6029, bytes_per_sector = 512, total_clusters = 51712, label = { name = "DOS622", date = 1994-03-07 } }
D = { sectors_per_cluster = 16, free_clusters = 2560, bytes_per_sector = 512, total_clusters = 25600, stacked = true }
E = { sectors_per_cluster = 1, free_clusters = 10, bytes_per_sector = 512, total_clusters = 20, label = { name = "AB\u0001é╬" } }
EOF_TOML

# The DOS bytes as text, made apart from the program: NUL as a space, CR LF
# as a line feed, code page 437 through iconv (which keeps 1..31 as control
# characters: the program writes them as their glyphs, ☺ for 1), and a line
# feed at the end.
as_text() {
    { tr '\0' ' ' <"$1" | iconv -f CP437 -t UTF-8 | sed 's/\r$//; s/\x01/☺/g'; echo; } | head -c -1
    [ -n "$(tail -c 1 "$1")" ] && echo
}

# The width of each line in characters.
widths() { python3 -c 'import sys; print([len(l) for l in open(sys.argv[1], encoding="utf-8")])' "$1"; }

for command in "" "/k" "c d" "/?" "q" "e"; do
    read -ra arguments <<<"$command"
    KOBAL_MACHINE="$work/odd.toml" KOBAL_CP437=1 "$KOBAL_BINARY" "${arguments[@]}" >"$work/dos"
    as_text "$work/dos" >"$work/expected"
    for locale in C.UTF-8 en_US.UTF-8 de_DE.utf8; do
        LANG=$locale KOBAL_MACHINE="$work/odd.toml" "$KOBAL_BINARY" "${arguments[@]}" >"$work/text"
        cmp -s "$work/text" "$work/expected" ||
            fail "'$command' in $locale: $(diff "$work/expected" "$work/text" | head -5)"
    done
    # The lines that wc, grep and less count and show.
    lines=$(grep -c $'\r$' "$work/dos")
    [ -n "$(tail -c 1 "$work/dos" | tr -d '\n')" ] && lines=$((lines + 1))
    [ "$(wc -l <"$work/text")" = "$lines" ] || fail "'$command': wc -l says $(wc -l <"$work/text"), the report has $lines lines"
    LC_ALL=C.UTF-8 grep . "$work/text" 2>&1 | grep -qi 'binary file' && fail "'$command': grep takes the text for binary"

    # ASCII: the same lines, with look-alikes.
    for locale in C POSIX en_US en_US.ISO-8859-1; do
        LC_ALL=$locale KOBAL_MACHINE="$work/odd.toml" "$KOBAL_BINARY" "${arguments[@]}" >"$work/ascii"
        LC_ALL=C grep -q $'[^\n -~]' "$work/ascii" && fail "'$command' in $locale: not printable ASCII"
        [ "$(wc -l <"$work/ascii")" = "$lines" ] || fail "'$command' in $locale: $(wc -l <"$work/ascii") lines, not $lines"
        [ "$(widths "$work/ascii")" = "$(widths "$work/text")" ] ||
            fail "'$command' in $locale: lines of other widths than in UTF-8"
    done
done

# What stands where: the rules, the not-ready marks, the odd label.
KOBAL_MACHINE="$work/odd.toml" LANG=C.UTF-8 LC_ALL= "$KOBAL_BINARY" >"$work/text"
KOBAL_MACHINE="$work/odd.toml" LANG=C.UTF-8 LC_ALL=C "$KOBAL_BINARY" >"$work/ascii"
LC_ALL=C.UTF-8 grep -qx '─\{79\}' "$work/text" || fail "UTF-8: no rule of ─"
grep -qx -- '-\{79\}' "$work/ascii" || fail "ASCII: no rule of -"
LC_ALL=C.UTF-8 grep -q '^A: *∙» Drive Not Ready.*«∙' "$work/text" || fail "UTF-8: A: is not marked ∙» «∙"
grep -q '^A: *\.> Drive Not Ready.*<\.' "$work/ascii" || fail "ASCII: A: is not marked .> <."
LC_ALL=C.UTF-8 grep -q '^E:.*  AB☺é╬ *$' "$work/text" || fail "UTF-8: E:'s label: $(grep '^E:' "$work/text")"
grep -q '^E:.*  ABoe+ *$' "$work/ascii" || fail "ASCII: E:'s label: $(grep '^E:' "$work/ascii")"

# The screen dump is the same in every locale.
printf '[screen]\ncolumns = 80\nrows = 25\n' | cat "$work/odd.toml" - >"$work/screen.toml"
for locale in C.UTF-8 C; do
    LC_ALL=$locale KOBAL_MACHINE="$work/screen.toml" KOBAL_SCREEN_DUMP="$work/dump.$locale" \
        "$KOBAL_BINARY" 2>/dev/null
done
cmp -s "$work/dump.C.UTF-8" "$work/dump.C" || fail "the screen dump differs by the locale"
grep -q '"E:.*AB☺é╬' "$work/dump.C" || fail "the screen dump lost E:'s label's glyphs"

[ "$failures" = 0 ] && echo "PASS: text_output"
exit $((failures > 0))
