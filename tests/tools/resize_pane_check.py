"""After a resize during a run: every row of the screen is in the pane whole,
in order and in its colours, as lines the pane wrapped itself, and the
shell's AFTER stands on a line of its own after them.

Usage: resize_pane_check.py CAPTURE DUMP
"""
import sys, pane
lines = [pane.trimmed(row) for row in pane.capture(sys.argv[1])]
dump, want = pane.dump_rows(sys.argv[2])
want = [pane.trimmed(row) for row in want]
shown = [r for r, row in enumerate(want) if row]
cursor_row, cursor_column = dump["cursor"][0] - 1, dump["cursor"][1] - 1
# The shell's AFTER starts a line: the cursor's row when nothing shows
# before the cursor there, else the next.
_, full = pane.dump_rows(sys.argv[2])
ended = cursor_row + 1 if pane.text(full[cursor_row][:cursor_column]) else cursor_row
expected = want[shown[0]:ended] + [[(ch, pane.DEFAULT) for ch in "AFTER"]]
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
