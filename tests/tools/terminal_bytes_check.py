"""What reaches a terminal (a pty played by the test) from a run: no byte of
the screen as a control byte, no colour with NO_COLOR, and without a usable
TERM plain lines only, the screen's rows.

Usage: terminal_bytes_check.py KOBAL_BINARY WORK_DIR
"""
import json
import re
import subprocess
import sys

import pty_terminal

binary, work = sys.argv[1:3]
with open(f"{work}/odd-label.toml", "w") as f:
    f.write('[drives.C]\nsectors_per_cluster = 4\nfree_clusters = 100\nbytes_per_sector = 512\n'
            'total_clusters = 200\n[drives.C.label]\nname = "A\\u0001B\\u001bC\\u2302D\\u0007E"\n')
env = {"PATH": "/usr/bin:/bin", "LANG": "C.UTF-8", "XDG_CONFIG_HOME": f"{work}/config",
       "KOBAL_MACHINE": f"{work}/odd-label.toml", "KOBAL_SCREEN_DUMP": f"{work}/pty.dump"}
problems = []


def check(name, condition, detail=""):
    if not condition:
        problems.append(f"{name}: {detail}")


# The limit only stops a run that never ends: a loaded machine is far from it.
def run(extra, typed_ahead=b""):
    return pty_terminal.run([binary, "c"], {**env, **extra}, typed_ahead=typed_ahead, limit=30.0)


# A label whose bytes are control codes: on a terminal that takes control
# sequences and on one that does not, each shows as its glyph.
for term in ("xterm", None):
    name = f"control bytes in a label, TERM={term!r}"
    r = run({"TERM": term})
    check(name, r.exit_code == 0, f"wait status {r.status}")
    plain = re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]", b"", r.output)
    controls = sorted({b for b in plain if (b < 32 and b not in (10, 13)) or b == 127})
    check(name, not controls, f"control bytes on the terminal: {controls}")
    for glyph in ("\u263a", "\u2190", "\u2302"):  # bytes 1, 27 and 127 in code page 437
        check(name, glyph.encode() in plain, f"glyph {glyph!r} missing")

# NO_COLOR: not one SGR sequence on a terminal that takes them.
r = run({"TERM": "xterm", "NO_COLOR": "1"})
check("NO_COLOR", r.exit_code == 0 and b"\x1b[?25l" in r.output, f"wait status {r.status}")
check("NO_COLOR", not re.search(rb"\x1b\[[0-9;]*m", r.output), "colours sent to the terminal")

# No usable TERM: the report as plain lines, not one control sequence; the
# lines are the screen's rows, after the blank lines the report starts with.
for term in ("dumb", "", None):
    r = run({"TERM": term}, typed_ahead=b"ls")
    name = f"TERM={term!r}"
    check(name, r.exit_code == 0, f"wait status {r.status}")
    check(name, r.left == b"ls", f"the shell gets {r.left!r}")
    text = r.output[2:]  # the echo of the keys typed ahead
    controls = sorted({b for b in text.replace(b"\r\n", b"\n") if b < 32 and b != 10 or b == 127})
    check(name, not controls, f"control bytes {controls}: {text[:80]!r}")
    with open(f"{work}/pty.dump", encoding="utf-8") as f:
        dump = json.load(f)
    rows = [row.replace("\x00", " ").rstrip() for row in dump["text"]]
    shown = [k for k, row in enumerate(rows) if row]
    want = rows[shown[0]:shown[-1] + 1]
    got = text.decode("utf-8", "replace").replace("\r\n", "\n").split("\n")
    # The blank lines before the first are those of the redirected report.
    leading = next(k for k, line in enumerate(got) if line.strip())
    redirected = subprocess.run([binary, "c"], env={**env, "TERM": "dumb"}, stdout=subprocess.PIPE)
    redirected_leading = next(k for k, line in enumerate(redirected.stdout.split(b"\n"))
                              if line.strip())
    check(name, leading == redirected_leading,
          f"{leading} blank lines first, the redirected report has {redirected_leading}")
    got = got[leading:]
    check(name, got[:len(want)] == want and all(not line.strip() for line in got[len(want):]),
          f"lines {got!r}, screen {want!r}")

for p in problems:
    print("FAIL: pty:", p)
sys.exit(1 if problems else 0)
