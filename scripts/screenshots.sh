#!/usr/bin/env bash
# Draws the pictures of the real terminal that the README shows: kobal runs
# in a tmux pane of 80 x 25 on the described machine with a compression
# driver (examples/dos622-stacker.toml, shown on the terminal instead of its
# own screen), the pane is captured with its colours, and every cell becomes
# a character of a monospace grid in an SVG file, in the colours of the PC's
# text mode.
#
#   scripts/screenshots.sh [FOLDER]     (default: docs/)
#
# KOBAL_BINARY names the program (default build/kobal). Run it again after a
# change to the report; tests/scripts/docs_pictures.sh fails while the
# committed pictures differ from what it draws.
set -euo pipefail
source_dir="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$source_dir/docs}"
binary="$(realpath "${KOBAL_BINARY:-$source_dir/build/kobal}")"
for tool in tmux python3; do
  command -v "$tool" >/dev/null || { echo "$0: $tool is not installed" >&2; exit 1; }
done
[ -x "$binary" ] || { echo "$0: no program at $binary (build it first)" >&2; exit 1; }
mkdir -p "$out"
out="$(cd "$out" && pwd)"

work="$(mktemp -d)"
socket="$work/tmux.socket"
trap 'tmux -S "$socket" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT

# The example without its [screen] table (the last table of the file), so
# that the report goes to the terminal.
sed '/^\[screen\]/,$d' "$source_dir/examples/dos622-stacker.toml" >"$work/machine.toml"

# shot NAME ARGUMENTS: the pane after "$ kobal ARGUMENTS" has run and the
# shell's prompt is back.
shot() {
  local name=$1 arguments=$2
  cat >"$work/$name.sh" <<EOF
printf '\$ kobal%s\n' "${arguments:+ $arguments}"
env -i PATH=/usr/bin:/bin LANG=C.UTF-8 TERM=tmux-256color XDG_CONFIG_HOME="$work/config" \
  KOBAL_MACHINE="$work/machine.toml" "$binary" $arguments
printf '\$ '
touch "$work/$name.done"
exec sleep 60
EOF
  tmux -S "$socket" -f /dev/null new-session -d -x 80 -y 25 -s "$name" "bash --norc --noprofile $work/$name.sh"
  for _ in $(seq 100); do [ -e "$work/$name.done" ] && break; sleep 0.05; done
  [ -e "$work/$name.done" ] || { echo "$0: $name: the run did not end" >&2; exit 1; }
  sleep 0.1
  tmux -S "$socket" capture-pane -p -e -N -t "$name" >"$work/$name.capture"
  tmux -S "$socket" display -p -t "$name" '#{cursor_x} #{cursor_y}' >"$work/$name.cursor"
  tmux -S "$socket" kill-session -t "$name"
  python3 - "$work/$name.capture" "$(cat "$work/$name.cursor")" "$out/$name.svg" <<'PYTHON'
import re, sys
from xml.sax.saxutils import escape
capture_path, cursor, svg_path = sys.argv[1:4]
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
PYTHON
  echo "$out/$name.svg"
}

shot report ""
shot report-kilobytes "/k"
shot help "/?"
