"""The cursor question on a pty played as the terminal.

Usage: cursor_question_check.py KOBAL_BINARY KOBAL_TEST_BINARY WORK_DIR

Each case says what a user would meet: a terminal that never answers, keys
typed ahead, during and after the question, pastes small and large, late
answers, standard output on another terminal, a kernel that refuses to give
keys back, and signals while the program waits. Prints one FAIL line per
broken promise; exits 1 on any, 77 when a case could not be played here (and
none failed).

Nothing here depends on how fast the machine is: a run that must last while
keys come is held until the test lets it go on (RELEASE), after its last
key, and only a wide bound is put on how long anything takes.
"""
import fcntl
import json
import os
import signal
import sys

import pty_terminal

binary, test_binary, work = sys.argv[1:4]
os.chmod(work, 0o777)  # the runs as another user write their dumps here
with open(f"{work}/quick.toml", "w") as f:
    f.write("[drives.C]\nsectors_per_cluster = 4\nfree_clusters = 100\n"
            "bytes_per_sector = 512\ntotal_clusters = 200\n")
# A drive whose request waits until the test's RELEASE (KOBAL_TEST_HANG_UNTIL),
# or five seconds if none comes.
with open(f"{work}/held.toml", "w") as f:
    f.write('live_timeout_ms = 5000\n[drives.C]\npath = "/proc"\n')

ANSWER = None  # pty_terminal writes "ESC [ 5 ; 1 R" for it
ANSWERED = b"\x1b[5;1R"
RELEASE = "release"  # as the bytes of an event: the held run goes on to its end
problems = []
not_played = []
runs = 0


def check(name, condition, detail):
    if not condition:
        problems.append(f"{name}: {detail}")


def run(held=False, **options):
    global runs
    runs += 1
    dump = f"{work}/dump{runs}.json"
    env = {"PATH": "/usr/bin:/bin", "LANG": "C.UTF-8", "TERM": "xterm",
           "XDG_CONFIG_HOME": f"{work}/config", "KOBAL_SCREEN_DUMP": dump,
           "KOBAL_MACHINE": f"{work}/{'held' if held else 'quick'}.toml"}
    if held:
        release = f"{work}/release{runs}"
        env.update(KOBAL_TEST_HANG_PATH="/proc", KOBAL_TEST_HANG_UNTIL=release)
        for key in ("at_start", "at_question"):
            options[key] = [(t, (lambda pid: open(release, "w").close()) if b is RELEASE else b)
                            for t, b in options.get(key, ())]
        options["limit"] = 10.0
    result = pty_terminal.run([test_binary if held else binary, "c"], env, **options)
    try:
        with open(dump, encoding="utf-8") as f:
            result.dump = json.load(f)
    except (OSError, ValueError):
        result.dump = None
    return result


def started_like(result, reference):
    """Whether a run drew what the reference run drew, from the same row."""
    return result.dump is not None and reference.dump is not None and \
        result.dump["cursor"] == reference.dump["cursor"] and \
        result.dump["text"] == reference.dump["text"]


def common_start(a, b):
    return next((k for k, (x, y) in enumerate(zip(a, b)) if x != y), min(len(a), len(b)))


def shown_after_question(result):
    at = result.output.find(pty_terminal.QUESTION)
    return result.output[at + 4:] if at >= 0 else result.output


def answer_shown(result):
    """Where the answer, or its echo (^[[5;1R), shows after the question."""
    shown = shown_after_question(result)
    at = max(shown.find(b"5;1R"), shown.find(b"^["))
    return shown[max(at - 20, 0):at + 20] if at >= 0 else None


# What a run draws when the terminal answers at once: from row 5, and from
# the last row, where a run that cannot ask starts too.
from_row_5 = run(at_question=[(0, ANSWER)])
from_last_row = run(at_question=[(0, b"\x1b[25;1R")])
check("reference runs", from_row_5.exit_code == 0 and from_last_row.exit_code == 0
      and not started_like(from_row_5, from_last_row),
      "the answered runs did not end well, or drew alike")

