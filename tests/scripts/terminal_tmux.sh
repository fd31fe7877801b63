#!/usr/bin/env bash
# The native program on a real terminal (tmux panes): what the pane shows,
# characters and colours, equals the screen dump of the same run; the
# terminal is left as found after the run and after signals; a closed pipe
# ends the run quietly; NO_COLOR takes the colours off the terminal only.
set -u
source "$(dirname "$0")/../tools/suite_env.sh" KOBAL_BINARY KOBAL_TEST_BINARY  # the second with the test seam
work=$(mktemp -d)
socket="$work/tmux.socket"  # removed with $work
trap 'tmux -S "$socket" kill-server 2>/dev/null; rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# A closed pipe: the run ends with exit code 0 and says nothing.
for reader in "head -1" "true"; do
    KOBAL_MACHINE= "$KOBAL_BINARY" 2>"$work/pipe.err" | $reader >/dev/null
    status=${PIPESTATUS[0]}
    [ "$status" = 0 ] || fail "kobal | $reader: exit code $status"
    [ -s "$work/pipe.err" ] && fail "kobal | $reader wrote to standard error: $(cat "$work/pipe.err")"
done

# A terminal that does not answer the cursor query, and a label whose bytes
# are control codes: the run still ends at once, starts from the last row,
# and no byte of the label reaches the terminal as a control byte.
if command -v python3 >/dev/null; then
    cat >"$work/odd-label.toml" <<'EOF'
[drives.C]
sectors_per_cluster = 4
free_clusters = 100
bytes_per_sector = 512
total_clusters = 200
[drives.C.label]
name = "A\u0001B\u001bC\u2302D\u0007E"
EOF
    python3 - "$KOBAL_BINARY" "$work" <<'EOF' || failures=$((failures + 1))
import fcntl, json, os, pty, re, struct, sys, termios, time
binary, work = sys.argv[1:3]
env = {"PATH": "/usr/bin:/bin", "LANG": "C.UTF-8", "XDG_CONFIG_HOME": work + "/config",
       "KOBAL_MACHINE": work + "/odd-label.toml", "KOBAL_SCREEN_DUMP": work + "/pty.dump"}
def run(extra):
    start = time.monotonic()
    pid, fd = pty.fork()
    if pid == 0:
        fcntl.ioctl(1, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        os.execve(binary, [binary, "c"], {**env, **extra})
    out = b""
    while True:
        try:
            chunk = os.read(fd, 65536)
        except OSError:
            break
        if not chunk:
            break
        out += chunk
    _, status = os.waitpid(pid, 0)
    return out, status, time.monotonic() - start
out, status, took = run({})
problems = []
if os.waitstatus_to_exitcode(status) != 0:
    problems.append(f"exit status {status}")
if took > 1.5:
    problems.append(f"took {took:.2f} s without an answer to the cursor query")
plain = re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]", b"", out)
controls = sorted({b for b in plain if (b < 32 and b not in (10, 13)) or b == 127})
if controls:
    problems.append(f"control bytes on the terminal: {controls}")
for glyph in ("\u263a", "\u2190", "\u2302"):  # bytes 1, 27 and 127 as code page 437 shows them
    if glyph.encode() not in plain:
        problems.append(f"glyph {glyph!r} missing")
dump = json.load(open(work + "/pty.dump", encoding="utf-8"))
if dump["cursor"][0] != 24:
    problems.append(f"cursor {dump['cursor']}: not started from the last row")
# NO_COLOR: not one SGR sequence on the terminal.
plain_out, status, _ = run({"NO_COLOR": "1"})
if os.waitstatus_to_exitcode(status) != 0 or re.search(rb"\x1b\[[0-9;]*m", plain_out):
    problems.append("NO_COLOR: colours sent to the terminal")
for p in problems:
    print("FAIL: pty:", p)
sys.exit(1 if problems else 0)
EOF
    # The cursor query on a terminal that types and answers as told: keys
    # typed ahead, typed during the question, a late answer, signals while
    # it waits; and a terminal that takes no control sequences.
    python3 - "$KOBAL_BINARY" "$work" <<'EOF' || failures=$((failures + 1))
