#!/usr/bin/env bash
# The native program in tmux panes: what a pane shows, characters and
# colours, equals the screen dump of the same run, in several sizes, started
# on the first or the last row, with text kept on the last row, taller than
# a screen, with lines scrolled into the history, without colours; and the
# shell's prompt starts a line of its own.
set -u
SUITE=terminal_panes
source "$(dirname "$0")/../tools/tmux_panes.sh"

for args in "/?" ""; do
    tag=${args:+help}; tag=${tag:-report}
    run_pane "$tag-80x25" 80 25 "" "" "$args";                 check_pane "$tag-80x25"
    run_pane "$tag-120x40" 120 40 "" "" "$args";               check_pane "$tag-120x40"
    run_pane "$tag-last-row" 80 25 "$(last_row 25)" "" "$args"; check_pane "$tag-last-row"
done

# Started on a last row that shows text: the lines scrolled off the top go
# to the history, and the last row keeps its text (the report and the help
# screen both scroll there).
kept="TEXT ON THE LAST ROW"
for args in "/?" ""; do
    tag=${args:+help}; tag=${tag:-report}
    run_pane "$tag-kept" 80 25 "$(last_row 25); printf '$kept'" "" "$args"
    check_pane "$tag-kept" colour 0 "$kept"
done

# Taller than the 255 rows of a screen: started on the last row the screen
# is the bottom 255 rows, and the last row keeps its text; started at the
# top it is the top 255 rows.
run_pane tall-kept 80 300 "$(last_row 300); printf '$kept'" "" ""
check_pane tall-kept colour 45 "$kept"
run_pane tall-top 80 300 "" "" ""
check_pane tall-top
# Started on row 250 it is the top 255 rows, which scroll; the rows below
# them stay as they were.
run_pane tall-scroll 80 300 "printf '\\e[300;1H$kept\\e[250;1H'" "" ""
check_pane tall-scroll
[ "$(sed -n 300p "$work/tall-scroll.capture" | sed 's/\x1b\[[0-9;]*m//g; s/ *$//')" = "$kept" ] ||
    fail "tall-scroll: row 300 lost its text"

# The help screen's first lines scroll off a pane of 10 rows: they are in
# the pane's history, and row 10 is never written.
run_pane small 80 10 "" "" "/?"
check_pane small
grep -q "KOBAL 1.42s" "$work/small.history" || fail "small: scrolled-off lines are not in the history"

# NO_COLOR: no colours on the terminal, the dump keeps them.
run_pane nocolor 80 25 "" "NO_COLOR=1" "/?"
check_pane nocolor plain
grep -q 1F "$work/nocolor.dump" || fail "nocolor: the dump lost its attributes"
run_pane emptynocolor 80 25 "" "NO_COLOR=" "/?"
check_pane emptynocolor

# In an interactive shell, keys typed while a run starts and while it waits
# for a drive reach the shell in order, and its prompt starts in column 1
# of the line below the report.
cat >"$work/slow.toml" <<EOF
live_timeout_ms = 800
[drives.C]
path = "/proc"
EOF
tmux -S "$socket" -f /dev/null new-session -d -x 80 -y 25 -s typed "PS1='\$ ' bash --norc --noprofile -i"
sleep 0.3
tmux -S "$socket" send-keys -t typed "KOBAL_MACHINE=$work/slow.toml KOBAL_TEST_HANG_PATH=/proc $KOBAL_TEST_BINARY c" Enter
tmux -S "$socket" send-keys -t typed "echo ty"
sleep 0.4
tmux -S "$socket" send-keys -t typed "ped"
wait_for_pane typed "Responding"
sleep 0.3
tmux -S "$socket" send-keys -t typed Enter
wait_for_pane typed "^typed$"
tmux -S "$socket" capture-pane -p -t typed >"$work/typed.capture"
grep -q "^typed$" "$work/typed.capture" || fail "typed: the shell did not get 'echo typed': $(cat "$work/typed.capture")"
grep -q '^\$ echo typed$' "$work/typed.capture" || fail "typed: the prompt is not in column 1: $(grep -n echo "$work/typed.capture")"
tmux -S "$socket" kill-session -t typed

finish