name = "a terminal that never answers"
r = run()
check(name, r.asked_at is not None, "the question was not asked")
# It waits half a second; the bound leaves room for a loaded machine.
check(name, r.took is not None and r.took < 3, f"the run took {r.took} s")
check(name, started_like(r, from_last_row), "not drawn from the last row")
check(name, r.left == b"", f"the shell gets {r.left!r}")

name = "keys typed ahead"
r = run(typed_ahead=b"ls -l")
check(name, r.asked_at is None, "asked with keys waiting")
check(name, r.left == b"ls -l", f"the shell gets {r.left!r}")

name = "keys typed before and after the answer, in a long run"
r = run(held=True, at_question=[(0.05, b"ls"), (0.3, ANSWER), (0.6, b" -l"), (0.8, RELEASE)])
check(name, r.left == b"ls -l", f"the shell gets {r.left!r}")
check(name, answer_shown(r) is None, f"the answer was shown: {answer_shown(r)!r}")

name = "a paste around the answer"
paste = b"".join(b"echo line %03d; " % k for k in range(40))  # 600 bytes
r = run(at_question=[(0.05, paste[:200]), (0.1, b"\x1b[5;1R" + paste[200:])])
check(name, r.left == paste, f"the shell gets {r.left[:60]!r}... ({len(r.left)} bytes)")
check(name, started_like(r, from_row_5), "not drawn from the answer's row")


