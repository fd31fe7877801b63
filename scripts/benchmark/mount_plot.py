# The many-mounts sets of scripts/benchmark.sh: their figures from the
# harness's JSON, the table of docs/performance.md, and the picture of run
# time against mounts (kobal beside df and duf, one line per layout).
# report.py calls figures(), section() and draw(); run alone it redraws the
# picture from the committed figures:
#
#   mount_plot.py docs/many-mounts.json docs/many-mounts.svg
import json, math, sys

PROGRAMS = [("kobal", "#1f5fbf"), ("df", "#c0392b"), ("duf", "#2e8b57")]
LAYOUTS = {  # name: (what it is, the dashes of its line)
    "binds-then-tmpfs": ("binds, then as many tmpfs inside one more bind", ""),
    "binds": ("binds of one folder", "7 4"),
    "containers": ("containers: a tmpfs, a bound root, proc and a tmpfs in it, every other covered",
                   "2 3"),
    "tmpfs": ("tmpfs only", "9 3 2 3"),
}


def figures(work):
    """Per set (LAYOUT-COUNT): its mounts and each program's medians."""
    data = json.load(open(f"{work}/mounts.json"))
    counts = dict(line.split() for line in open(f"{work}/mounts.counts"))
    sets = {}
    for key, entry in data["commands"].items():
        name, program = key.split("/", 1)
        layout, count = name.rsplit("-", 1)
        s = sets.setdefault(name, {"layout": layout, "count": int(count),
                                   "mounts": int(counts[name]), "programs": {}})
        s["programs"][program] = {k: round(v, 3) for k, v in entry.items()}
    return {"rounds": data["rounds"], "sets": sets}


def section(figs, w):
    sets = sorted(figs["sets"].values(), key=lambda s: (list(LAYOUTS).index(s["layout"]), s["count"]))
    w("## Many mounts")
    w("")
    counts = sorted({s["count"] for s in sets})
    counts = ", ".join(f"{c:,}" for c in counts[:-1]) + f" and {counts[-1]:,}"
    w("Hosts of containers and of many snaps carry thousands of mounts. Each layout below is")
    w("made in a private mount namespace of its own (`scripts/benchmark/mount_layout.py`) at")
    w(f"{counts} mounts beside the host's own; the binds are of a folder of")
    w("the disk the build folder is on. kobal, df and duf run in every set in the same rounds")
    w(f"({figs['rounds']} rounds after 20 to warm up); times are medians, and kobal / df the")
    w("median of the per-round ratios.")
    w("")
    w("![Run time against the number of mounts, kobal beside df and duf, one line per "
      "layout](many-mounts.svg)")
    w("")
    before = any("kobal-baseline" in s["programs"] for s in sets)
    head = "| layout | mounts | kobal | df | duf | kobal / df, wall | kobal / df, CPU |"
    rule = "|---|---:|---:|---:|---:|---:|---:|"
    if before:
        head, rule = head + " baseline |", rule + "---:|"
    w(head)
    w(rule)
    met = True
    for s in sets:
        p = s["programs"]
        row = (f"| {LAYOUTS[s['layout']][0]} | {s['mounts']:,} | {p['kobal']['wall']:.1f} ms | "
               f"{p['df']['wall']:.1f} ms | {p['duf']['wall']:.1f} ms | "
               f"{p['df']['wall_ratio']:.2f} | {p['df']['cpu_ratio']:.2f} |")
        if before:
            b = p.get("kobal-baseline")
            row += f" {b['wall']:.1f} ms |" if b else " |"
        w(row)
        if s["count"] >= 8000:
            met = met and p["df"]["wall_ratio"] <= 1
    w("")
    if before:
        w("\"baseline\" is the build named by KOBAL_BENCH_BASELINE, in the same rounds, at the")
        w("smallest count.")
        w("")
    w("Before the mount list took time in proportion to the mounts (commit 177122e, measured")
    w("as the baseline of these sets on 2027-01-04), kobal took 370.7 ms at 2,022 mounts of")
    w("binds then tmpfs, 18.1 ms of binds of one folder, 128.5 ms of containers and 3.7 ms of")
    w("tmpfs only, and 19.3-19.9 s at 8,022 mounts of binds then tmpfs (two runs).")
    w("")
    w(f"Target: at 8,000 and 20,000 mounts in every layout, kobal's run at most df's (wall): "
      f"{'met' if met else '**not met**'}.")
    w("")


