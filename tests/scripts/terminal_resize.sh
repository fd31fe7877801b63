#!/usr/bin/env bash
# A tmux pane resized while a drive does not answer: the rest of the
# report comes as lines below what the pane shows.
set -u
SUITE=terminal_resize
source "$(dirname "$0")/../tools/tmux_panes.sh"

# Resized while a drive does not answer, started on the last row with lines
# in the history, wider and taller, narrower, and lower: the screen does not
# follow (the program took the size at its start), but every row of it is in
# the pane whole, in order and in its colours, as lines the pane wraps
# itself, and the shell goes on below.
# A row cut by the terminal is written again below. D: waits (up to a
# minute) until the suite has resized the pane and ends its request by
# ending the helper process that makes it: the drive is then not ready, as
# at its deadline, however long the resize took on a loaded machine.
cat >"$work/resize.toml" <<EOF
live_timeout_ms = 60000
[drives.C]
sectors_per_cluster = 4
free_clusters = 100
bytes_per_sector = 512
total_clusters = 200
[drives.D]
path = "/proc"
[drives.E]
sectors_per_cluster = 8
free_clusters = 300
bytes_per_sector = 512
total_clusters = 900
EOF
for size in 120x40 40x25 100x12; do
    name="resize-$size"
    cat >"$work/$name.sh" <<EOF
$(last_row 40)
KOBAL_MACHINE="$work/resize.toml" KOBAL_TEST_HANG_PATH=/proc KOBAL_SCREEN_DUMP="$work/$name.dump" "$KOBAL_TEST_BINARY"
echo \$? >"$work/$name.status"
printf 'AFTER'
exec sleep 60
EOF
    tmux -S "$socket" -f /dev/null new-session -d -x 80 -y 25 -s "$name" "bash --norc --noprofile $work/$name.sh"
    wait_for_pane "$name" "^C:"
    tmux -S "$socket" resize-window -t "$name" -x "${size%x*}" -y "${size#*x}"
    run=$(pgrep -P "$(tmux -S "$socket" display -p -t "$name" '#{pane_pid}')")
    for _ in $(seq 600); do helper=$(pgrep -P "$run") && break; sleep 0.05; done
    kill -KILL "$helper"
    wait_for_file "$work/$name.status"
    wait_for_pane "$name" AFTER
    tmux -S "$socket" capture-pane -p -e -J -S - -t "$name" >"$work/$name.capture"
    tmux -S "$socket" kill-session -t "$name"
    [ "$(cat "$work/$name.status" 2>/dev/null)" = 0 ] || fail "$name: run did not end with exit code 0"
    python3 "$tools/resize_pane_check.py" "$work/$name.capture" "$work/$name.dump" >"$work/$name.diff" ||
        fail "$name: $(cat "$work/$name.diff")"
done

finish
