"""The program on a pseudo-terminal that the test plays as the terminal.

run() starts the program as the only process of a new session whose
controlling terminal is a fresh pty, writes what the terminal "types" at
the times given, answers the cursor question as told, and returns what the
terminal received, how the run ended, the terminal's modes before and after,
and what is left in its input for the shell that would read next.
"""
import fcntl
import os
import select
import struct
import termios
import time

QUESTION = b"\x1b[6n"


def _size(fd, rows, columns):
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))


def _drain(slave):
    """What a shell reading the terminal next would get.

    The kernel holds 4,095 bytes of input for the reader and hands it the
    rest of a longer paste only once it has read those, a moment later: an
    empty read ends the drain only when nothing more comes for a while.
    """
    raw = termios.tcgetattr(slave)
    raw[3] &= ~(termios.ICANON | termios.ECHO)
    raw[6][termios.VMIN] = raw[6][termios.VTIME] = 0
    termios.tcsetattr(slave, termios.TCSANOW, raw)
    left = b""
    while True:
        chunk = os.read(slave, 65536)
        if chunk:
            left += chunk
        elif not select.select([slave], [], [], 0.25)[0]:
            return left


class Result:
    def __init__(self, **fields):
        self.__dict__.update(fields)

    @property
    def exit_code(self):
        return os.waitstatus_to_exitcode(self.status) if self.status is not None else None


def run(argv, env, typed_ahead=b"", at_start=(), at_question=(), rows=25, columns=80,
        output_pty=False, user=None, owned=True, limit=6.0):
    """Runs argv on a pty.

    typed_ahead: written before the program starts. at_start / at_question:
    (seconds, bytes) written that long after the start, or after the
    question is first seen; None as the bytes stands for the answer
    "ESC [ 5 ; 1 R", and a function is called with the program's process id
    (to send it a signal). output_pty: the
    program's standard output is a second pty, opened write-only, whose
    output is returned as `output` (the controlling pty's as `tty_output`).
    user: (uid, gid) to run as, with the ptys given to that user unless not
    `owned` (as after su, where the terminal stays its first user's).
    """
    master, slave = os.openpty()
    _size(slave, rows, columns)
    out_master = out_slave = None
    if output_pty:
        out_master, out_slave = os.openpty()
        _size(out_slave, rows, columns)
    if user is not None and owned:
        for fd in (slave, out_slave):
            if fd is not None:
                os.fchown(fd, user[0], user[1])
    modes = termios.tcgetattr(slave)
    if typed_ahead:
        os.write(master, typed_ahead)
    start = time.monotonic()
    pid = os.fork()
    if pid == 0:
        try:
            os.setsid()
            fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
            for fd in (0, 1, 2):
                os.dup2(slave, fd)
            if output_pty:
                os.dup2(os.open(os.ttyname(out_slave), os.O_WRONLY | os.O_NOCTTY), 1)
            if user is not None:
                os.setgroups([])
                os.setgid(user[1])
                os.setuid(user[0])
            os.execve(argv[0], argv, {k: v for k, v in env.items() if v is not None})
        finally:
            os._exit(127)
    pending = [(t, b) for t, b in at_start]
    asked_at = None
    tty_out, out, status, took = b"", b"", None, None
    while time.monotonic() - start < limit:
        now = time.monotonic() - start
        for item in [p for p in pending if p[0] <= now]:
            pending.remove(item)
            if callable(item[1]):
                item[1](pid)
            else:
                os.write(master, item[1] if item[1] is not None else b"\x1b[5;1R")
        watched = [master] + ([out_master] if out_master is not None else [])
        ready, _, _ = select.select(watched, [], [], 0.005)
        for fd in ready:
            try:
                chunk = os.read(fd, 65536)
            except OSError:
                chunk = b""
            if fd == master:
                tty_out += chunk
            else:
                out += chunk
        if asked_at is None and QUESTION in tty_out + out:
            asked_at = time.monotonic() - start
            pending += [(asked_at + t, b) for t, b in at_question]
        if status is None:
            done, word = os.waitpid(pid, os.WNOHANG)
            if done:
                status, took = word, time.monotonic() - start
                quiet_since = time.monotonic()
        elif ready:
            quiet_since = time.monotonic()
        elif not pending and time.monotonic() - quiet_since >= 0.25:
            # What the program wrote before it ended reaches the master
            # through the kernel's flip buffer, which a loaded machine may
            # be slow to push: the output is whole once it stays quiet.
            break
    if status is None:
        os.kill(pid, 9)
        os.waitpid(pid, 0)
    after = termios.tcgetattr(slave)
    left = _drain(slave)
    for fd in (master, slave, out_master, out_slave):
        if fd is not None:
            os.close(fd)
    return Result(output=out if output_pty else tty_out, tty_output=tty_out, status=status,
                  took=took, modes=modes, modes_after=after, left=left, asked_at=asked_at)
