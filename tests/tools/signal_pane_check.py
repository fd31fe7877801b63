"""After a signal ended a run: every row drawn before it is unchanged, and
the shell's AFTER stands on the row below the last one drawn, in the
terminal's colours.

Usage: signal_pane_check.py CAPTURE_BEFORE CAPTURE_AFTER
"""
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