import fcntl, json, os, re, select, signal, struct, subprocess, sys, termios, time
binary, work = sys.argv[1:3]
env = {"PATH": "/usr/bin:/bin", "LANG": "C.UTF-8", "XDG_CONFIG_HOME": work + "/config",
       "KOBAL_MACHINE": work + "/odd-label.toml", "KOBAL_SCREEN_DUMP": work + "/query.dump",
       "TERM": "xterm"}
def run(extra={}, typed=b"", on_question=None):
    # Output, wait status, the terminal's modes before and after, what is
    # left in its input, and the run's time.
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    modes = termios.tcgetattr(slave)
    if typed:
        os.write(master, typed)
    start = time.monotonic()
    pid = os.fork()
    if pid == 0:
        os.setsid()
        fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
        for fd in (0, 1, 2):
            os.dup2(slave, fd)
        run_env = {k: v for k, v in {**env, **extra}.items() if v is not None}
        os.execve(binary, [binary, "c"], run_env)
    out, status, asked = b"", None, False
    while time.monotonic() - start < 5:
        ready, _, _ = select.select([master], [], [], 0.02)
        if ready:
            out += os.read(master, 65536)
            if not asked and b"\x1b[6n" in out:
                asked = True
                if on_question:
                    on_question(master, pid)
        elif status is not None:
            break
        if status is None:
            done, status_word = os.waitpid(pid, os.WNOHANG)
            if done:
                status, took = status_word, time.monotonic() - start
    after = termios.tcgetattr(slave)
    raw = termios.tcgetattr(slave)
    raw[3] &= ~(termios.ICANON | termios.ECHO)
    raw[6][termios.VMIN] = raw[6][termios.VTIME] = 0
    termios.tcsetattr(slave, termios.TCSANOW, raw)
    left = os.read(slave, 1024)
    os.close(master)
    os.close(slave)
    return out, status, modes, after, left, took
def answer(row, delay=0.0, keys=b""):
    def act(master, pid):
        os.write(master, keys)
        time.sleep(delay)
        os.write(master, b"\x1b[%d;1R" % row)
    return act
problems = []
def check(name, condition, detail=""):
    if not condition:
        problems.append(f"{name}: {detail}")

out, status, _, _, left, _ = run(typed=b"ls -l")
check("keys typed ahead", left == b"ls -l", f"the shell gets {left!r}")
check("keys typed ahead", b"\x1b[6n" not in out, "asked with keys waiting")
out, status, _, _, left, _ = run(on_question=answer(5, keys=b"xy"))
check("keys typed during the question", left == b"xy", f"the shell gets {left!r}")
first_row = int(re.search(rb"\x1b\[(\d+);\d+H", out).group(1))
check("keys typed during the question", 5 <= first_row < 24, f"drawn from row {first_row}, not 5")
out, status, _, _, left, took = run(on_question=answer(5, delay=0.4))
echo = out[out.index(b"\x1b[6n") + 4:]
check("late answer", left == b"", f"the shell gets {left!r}")
check("late answer", b"^[" not in echo and b"5;1R" not in echo, f"shown: {echo[-60:]!r}")
check("late answer", took < 1.5, f"the run took {took:.2f} s")
for sig in (signal.SIGQUIT, signal.SIGUSR1, signal.SIGALRM, signal.SIGINT, signal.SIGTERM):
    out, status, before, after, left, _ = run(on_question=lambda master, pid: os.kill(pid, sig))
    name = f"{sig.name} during the question"
    check(name, os.WIFSIGNALED(status) and os.WTERMSIG(status) == sig, f"wait status {status}")
    check(name, after == before, "terminal modes changed")
    check(name, b"\x1b[?25l" not in out or out.endswith(b"\x1b[?25h"), f"cursor hidden: {out[-30:]!r}")

