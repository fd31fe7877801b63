# Draws a tmux pane, captured with its colours (capture-pane -p -e -N), as
# an SVG file: every cell a character of a monospace grid in the colours of
# the PC's text mode, the cursor a block, nothing below the cursor's row.
# FINGERPRINT, when not empty, goes in the picture's description.
#
#   pane_svg.py CAPTURE "CURSOR-X CURSOR-Y" OUT.svg FINGERPRINT
import re, sys
from xml.sax.saxutils import escape
capture_path, cursor, svg_path, script_print = sys.argv[1:5]
cursor_x, cursor_y = (int(v) for v in cursor.split())
# ANSI colour numbers 0..15 in the colours of the PC's text mode (brown
# where ANSI has a dark yellow); the terminal's default is light grey on black.
palette = ["#000000", "#AA0000", "#00AA00", "#AA5500", "#0000AA", "#AA00AA", "#00AAAA", "#AAAAAA",
           "#555555", "#FF5555", "#55FF55", "#FFFF55", "#5555FF", "#FF55FF", "#55FFFF", "#FFFFFF"]
DEFAULT_FG, DEFAULT_BG = 7, 0

rows = []
fg, bg = DEFAULT_FG, DEFAULT_BG
for line in open(capture_path, encoding="utf-8").read().split("\n")[:25]:
    cells = []
    at = 0
    while at < len(line):
        sgr = re.match(r"\x1b\[([0-9;]*)m", line[at:])
        if sgr:
            codes = [int(c) if c else 0 for c in sgr.group(1).split(";")]
            k = 0
            while k < len(codes):
                c = codes[k]
                if c == 0: fg, bg = DEFAULT_FG, DEFAULT_BG
                elif 30 <= c <= 37: fg = c - 30
                elif 90 <= c <= 97: fg = c - 90 + 8
                elif c == 39: fg = DEFAULT_FG
                elif 40 <= c <= 47: bg = c - 40
                elif 100 <= c <= 107: bg = c - 100 + 8
                elif c == 49: bg = DEFAULT_BG
                elif c in (38, 48) and k + 2 < len(codes) and codes[k + 1] == 5 and codes[k + 2] < 16:
                    if c == 38: fg = codes[k + 2]
                    else: bg = codes[k + 2]
                    k += 2
                k += 1
            at += sgr.end()
            continue
        cells.append((line[at], fg, bg))
        at += 1
    cells += [(" ", DEFAULT_FG, DEFAULT_BG)] * (80 - len(cells))
    rows.append(cells[:80])
rows = rows[:cursor_y + 1]  # nothing below the prompt

CELL_W, CELL_H, BASELINE, PAD = 9, 18, 14, 8
width, height = 2 * PAD + 80 * CELL_W, 2 * PAD + len(rows) * CELL_H
svg = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
       f'viewBox="0 0 {width} {height}" font-family="DejaVu Sans Mono, Liberation Mono, '
       f'Menlo, Consolas, monospace" font-size="15">',
       f'<rect width="{width}" height="{height}" fill="{palette[DEFAULT_BG]}"/>',
       '<g shape-rendering="crispEdges">']
if script_print:
    svg.insert(1, f'<desc>drawn by scripts/screenshots.sh, SHA-256 {script_print}</desc>')
def runs(cells, key):
    start = 0
    for end in range(1, len(cells) + 1):
        if end == len(cells) or key(cells[end]) != key(cells[start]):
            yield start, end
            start = end
for r, cells in enumerate(rows):
    for start, end in runs(cells, lambda cell: cell[2]):
        if cells[start][2] != DEFAULT_BG:
            svg.append(f'<rect x="{PAD + start * CELL_W}" y="{PAD + r * CELL_H}" '
                       f'width="{(end - start) * CELL_W}" height="{CELL_H}" fill="{palette[cells[start][2]]}"/>')
svg.append(f'<rect x="{PAD + cursor_x * CELL_W}" y="{PAD + cursor_y * CELL_H}" width="{CELL_W}" '
           f'height="{CELL_H}" fill="{palette[DEFAULT_FG]}"/>')
svg.append('</g>')
for r, cells in enumerate(rows):
    for start, end in runs(cells, lambda cell: cell[1]):
        text = "".join(cell[0] for cell in cells[start:end])
        stripped = text.strip(" ")
        if not stripped:
            continue
        first = start + len(text) - len(text.lstrip(" "))
        xs = " ".join(str(PAD + (first + i) * CELL_W) for i in range(len(stripped)))
        svg.append(f'<text x="{xs}" y="{PAD + r * CELL_H + BASELINE}" fill="{palette[cells[start][1]]}" '
                   f'xml:space="preserve">{escape(stripped)}</text>')
svg.append('</svg>')
open(svg_path, "w", encoding="utf-8").write("\n".join(svg) + "\n")