def draw(figs, path):
    width, height = 760, 470
    left, right, top, bottom = 64, 250, 24, 52
    sets = list(figs["sets"].values())
    most = max(s["mounts"] for s in sets)
    xmax = math.ceil(most / 5000) * 5000
    times = [p["wall"] for s in sets for p in s["programs"].values()]
    ylo = 10 ** math.floor(math.log10(min(times)))
    yhi = 10 ** math.ceil(math.log10(max(times)))
    def x(mounts):
        return left + (width - left - right) * mounts / xmax
    def y(ms):
        return top + (height - top - bottom) * (1 - math.log10(ms / ylo) / math.log10(yhi / ylo))
    out = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
           f'viewBox="0 0 {width} {height}" font-family="sans-serif" font-size="12">',
           f'<rect width="{width}" height="{height}" fill="white"/>']
    # The grid: every 5,000 mounts, and 1, 2, 5 of each power of ten.
    for m in range(0, xmax + 1, 5000):
        out.append(f'<line x1="{x(m):.1f}" y1="{top}" x2="{x(m):.1f}" y2="{height - bottom}" '
                   'stroke="#ddd"/>')
        out.append(f'<text x="{x(m):.1f}" y="{height - bottom + 16}" text-anchor="middle">'
                   f'{m:,}</text>')
    decade = ylo
    while decade <= yhi:
        for k in (1, 2, 5):
            ms = decade * k
            if ms > yhi:
                break
            out.append(f'<line x1="{left}" y1="{y(ms):.1f}" x2="{width - right}" y2="{y(ms):.1f}" '
                       f'stroke="{"#bbb" if k == 1 else "#eee"}"/>')
            out.append(f'<text x="{left - 6}" y="{y(ms) + 4:.1f}" text-anchor="end">{ms:g}</text>')
        decade *= 10
    out.append(f'<text x="{(left + width - right) / 2:.1f}" y="{height - 12}" '
               'text-anchor="middle">mounts</text>')
    out.append(f'<text transform="translate(16 {(top + height - bottom) / 2:.1f}) rotate(-90)" '
               'text-anchor="middle">wall time of a run (ms, log scale)</text>')
    for layout, (_, dashes) in LAYOUTS.items():
        points = sorted((s["mounts"], s["programs"]) for s in sets if s["layout"] == layout)
        for program, colour in PROGRAMS:
            line = " ".join(f"{x(m):.1f},{y(p[program]['wall']):.1f}" for m, p in points)
            dash = f' stroke-dasharray="{dashes}"' if dashes else ""
            out.append(f'<polyline points="{line}" fill="none" stroke="{colour}" '
                       f'stroke-width="2"{dash}/>')
            for m, p in points:
                out.append(f'<circle cx="{x(m):.1f}" cy="{y(p[program]["wall"]):.1f}" r="2.5" '
                           f'fill="{colour}"/>')
    # The key: a colour for each program, a dash for each layout.
    kx, ky = width - right + 16, top + 8
    for program, colour in PROGRAMS:
        out.append(f'<line x1="{kx}" y1="{ky}" x2="{kx + 28}" y2="{ky}" stroke="{colour}" '
                   'stroke-width="3"/>')
        out.append(f'<text x="{kx + 36}" y="{ky + 4}">{program}</text>')
        ky += 20
    ky += 10
    for layout, (what, dashes) in LAYOUTS.items():
        dash = f' stroke-dasharray="{dashes}"' if dashes else ""
        out.append(f'<line x1="{kx}" y1="{ky}" x2="{kx + 28}" y2="{ky}" stroke="#333" '
                   f'stroke-width="2"{dash}/>')
        words, row = what.split(), ""
        lines = []
        for word in words:  # wrapped at about 26 characters
            if row and len(row) + len(word) > 26:
                lines.append(row)
                row = word
            else:
                row = f"{row} {word}".strip()
        lines.append(row)
        for k, text in enumerate(lines):
            out.append(f'<text x="{kx + 36}" y="{ky + 4 + 14 * k}">{text}</text>')
        ky += 14 * len(lines) + 12
    out.append("</svg>")
    open(path, "w").write("\n".join(out) + "\n")


if __name__ == "__main__":
    draw(json.load(open(sys.argv[1])), sys.argv[2])
