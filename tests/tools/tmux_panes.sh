# The shell suites' tmux panes, sourced by tests/scripts/terminal_*.sh: a
# private tmux server in a work folder removed at exit, and the runs of the
# program in fresh panes, compared with their screen dumps.
#   SUITE=name; source tmux_panes.sh  (KOBAL_BINARY and KOBAL_TEST_BINARY set)
source "$(dirname "${BASH_SOURCE[0]}")/suite_env.sh" KOBAL_BINARY KOBAL_TEST_BINARY
if ! command -v tmux >/dev/null || ! command -v python3 >/dev/null; then
    echo "SKIP: tmux or python3 not installed"
    exit 77
fi
tools="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
export PYTHONPATH="$tools"
export LANG=C.UTF-8 LC_ALL=C.UTF-8
unset KOBAL KOBAL_MACHINE
work=$(mktemp -d)
export XDG_CONFIG_HOME="$work/config"  # no user description
socket="$work/tmux.socket"  # removed with $work
trap 'tmux -S "$socket" kill-server 2>/dev/null; rm -rf "$work"' EXIT
# A session of the suite's own keeps the server up while the panes come and
# go: a server whose last session ended shuts down, and a new pane asked of
# it meanwhile fails ("server exited unexpectedly").
tmux -S "$socket" -f /dev/null new-session -d -s keeper "exec sleep 3600"
# Ends the suite: PASS when nothing failed.
finish() {
    [ "$failures" = 0 ] && echo "PASS: $SUITE"
    exit $((failures > 0))
}

# Runs `kobal ARGS` in a fresh pane of COLS x ROWS; PRE runs first in the
# pane (to place the cursor). Leaves NAME.capture, NAME.dump, NAME.cursor,
# NAME.history in $work.
run_pane() {
    local name=$1 cols=$2 rows=$3 pre=$4 env=$5 args=$6
    cat >"$work/$name.sh" <<EOF
$pre
env $env KOBAL_SCREEN_DUMP="$work/$name.dump" "$KOBAL_BINARY" $args
echo \$? >"$work/$name.status"
exec sleep 60
EOF
    tmux -S "$socket" -f /dev/null new-session -d -x "$cols" -y "$rows" -s "$name" "bash --norc --noprofile $work/$name.sh"
    wait_for_file "$work/$name.status"
    tmux -S "$socket" capture-pane -p -e -N -t "$name" >"$work/$name.capture"
    tmux -S "$socket" capture-pane -p -S - -E -1 -t "$name" >"$work/$name.history"
    tmux -S "$socket" display -p -t "$name" '#{cursor_x} #{cursor_y}' >"$work/$name.cursor"
    tmux -S "$socket" kill-session -t "$name"
}

# check_pane NAME [MODE [OFFSET [KEPT]]]: the pane of run_pane NAME against
# its dump (see compare_pane.py).
check_pane() {
    local name=$1
    if [ "$(cat "$work/$name.status" 2>/dev/null)" != 0 ]; then
        fail "$name: run did not end with exit code 0"
        return
    fi
    python3 "$tools/compare_pane.py" "$work/$name.capture" "$work/$name.dump" "$(cat "$work/$name.cursor")" "${2:-colour}" "${@:3}" >"$work/$name.diff" ||
        fail "$name: pane differs from the screen dump: $(cat "$work/$name.diff")"
}

# The waits below end as soon as what they wait for is there; their limit
# (30 s) only ends a suite whose run never comes, so a loaded machine never
# reaches it.
# Waits until pane TARGET shows a line matching PATTERN.
wait_for_pane() {
    for _ in $(seq 600); do
        tmux -S "$socket" capture-pane -p -t "$1" | grep -q "$2" && return
        sleep 0.05
    done
}
# Waits until FILE exists (with -s: until it is not empty).
wait_for_file() {
    local test=-e
    [ "$1" = -s ] && { test=-s; shift; }
    for _ in $(seq 600); do
        [ "$test" "$1" ] && return
        sleep 0.05
    done
}
# Waits until process PID has ended.
wait_for_end() {
    for _ in $(seq 600); do
        kill -0 "$1" 2>/dev/null || return
        sleep 0.05
    done
}
last_row() { echo "printf '\\n%.0s' \$(seq $(($1 - 1)))"; }