# No usable TERM: the report as plain lines, not one control sequence; the
# lines are the screen's rows, after the blank lines the report starts with.
for term in ("dumb", "", None):
    out, status, _, _, left, _ = run({"TERM": term}, typed=b"ls")
    name = f"TERM={term!r}"
    check(name, os.waitstatus_to_exitcode(status) == 0, f"wait status {status}")
    check(name, left == b"ls", f"the shell gets {left!r}")
    text = out[2:]  # the echo of the keys typed ahead
    controls = sorted({b for b in text.replace(b"\r\n", b"\n") if b < 32 and b != 10 or b == 127})
    check(name, not controls, f"control bytes {controls}: {text[:80]!r}")
    dump = json.load(open(work + "/query.dump", encoding="utf-8"))
    rows = [row.replace("\x00", " ").rstrip() for row in dump["text"]]
    shown = [k for k, row in enumerate(rows) if row]
    want = rows[shown[0]:shown[-1] + 1]
    got = text.decode("utf-8", "replace").replace("\r\n", "\n").split("\n")
    # The blank lines before the first are those of the redirected report.
    leading = next(k for k, line in enumerate(got) if line.strip())
    redirected = subprocess.run([binary, "c"], env={**env, "TERM": "dumb"}, stdout=subprocess.PIPE)
    redirected_leading = next(k for k, line in enumerate(redirected.stdout.split(b"\r\n")) if line.strip())
    check(name, leading == redirected_leading,
          f"{leading} blank lines first, the redirected report has {redirected_leading}")
    got = got[leading:]
    check(name, got[:len(want)] == want and all(not line.strip() for line in got[len(want):]),
          f"lines {got!r}, screen {want!r}")
for p in problems:
    print("FAIL: pty:", p)
sys.exit(1 if problems else 0)
EOF
fi

if ! command -v tmux >/dev/null || ! command -v python3 >/dev/null; then
    ((failures > 0)) && exit 1
    echo "SKIP: tmux or python3 not installed (only the closed-pipe checks ran)"
    exit 77
fi
export LANG=C.UTF-8 LC_ALL=C.UTF-8
unset KOBAL KOBAL_MACHINE
export XDG_CONFIG_HOME="$work/config"  # no user description

# Reading panes: a capture (capture-pane -e) as rows of cells, each a
# character and its colours (foreground, background, blink; None for the
# terminal's own), and a dump's cells in the same form.
cat >"$work/pane.py" <<'EOF'
import json, re
ANSI = [0, 4, 2, 6, 1, 5, 3, 7]  # DOS colour -> ANSI colour
DEFAULT = (None, None, False)
def cells(raw):
    fg = bg = None; blink = False
    rows = []
    for line in raw.split("\n"):
        row = []; i = 0
        while i < len(line):
            m = re.match(r"\x1b\[([0-9;]*)m", line[i:])
            if m:
                codes = [int(c) if c else 0 for c in m.group(1).split(";")]
                k = 0
                while k < len(codes):
                    c = codes[k]
                    if c == 0: fg = bg = None; blink = False
                    elif 30 <= c <= 37: fg = c - 30
                    elif 90 <= c <= 97: fg = c - 90 + 8
                    elif c == 39: fg = None
                    elif 40 <= c <= 47: bg = c - 40
                    elif 100 <= c <= 107: bg = c - 100 + 8
                    elif c == 49: bg = None
                    elif c == 5: blink = True
                    elif c == 25: blink = False
                    elif c in (38, 48) and k + 2 < len(codes) and codes[k + 1] == 5:
                        if c == 38: fg = codes[k + 2]
                        else: bg = codes[k + 2]
                        k += 2
                    k += 1
                i += m.end()
                continue
            row.append((line[i], (fg, bg, blink))); i += 1
        rows.append(row)
    return rows
def capture(path):
    return cells(open(path, encoding="utf-8").read())
def colours(attr, plain=False):
    if plain or attr == 0x07:
        return DEFAULT
    fg, bg = attr & 15, (attr >> 4) & 7
    return (ANSI[fg & 7] + (8 if fg >= 8 else 0), ANSI[bg], bool(attr & 0x80))
def dump_rows(path, plain=False):
    dump = json.load(open(path, encoding="utf-8"))
    rows = []
    for text, attrs in zip(dump["text"], dump["attributes"]):
        rows.append([(" " if ch == "\x00" else ch, colours(int(attrs[2 * c:2 * c + 2], 16), plain))
                     for c, ch in enumerate(text)])
    return dump, rows
