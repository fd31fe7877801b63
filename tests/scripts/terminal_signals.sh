#!/usr/bin/env bash
# Signals in tmux panes while a drive does not answer: every signal that
# ends a run leaves the terminal as found, Ctrl-Z does not stop it, and a
# run in the background of an interactive shell is not stopped for asking
# the terminal.
set -u
SUITE=terminal_signals
source "$(dirname "$0")/../tools/tmux_panes.sh"

# Signals while a drive does not answer.
cat >"$work/slow.toml" <<EOF
live_timeout_ms = 60000
[drives.C]
path = "/proc"
EOF
# Every signal that ends a process by default, from the keyboard or not:
# the run ends at once, the terminal's modes, cursor and colours are as
# found, what was drawn stays, and the shell goes on in the row below it.
for sig in INT QUIT TERM HUP USR1 ALRM; do
    name="signal-$sig"
    cat >"$work/$name.sh" <<EOF
trap true INT QUIT
ulimit -c 0
stty -g >"$work/$name.stty-before"
printf 'BEFORE THE RUN\n'
exec 3>&2 2>/dev/null  # not the shell's word on how the run ended
KOBAL_MACHINE="$work/slow.toml" KOBAL_TEST_HANG_PATH=/proc "$KOBAL_TEST_BINARY" 2>&3
echo \$? >"$work/$name.status"
exec 2>&3
stty -g >"$work/$name.stty-after"
printf 'AFTER'
exec sleep 60
EOF
    tmux -S "$socket" -f /dev/null new-session -d -x 80 -y 25 -s "$name" "bash --norc --noprofile $work/$name.sh"
    wait_for_pane "$name" "Free Space"
    tmux -S "$socket" capture-pane -p -t "$name" | grep -q "Free Space" ||
        fail "$name: the header was not shown before the wait"
    sleep 0.1
    tmux -S "$socket" capture-pane -p -e -N -t "$name" >"$work/$name.before"
    sent=$(date +%s%N)
    case $sig in
        INT) tmux -S "$socket" send-keys -t "$name" C-c ;;    # Ctrl-C on the terminal
        QUIT) tmux -S "$socket" send-keys -t "$name" 'C-\' ;; # Ctrl-\ on the terminal
        *) kill -"$sig" "$(pgrep -P "$(tmux -S "$socket" display -p -t "$name" '#{pane_pid}')")" ;;
    esac
    wait_for_file "$work/$name.status"
    took=$((($(date +%s%N) - sent) / 1000000))
    wait_for_pane "$name" AFTER  # the shell's modes written, and its word
    # The drive waits for a minute: a run that took the signal ends long
    # before, however loaded the machine.
    [ "$took" -lt 10000 ] || fail "$name: the run took $took ms to end"
    status=$(cat "$work/$name.status" 2>/dev/null)
    expected=$((128 + $(kill -l "$sig")))
    [ "$status" = "$expected" ] || fail "$name: exit status $status, not $expected"
    cmp -s "$work/$name.stty-before" "$work/$name.stty-after" || fail "$name: terminal modes changed"
    state=$(tmux -S "$socket" display -p -t "$name" '#{cursor_flag} #{scroll_region_upper} #{scroll_region_lower}')
    [ "$state" = "1 0 24" ] || fail "$name: cursor/scroll region left as '$state'"
    tmux -S "$socket" capture-pane -p -e -N -t "$name" >"$work/$name.capture"
    python3 "$tools/signal_pane_check.py" "$work/$name.before" "$work/$name.capture" >"$work/$name.diff" ||
        fail "$name: $(cat "$work/$name.diff")"
    tmux -S "$socket" kill-session -t "$name"
done

# Ctrl-Z in an interactive shell while a drive does not answer: the run is
# not stopped half drawn; Ctrl-C then ends it.
tmux -S "$socket" -f /dev/null new-session -d -x 80 -y 25 -s stop "bash --norc --noprofile -i"
sleep 0.3
tmux -S "$socket" send-keys -t stop \
    "KOBAL_MACHINE=$work/slow.toml KOBAL_TEST_HANG_PATH=/proc $KOBAL_TEST_BINARY" Enter
wait_for_pane stop "Free Space"
tmux -S "$socket" send-keys -t stop C-z
sleep 0.3
run_pid=$(pgrep -P "$(tmux -S "$socket" display -p -t stop '#{pane_pid}')" | head -1)
case "$(ps -o stat= -p "$run_pid")" in T*) fail "stop: Ctrl-Z stopped the run";; esac
tmux -S "$socket" send-keys -t stop C-c
wait_for_end "$run_pid"
kill -0 "$run_pid" 2>/dev/null && fail "stop: Ctrl-C did not end the run"
[ "$(tmux -S "$socket" display -p -t stop '#{cursor_flag}')" = 1 ] || fail "stop: cursor left hidden"
tmux -S "$socket" kill-session -t stop

# Started in the background of an interactive shell: the run may not ask
# the terminal (the shell would stop it for that), so it goes on without.
tmux -S "$socket" -f /dev/null new-session -d -x 80 -y 25 -s background "bash --norc --noprofile -i"
sleep 0.3
tmux -S "$socket" send-keys -t background \
    "KOBAL_SCREEN_DUMP=$work/background.dump $KOBAL_BINARY /? & sleep 1; jobs -l >$work/background.jobs" Enter
wait_for_file "$work/background.jobs"
grep -q Stopped "$work/background.jobs" || wait_for_file -s "$work/background.dump"
grep -q Stopped "$work/background.jobs" && fail "background: the run was stopped: $(cat "$work/background.jobs")"
[ -s "$work/background.dump" ] || fail "background: the run did not end"
tmux -S "$socket" kill-session -t background

finish
