#!/usr/bin/env bash
# The README's pictures are what scripts/screenshots.sh draws from the
# program as it is now: a change to what the program shows on a terminal
# fails here until the pictures are drawn again.
# - The described machine's pictures: the same bytes as a fresh drawing.
# - The host's own drives (host.svg) differ from machine to machine: it
#   carries the fingerprint of the scripts that drew it, which must be that
#   of the current scripts, and its rows down to the header's rule (the
#   banner and the column heads) must be those that the program draws here.
# - KOBAL.COM under DOSBox (dosbox.png, DOSBox's own screenshot, which needs
#   an X server to redraw): a PNG of DOSBox's 640 x 400 text screen that
#   carries the SHA-256 of the report KOBAL.COM writes in the same session,
#   which must be that of the report it writes now.
set -u
source "$(dirname "$0")/../tools/suite_env.sh" KOBAL_BINARY KOBAL_SOURCE_DIR
for tool in tmux python3; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
docs="$KOBAL_SOURCE_DIR/docs"
KOBAL_BINARY="$KOBAL_BINARY" bash "$KOBAL_SOURCE_DIR/scripts/screenshots.sh" --terminal "$work" >/dev/null 2>"$work/err" ||
    { cat "$work/err"; echo "FAIL: scripts/screenshots.sh"; exit 1; }
for name in report report-kilobytes help; do
    if ! cmp -s "$work/$name.svg" "$docs/$name.svg"; then
        fail "docs/$name.svg is not what the program shows now (run scripts/screenshots.sh)"
        diff <(tr '>' '\n' <"$docs/$name.svg") <(tr '>' '\n' <"$work/$name.svg") | head -10
    fi
done
[ "$(ls "$work"/*.svg | wc -l)" = 4 ] || fail "not four pictures drawn"

print=$(bash "$KOBAL_SOURCE_DIR/scripts/screenshots.sh" --fingerprint)
grep -q "<desc>drawn by scripts/screenshots.sh, SHA-256 $print</desc>" "$docs/host.svg" ||
    fail "docs/host.svg was not drawn by the current scripts/screenshots.sh (run it)"
python3 - "$docs/host.svg" "$work/host.svg" <<'PYTHON' || fail "docs/host.svg: the banner and column heads are not what the program shows now"
import re, sys
def header(path):
    rows = {}
    for line in open(path, encoding="utf-8"):
        y = re.search(r' y="(\d+)"', line)
        if y and (line.startswith("<text") or line.startswith("<rect x=")):
            row = (int(y.group(1)) - 8) // 18
            rows.setdefault(row, []).append(line)
    rule = min(r for r, lines in rows.items() if any("\u2500" in l for l in lines))
    return [rows.get(r, []) for r in range(rule + 1)]
sys.exit(header(sys.argv[1]) != header(sys.argv[2]))
PYTHON

dos_program="$(dirname "$KOBAL_BINARY")/dos/KOBAL.COM"
if [ -f "$dos_program" ] && command -v dosbox >/dev/null; then
    KOBAL_BINARY="$KOBAL_BINARY" bash "$KOBAL_SOURCE_DIR/scripts/screenshots.sh" --dosbox-report "$work/REPORT.TXT" ||
        fail "KOBAL.COM under DOSBox wrote no report"
    python3 - "$docs/dosbox.png" "$work/REPORT.TXT" <<'PYTHON' || fail "docs/dosbox.png"
import hashlib, struct, sys
png, report = sys.argv[1:3]
data = open(png, "rb").read()
problems = []
if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
    sys.exit("not a PNG")
if struct.unpack(">II", data[16:24]) != (640, 400):
    problems.append(f"{struct.unpack('>II', data[16:24])} pixels, not DOSBox's 640 x 400 text screen")
text = b"tEXtKOBAL report SHA-256\0"
at = data.find(text)
shown = data[at + len(text):at + len(text) + 64].decode() if at >= 0 else "none"
now = hashlib.sha256(open(report, "rb").read()).hexdigest()
if shown != now:
    problems.append(f"shows the report {shown}, KOBAL.COM writes {now} now (run scripts/screenshots.sh)")
for p in problems:
    print("docs/dosbox.png:", p)
sys.exit(1 if problems else 0)
PYTHON
else
    echo "note: docs/dosbox.png is not checked: this build has no KOBAL.COM or no dosbox"
fi
[ "$failures" = 0 ] && echo "PASS: docs_pictures"
exit $((failures > 0))
