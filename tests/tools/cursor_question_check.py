"""The cursor question on a pty played as the terminal.

Usage: cursor_question_check.py KOBAL_BINARY KOBAL_TEST_BINARY WORK_DIR

Each case says what a user would meet: a terminal that never answers, keys
typed ahead, during and after the question, a paste, a late answer, standard
output on another terminal, a kernel that refuses to give keys back, and
signals while the program waits. Prints one FAIL line per broken promise;
exits 1 on any, 77 when a case could not be played here (and none failed).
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
# A drive that hangs until its time runs out: a run of about a second.
with open(f"{work}/slow.toml", "w") as f:
    f.write('live_timeout_ms = 1000\n[drives.C]\npath = "/proc"\n')

ANSWER = None  # pty_terminal writes "ESC [ 5 ; 1 R" for it
problems = []
not_played = []
runs = 0


def check(name, condition, detail):
    if not condition:
        problems.append(f"{name}: {detail}")


def run(long=False, **options):
    global runs
    runs += 1
    dump = f"{work}/dump{runs}.json"
    env = {"PATH": "/usr/bin:/bin", "LANG": "C.UTF-8", "TERM": "xterm",
           "XDG_CONFIG_HOME": f"{work}/config", "KOBAL_SCREEN_DUMP": dump,
           "KOBAL_MACHINE": f"{work}/{'slow' if long else 'quick'}.toml"}
    if long:
        env["KOBAL_TEST_HANG_PATH"] = "/proc"
    result = pty_terminal.run([test_binary if long else binary, "c"], env, **options)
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


def shown_after_question(result):
    at = result.output.find(pty_terminal.QUESTION)
    return result.output[at + 4:] if at >= 0 else result.output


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
check(name, r.took is not None and r.took < 0.75, f"the run took {r.took} s")
check(name, started_like(r, from_last_row), "not drawn from the last row")
check(name, r.left == b"", f"the shell gets {r.left!r}")

name = "keys typed ahead"
r = run(typed_ahead=b"ls -l")
check(name, r.asked_at is None, "asked with keys waiting")
check(name, r.left == b"ls -l", f"the shell gets {r.left!r}")

name = "keys typed before and after the answer, in a long run"
r = run(long=True, at_question=[(0.05, b"ls"), (0.3, ANSWER), (0.6, b" -l")])
check(name, r.took is not None and r.took > 0.9, f"the run took {r.took} s, not a long run")
check(name, r.left == b"ls -l", f"the shell gets {r.left!r}")
check(name, b"5;1R" not in shown_after_question(r), "the answer was shown")

name = "a paste around the answer"
paste = b"".join(b"echo line %03d; " % k for k in range(40))  # 600 bytes
r = run(at_question=[(0.05, paste[:200]), (0.1, b"\x1b[5;1R" + paste[200:])])
check(name, r.left == paste, f"the shell gets {r.left[:60]!r}... ({len(r.left)} bytes)")
check(name, started_like(r, from_row_5), "not drawn from the answer's row")

name = "an answer after 0.4 s, in a long run"
r = run(long=True, at_question=[(0.4, ANSWER)])
check(name, r.left == b"", f"the shell gets {r.left!r}")
shown = shown_after_question(r)
check(name, b"5;1R" not in shown and b"^[" not in shown, f"shown: {shown[-60:]!r}")

name = "standard output on another terminal, opened write-only"
r = run(output_pty=True, at_question=[(0, ANSWER)])
check(name, r.asked_at is None, "a terminal was asked")
check(name, started_like(r, from_last_row), "not drawn from the last row")
check(name, r.left == b"", f"the controlling terminal's shell gets {r.left!r}")

# A signal while the question waits for its answer: the run ends by it,
# with the terminal's modes and cursor as found and the keys read given back.
for sig in (signal.SIGQUIT, signal.SIGUSR1, signal.SIGALRM, signal.SIGINT, signal.SIGTERM):
    name = f"{sig.name} during the question"
    r = run(at_question=[(0.02, b"ls"), (0.1, lambda pid, sig=sig: os.kill(pid, sig))])
    check(name, r.status is not None and os.WIFSIGNALED(r.status) and os.WTERMSIG(r.status) == sig,
          f"wait status {r.status}")
    check(name, r.modes_after == r.modes, "terminal modes changed")
    check(name, r.left == b"ls", f"the shell gets {r.left!r}")
    check(name, b"\x1b[?25l" not in r.output or r.output.endswith(b"\x1b[?25h"),
          f"cursor hidden: {r.output[-30:]!r}")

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
                r = run(long=True, user=nobody, at_question=[(0.1, ANSWER)],
                        at_start=[(0.05, b"ls"), (0.3, b" -l")])
                name = f"keys typed as another user, legacy_tiocsti={value}"
                check(name, r.left == b"ls -l", f"the shell gets {r.left!r}")
                if value == "1":
                    check(name, r.asked_at is not None, "not asked, though keys can be given back")
                    name = "keys typed as another user on a terminal it does not own (su)"
                    r = run(long=True, user=nobody, owned=False, at_question=[(0.1, ANSWER)],
                            at_start=[(0.05, b"ls"), (0.3, b" -l")])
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