def cell(rows, r, c):
    return rows[r][c] if r < len(rows) and c < len(rows[r]) else (" ", DEFAULT)
def text(row):
    return "".join(ch for ch, _ in row).rstrip()
def trimmed(row):
    # Without the trailing blanks in the terminal's colours.
    row = list(row)
    while row and row[-1] == (" ", DEFAULT):
        row.pop()
    return row
EOF
export PYTHONPATH="$work"

# Compares a pane with a dump: every cell's character and colours, and the
# cursor. Arguments: capture file, dump file, cursor "x y" of the pane,
# "colour" or "plain" (NO_COLOR: no SGR at all on the terminal), the pane
# row of the dump's first row (from 0), and the text the pane's last row
# keeps (the dump's last row is then not compared), if any.
compare() {
    python3 - "$@" <<'EOF'
import sys, pane
capture_path, dump_path, cursor, mode = sys.argv[1:5]
offset = int(sys.argv[5]) if len(sys.argv) > 5 else 0
kept = sys.argv[6] if len(sys.argv) > 6 else None
raw = open(capture_path, encoding="utf-8").read()
if mode == "plain" and "\x1b" in raw:
    print("escape sequences on a NO_COLOR terminal"); sys.exit(1)
shown = pane.cells(raw)
dump, want = pane.dump_rows(dump_path, mode == "plain")
cols, rows = dump["columns"], dump["rows"]
bad = []
for r in range(rows - 1 if kept is not None else rows):
    for c in range(cols):
        got = pane.cell(shown, offset + r, c)
        if got != want[r][c]:
            bad.append(f"row {r + 1} col {c + 1}: pane {got}, dump {want[r][c]}")
if kept is not None:
    last = shown[offset + rows - 1] if offset + rows - 1 < len(shown) else []
    if pane.trimmed(last) != [(ch, pane.DEFAULT) for ch in kept]:
        bad.append(f"last row: pane {pane.text(last)!r}, kept {kept!r}")
want_cursor = (min(dump["cursor"][1], cols) - 1, offset + dump["cursor"][0] - 1)
got_cursor = tuple(int(v) for v in cursor.split())
if got_cursor != want_cursor:
    bad.append(f"cursor: pane {got_cursor}, dump {want_cursor}")
for line in bad[:10]:
    print(line)
sys.exit(1 if bad else 0)
EOF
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
    for _ in $(seq 100); do [ -e "$work/$name.status" ] && break; sleep 0.05; done
    tmux -S "$socket" capture-pane -p -e -N -t "$name" >"$work/$name.capture"
    tmux -S "$socket" capture-pane -p -S - -E -1 -t "$name" >"$work/$name.history"
    tmux -S "$socket" display -p -t "$name" '#{cursor_x} #{cursor_y}' >"$work/$name.cursor"
    tmux -S "$socket" kill-session -t "$name"
}

# check_pane NAME [MODE [OFFSET [KEPT]]]: see compare.
check_pane() {
    local name=$1
    if [ "$(cat "$work/$name.status" 2>/dev/null)" != 0 ]; then
        fail "$name: run did not end with exit code 0"
        return
    fi
    compare "$work/$name.capture" "$work/$name.dump" "$(cat "$work/$name.cursor")" "${2:-colour}" "${@:3}" >"$work/$name.diff" ||
        fail "$name: pane differs from the screen dump: $(cat "$work/$name.diff")"
}

# Waits up to 5 s until pane TARGET shows a line matching PATTERN.
wait_for_pane() {
    for _ in $(seq 100); do
        tmux -S "$socket" capture-pane -p -t "$1" | grep -q "$2" && return
        sleep 0.05
    done
}
last_row() { echo "printf '\\n%.0s' \$(seq $(($1 - 1)))"; }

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

# Started in the background of an interactive shell: the run may not ask
# the terminal (the shell would stop it for that), so it goes on without.
tmux -S "$socket" -f /dev/null new-session -d -x 80 -y 25 -s background "bash --norc --noprofile -i"
sleep 0.3
tmux -S "$socket" send-keys -t background \
    "KOBAL_SCREEN_DUMP=$work/background.dump $KOBAL_BINARY /? & sleep 1; jobs -l >$work/background.jobs" Enter
