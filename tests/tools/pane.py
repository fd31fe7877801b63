"""Reading tmux panes: a capture (capture-pane -e) as rows of cells, each a
character and its colours (foreground, background, blink; None for the
terminal's own), and a screen dump's cells in the same form."""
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
