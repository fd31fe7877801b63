"""Compares a pane with a screen dump: every cell's character and colours,
and the cursor, which stands at the start of its row when nothing shows
before it there (where a report that ended in a full row left it past the
wrap), else at the start of the next line.

Usage: compare_pane.py CAPTURE DUMP "X Y" colour|plain [OFFSET [KEPT]]
plain: NO_COLOR, no SGR at all on the terminal; OFFSET: the pane row of the
dump's first row (from 0); KEPT: the text the pane's last row keeps (the
dump's last row is then not compared).
"""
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
end_row, end_column = dump["cursor"][0] - 1, min(dump["cursor"][1], cols) - 1
if pane.text(want[end_row][:end_column]) and offset + end_row + 1 >= len(shown):
    offset -= 1  # the line the cursor went to scrolled the pane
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
want_cursor = (0, min(offset + end_row + (1 if pane.text(want[end_row][:end_column]) else 0),
                     len(shown) - 1))
got_cursor = tuple(int(v) for v in cursor.split())
if got_cursor != want_cursor:
    bad.append(f"cursor: pane {got_cursor}, not {want_cursor} (the dump has {dump['cursor']})")
for line in bad[:10]:
    print(line)
sys.exit(1 if bad else 0)