for _ in $(seq 100); do [ -e "$work/background.jobs" ] && break; sleep 0.05; done
grep -q Stopped "$work/background.jobs" ||
    for _ in $(seq 100); do [ -s "$work/background.dump" ] && break; sleep 0.05; done
grep -q Stopped "$work/background.jobs" && fail "background: the run was stopped: $(cat "$work/background.jobs")"
[ -s "$work/background.dump" ] || fail "background: the run did not end"
tmux -S "$socket" kill-session -t background

# NO_COLOR: no colours on the terminal, the dump keeps them.
run_pane nocolor 80 25 "" "NO_COLOR=1" "/?"
check_pane nocolor plain
grep -q 1F "$work/nocolor.dump" || fail "nocolor: the dump lost its attributes"
run_pane emptynocolor 80 25 "" "NO_COLOR=" "/?"
check_pane emptynocolor

# Signals while a drive does not answer.
cat >"$work/slow.toml" <<EOF
live_timeout_ms = 60000
[drives.C]
path = "/"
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
KOBAL_MACHINE="$work/slow.toml" KOBAL_TEST_HANG_PATH=/ "$KOBAL_TEST_BINARY" 2>&3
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
    for _ in $(seq 100); do [ -e "$work/$name.status" ] && break; sleep 0.02; done
    took=$((($(date +%s%N) - sent) / 1000000))
    sleep 0.2
    [ "$took" -lt 1000 ] || fail "$name: the run took $took ms to end"
    status=$(cat "$work/$name.status" 2>/dev/null)
    expected=$((128 + $(kill -l "$sig")))
    [ "$status" = "$expected" ] || fail "$name: exit status $status, not $expected"
    cmp -s "$work/$name.stty-before" "$work/$name.stty-after" || fail "$name: terminal modes changed"
    state=$(tmux -S "$socket" display -p -t "$name" '#{cursor_flag} #{scroll_region_upper} #{scroll_region_lower}')
    [ "$state" = "1 0 24" ] || fail "$name: cursor/scroll region left as '$state'"
    tmux -S "$socket" capture-pane -p -e -N -t "$name" >"$work/$name.capture"
    python3 - "$work/$name.before" "$work/$name.capture" >"$work/$name.diff" <<'EOF' ||
import re, sys, pane
before, after = pane.capture(sys.argv[1]), pane.capture(sys.argv[2])
drawn = max(r for r, row in enumerate(before) if pane.trimmed(row))
bad = []
for r in range(drawn + 1):
    # The terminal's own echo of the key (^C, ^\) may follow the last cells drawn.
    got = pane.trimmed(after[r])
    if got != pane.trimmed(before[r]) and re.sub(r"\^.$", "", pane.text(after[r])) != pane.text(before[r]):
        bad.append(f"row {r + 1}: {pane.text(before[r])!r} became {pane.text(after[r])!r}")
shell = after[drawn + 1] if drawn + 1 < len(after) else []
if pane.trimmed(shell) != [(ch, pane.DEFAULT) for ch in "AFTER"]:
    bad.append(f"row {drawn + 2}, below the last row drawn: {pane.text(shell)!r} "
               f"{[c for _, c in shell[:5]]}, not AFTER in the terminal's colours")
print("; ".join(bad))
sys.exit(1 if bad else 0)
EOF
        fail "$name: $(cat "$work/$name.diff")"
    tmux -S "$socket" kill-session -t "$name"
done