# Pastes while the terminal has not answered, from one that fits in what
# the kernel holds for the reader (4,095 bytes) to twice that: each reaches
# the shell whole and in order. One too large to be given back is not read,
# and the run draws from the last row; an answer behind it stays behind it.
def pasted(size):
    return b"".join(b"echo %05d\n" % k for k in range(size // 11 + 1))[:size]


for size, answers in ((3000, True), (4096, False), (4096, True), (5000, True), (8192, False),
                      (8192, True)):
    name = f"a paste of {size} bytes, {'then' if answers else 'and no'} answer"
    paste = pasted(size)
    r = run(at_question=[(0.05, paste)] + ([(0.2, ANSWER)] if answers else []))
    check(name, r.left[:size] == paste,
          f"the shell gets {len(r.left)} bytes, the paste's first {common_start(r.left, paste)}")
    if size < 4095:
        check(name, r.left == paste, f"the shell gets {r.left[size:]!r} after the paste")
        check(name, started_like(r, from_row_5), "not drawn from the answer's row")
    else:
        check(name, r.left[size:] in (b"", ANSWERED), f"the shell gets {r.left[size:]!r} after it")
        check(name, started_like(r, from_last_row), "not drawn from the last row")
    check(name, b"echo" not in shown_after_question(r), "the paste was shown")

# Answers at the end of the half second and later, while the run lasts:
# never shown, never left for the shell, and the keys typed around them
# reach it in order, also those typed while the question waited.
for name, events, keys in (
        ("an answer after 0.4 s", [(0.4, ANSWER)], b""),
        ("an answer after 0.6 s", [(0.6, ANSWER)], b""),
        ("an answer after 1.2 s", [(1.2, ANSWER)], b""),
        ("keys around an answer after 0.6 s", [(0.55, b"2"), (0.6, ANSWER), (0.65, b"3")], b"23"),
        ("keys in the wait and around an answer after 1.2 s",
         [(0.1, b"1"), (1.15, b"2"), (1.2, ANSWER), (1.25, b"3")], b"123")):
    name += ", in a long run"
    r = run(held=True, at_question=events + [(1.5, RELEASE)])
    check(name, r.exit_code == 0, f"wait status {r.status}")
    check(name, r.left == keys, f"the shell gets {r.left!r}")
    check(name, answer_shown(r) is None, f"the answer was shown: {answer_shown(r)!r}")
    check(name, r.modes_after == r.modes, "terminal modes changed")

name = "standard output on another terminal, opened write-only"
r = run(output_pty=True, at_question=[(0, ANSWER)])
check(name, r.asked_at is None, "a terminal was asked")
check(name, started_like(r, from_last_row), "not drawn from the last row")
check(name, r.left == b"", f"the controlling terminal's shell gets {r.left!r}")

# A signal while the question waits for its answer: the run ends by it,
# with the terminal's modes and cursor as found and the keys read given back;
# and one after the question, with a late answer to take out.
for sig in (signal.SIGQUIT, signal.SIGUSR1, signal.SIGALRM, signal.SIGINT, signal.SIGTERM):
    name = f"{sig.name} during the question"
    r = run(held=True, at_question=[(0.02, b"ls"), (0.1, lambda pid, sig=sig: os.kill(pid, sig))])
    check(name, r.status is not None and os.WIFSIGNALED(r.status) and os.WTERMSIG(r.status) == sig,
          f"wait status {r.status}")
    check(name, r.modes_after == r.modes, "terminal modes changed")
    check(name, r.left == b"ls", f"the shell gets {r.left!r}")
    check(name, b"\x1b[?25l" not in r.output or r.output.endswith(b"\x1b[?25h"),
          f"cursor hidden: {r.output[-30:]!r}")

name = "SIGTERM after a late answer"
r = run(held=True, at_question=[(0.6, b"ls"), (0.7, ANSWER), (0.8, b" -l"),
                                (0.9, lambda pid: os.kill(pid, signal.SIGTERM))])
check(name, r.status is not None and os.WIFSIGNALED(r.status), f"wait status {r.status}")
check(name, r.modes_after == r.modes, "terminal modes changed")
check(name, r.left == b"ls -l", f"the shell gets {r.left!r}")
check(name, answer_shown(r) is None, f"the answer was shown: {answer_shown(r)!r}")

# A kernel that does not let a program give keys back (TIOCSTI refused to
# a program without CAP_SYS_ADMIN when dev.tty.legacy_tiocsti is 0): keys
# typed during the run are never read. Played as another user with the
# setting off, under a lock, and put back after.
setting = "/proc/sys/dev/tty/legacy_tiocsti"
if os.geteuid() != 0 or not os.path.exists(setting):
    not_played.append("TIOCSTI refused (needs root and dev.tty.legacy_tiocsti)")
else:
    nobody = (65534, 65534)
    with open("/run/lock/kobal-legacy-tiocsti.lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        with open(setting) as f:
            saved = f.read().strip()
        try:
            for value in ("1", "0"):
                with open(setting, "w") as f:
                    f.write(value)
                # Keys typed from the question on where it is asked, from the
                # start where it is not (no event waits for a question then).
                if value == "1":
                    events = [(0.05, b"ls"), (0.1, ANSWER), (0.3, b" -l"), (0.6, RELEASE)]
                    r = run(held=True, user=nobody, at_question=events)
                else:
                    r = run(held=True, user=nobody,
                            at_start=[(0.05, b"ls"), (0.3, b" -l"), (0.6, RELEASE)])
                name = f"keys typed as another user, legacy_tiocsti={value}"
                check(name, r.exit_code == 0, f"wait status {r.status}")
                check(name, r.left == b"ls -l", f"the shell gets {r.left!r}")
                if value == "1":
                    check(name, r.asked_at is not None, "not asked, though keys can be given back")
                    name = "keys typed as another user on a terminal it does not own (su)"
                    r = run(held=True, user=nobody, owned=False, at_question=events)
                    check(name, r.exit_code == 0, f"wait status {r.status}")
                    check(name, r.asked_at is not None, "not asked")
                    check(name, r.left == b"ls -l", f"the shell gets {r.left!r}")
                else:
                    check(name, r.asked_at is None, "asked, though keys cannot be given back")
        finally:
            with open(setting, "w") as f:
                f.write(saved)

for p in problems:
    print("FAIL: cursor question:", p)
for n in not_played:
    print("not played here:", n)
sys.exit(1 if problems else 77 if not_played else 0)