# Resized while a drive does not answer, started on the last row with lines
# in the history, wider and taller, narrower, and lower: the screen does not follow (the program took the size at its
# start), but every row of it is in the pane whole, in order and in its
# colours, as lines the pane wraps itself, and the shell goes on below.
# A row cut by the terminal is written again below.
cat >"$work/resize.toml" <<EOF
live_timeout_ms = 1500
[drives.C]
sectors_per_cluster = 4
free_clusters = 100
bytes_per_sector = 512
total_clusters = 200
[drives.D]
path = "/"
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
KOBAL_MACHINE="$work/resize.toml" KOBAL_TEST_HANG_PATH=/ KOBAL_SCREEN_DUMP="$work/$name.dump" "$KOBAL_TEST_BINARY"
echo \$? >"$work/$name.status"
printf 'AFTER'
exec sleep 60
EOF
    tmux -S "$socket" -f /dev/null new-session -d -x 80 -y 25 -s "$name" "bash --norc --noprofile $work/$name.sh"
    wait_for_pane "$name" "^C:"
    tmux -S "$socket" resize-window -t "$name" -x "${size%x*}" -y "${size#*x}"
    for _ in $(seq 100); do [ -e "$work/$name.status" ] && break; sleep 0.05; done
    sleep 0.1
    tmux -S "$socket" capture-pane -p -e -J -S - -t "$name" >"$work/$name.capture"
    tmux -S "$socket" kill-session -t "$name"
    [ "$(cat "$work/$name.status" 2>/dev/null)" = 0 ] || fail "$name: run did not end with exit code 0"
    python3 - "$work/$name.capture" "$work/$name.dump" >"$work/$name.diff" <<'EOF' ||
import sys, pane
lines = [pane.trimmed(row) for row in pane.capture(sys.argv[1])]
dump, want = pane.dump_rows(sys.argv[2])
want = [pane.trimmed(row) for row in want]
shown = [r for r, row in enumerate(want) if row]
cursor_row, cursor_column = dump["cursor"][0] - 1, dump["cursor"][1] - 1
# The shell's AFTER stands where the run left the cursor.
_, full = pane.dump_rows(sys.argv[2])
last = full[cursor_row][:cursor_column] + [(ch, pane.DEFAULT) for ch in "AFTER"]
expected = want[shown[0]:cursor_row] + [last]
# Rows matched from lines[start] on. One line more may stand before a row:
# what the pane showed of the row being drawn at the resize, if it no
# longer fits the new width.
def matching(start):
    k, at, extra = 0, start, False
    while k < len(expected) and at < len(lines):
        if lines[at] == expected[k]:
            k += 1
        elif k > 0 and not extra and pane.text(expected[k]).startswith(pane.text(lines[at])):
            extra = True
        else:
            break
        at += 1
    return k, at
best = max(range(len(lines)), key=lambda start: matching(start)[0])
k, at = matching(best)
if k < len(expected):
    got = lines[at] if at < len(lines) else []
    print(f"screen row {shown[0] + k + 1} ({pane.text(expected[k])!r}) is not in the pane "
          f"after the rows before it (there: {pane.text(got)!r})")
    sys.exit(1)
EOF
        fail "$name: $(cat "$work/$name.diff")"
done

# Ctrl-Z in an interactive shell while a drive does not answer: the run is
# not stopped half drawn; Ctrl-C then ends it.
tmux -S "$socket" -f /dev/null new-session -d -x 80 -y 25 -s stop "bash --norc --noprofile -i"
sleep 0.3
tmux -S "$socket" send-keys -t stop \
    "KOBAL_MACHINE=$work/slow.toml KOBAL_TEST_HANG_PATH=/ $KOBAL_TEST_BINARY" Enter
wait_for_pane stop "Free Space"
tmux -S "$socket" send-keys -t stop C-z
sleep 0.3
run_pid=$(pgrep -P "$(tmux -S "$socket" display -p -t stop '#{pane_pid}')" | head -1)
case "$(ps -o stat= -p "$run_pid")" in T*) fail "stop: Ctrl-Z stopped the run";; esac
tmux -S "$socket" send-keys -t stop C-c
for _ in $(seq 100); do kill -0 "$run_pid" 2>/dev/null || break; sleep 0.02; done
kill -0 "$run_pid" 2>/dev/null && fail "stop: Ctrl-C did not end the run"
[ "$(tmux -S "$socket" display -p -t stop '#{cursor_flag}')" = 1 ] || fail "stop: cursor left hidden"
tmux -S "$socket" kill-session -t stop

[ "$failures" = 0 ] && echo "PASS: terminal_tmux"
exit $((failures > 0))
