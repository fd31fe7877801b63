# Writes docs/performance.md from the figures that scripts/benchmark.sh left
# in its work folder: the harness's JSON (host, through-helper, figures and,
# with the drive sets, sets), each set's .rows and .calls, and first-use.lines.
#
#   report.py WORK NAMESPACE(yes|no) OUT ROUNDS LINK COMMIT BUILD-TYPE
import datetime, json, os, statistics, sys
work, namespace, out, rounds, link, commit, build_type = sys.argv[1:]
cpu = next(l.split(":", 1)[1].strip() for l in open("/proc/cpuinfo") if l.startswith("model name"))
today = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d")
def load(name):
    # A drive set's figures are filed in sets.json under its name.
    if name.startswith("added"):
        every = json.load(open(f"{work}/sets.json"))["commands"]
        data = {k.split("/", 1)[1]: v for k, v in every.items() if k.startswith(name + "/")}
    else:
        data = json.load(open(f"{work}/{name}.json"))["commands"]
    rows = int(open(f"{work}/{name}.rows").read())
    calls = dict(l.strip().split("=") for l in open(f"{work}/{name}.calls"))
    return data, rows, calls
def count(calls, key):
    # An instruction count; None where valgrind could not run the program.
    return int(calls[key]) if calls.get(key) else None
def counted(value, form=""):
    return "—" if value is None else format(value, form)
def verdict(ok):
    return "met" if ok else "**not met**"
lines = []
w = lines.append
w("# Performance")
w("")
w(f"Measured by `scripts/benchmark.sh` on {today}, one machine, one run: {cpu},")
w(f"{len(os.sched_getaffinity(0))} CPUs, Linux {os.uname().release}, commit {commit}, "
  f"a {build_type or 'RelWithDebInfo'} build,")
load_start = open(f"{work}/load").read().split()
load_end = open("/proc/loadavg").read().split()[:3]
w(f"linked {link}. Load average (1, 5, 15 minutes): {', '.join(load_start)} as the run")
w(f"started, {', '.join(load_end)} as it ended.")
w("")
w("Each figure is a whole process, its output redirected to /dev/null: `kobal` (the")
w("default report on the host's own machine) and `df`, `dfc` and `duf` as they are run,")
w(f"with no arguments. Each round runs every program once, in reverse order every other")
w(f"round; {rounds} rounds after 20 to warm up. Times are medians; a ratio is the median")
w("of the per-round ratios kobal / other. CPU time is user + system time of the process")
w("and its threads. Instructions are user space only (callgrind); valgrind does not know")
w("the kernel's mount list (listmount, statmount), so under it kobal reads mountinfo")
w("instead, and its counts are of that path; a count it could not take (valgrind")
w("refuses a clone that shares the memory, as the label probes' is) is shown as —.")
w("")
def table(name, title, target):
    data, rows, calls = load(name)
    w(f"## {title}")
    w("")
    w(f"kobal reported {rows} drive rows (A: and B: included). strace -f counts "
      f"{calls['kobal_statfs']} statfs call(s) and {calls['kobal_tasks']} thread(s) or "
      f"process(es) started by kobal.")
    w("")
    w("| | kobal | df | dfc | duf |")
    w("|---|---:|---:|---:|---:|")
    cmds = ["kobal", "df", "dfc", "duf"]
    w("| wall time (ms) | " + " | ".join(f"{data[c]['wall']:.3f}" for c in cmds) + " |")
    w("| CPU time (ms) | " + " | ".join(f"{data[c]['cpu']:.3f}" for c in cmds) + " |")
    w("| kobal / other, wall | | " + " | ".join(f"{data[c]['wall_ratio']:.2f}" for c in cmds[1:]) + " |")
    w("| kobal / other, CPU | | " + " | ".join(f"{data[c]['cpu_ratio']:.2f}" for c in cmds[1:]) + " |")
    ir_k, ir_d = count(calls, "kobal_ir"), count(calls, "df_ir")
    w(f"| instructions | {counted(ir_k)} | {counted(ir_d)} | | |")
    w("")
    ok_wall = data["df"]["wall_ratio"] <= target
    ok_cpu = data["df"]["cpu_ratio"] <= target
    floor = data["kobal --version"]
    w(f"`kobal --version`, which starts and ends the same process and prints one line, "
      f"takes {floor['wall']:.3f} ms wall and {floor['cpu']:.3f} ms CPU: "
      f"{floor['wall'] / data['df']['wall']:.2f} and "
      f"{floor['cpu'] / data['df']['cpu']:.2f} of df's.")
    w("")
    empty = data["empty"]
    w(f"An empty C++ program with the same link takes {empty['wall']:.3f} ms wall and "
      f"{empty['cpu']:.3f} ms CPU: {empty['wall'] / data['df']['wall']:.2f} and "
      f"{empty['cpu'] / data['df']['cpu']:.2f} of df's. The target leaves kobal's own work "
      f"{target * data['df']['wall'] - empty['wall']:.3f} ms wall and "
      f"{target * data['df']['cpu'] - empty['cpu']:.3f} ms CPU above it; it takes "
      f"{data['kobal']['wall'] - empty['wall']:.3f} ms and "
      f"{data['kobal']['cpu'] - empty['cpu']:.3f} ms.")
    w("")
    calls_only = data["syscalls"]
    w(f"The system calls alone: a program with the same link that makes the calls of "
      f"kobal's run from main on, replayed from its strace ({calls['replayed']} calls; the "
      f"mount list, the drives' figures and labels, the write), takes "
      f"{calls_only['wall']:.3f} ms wall and {calls_only['cpu']:.3f} ms CPU: "
      f"{calls_only['wall'] / data['df']['wall']:.2f} and "
      f"{calls_only['cpu'] / data['df']['cpu']:.2f} of df's. What the target leaves above "
      f"them for the rest of kobal (the C++ runtime, the simulated PC and the program on it) "
      f"is {target * data['df']['wall'] - calls_only['wall']:.3f} ms wall and "
      f"{target * data['df']['cpu'] - calls_only['cpu']:.3f} ms CPU; that rest takes "
      f"{data['kobal']['wall'] - calls_only['wall']:.3f} ms and "
      f"{data['kobal']['cpu'] - calls_only['cpu']:.3f} ms.")
    w("")
    w(f"Target: wall and CPU time at most {target} × df's. Wall: "
      f"{data['df']['wall_ratio']:.2f}, {verdict(ok_wall)}; CPU: {data['df']['cpu_ratio']:.2f}, "
      f"{verdict(ok_cpu)}. Instructions: "
      f"{counted(None if ir_k is None or ir_d is None else ir_k / ir_d, '.2f')} of df's.")
    w("")
    return data, rows
table("host", "The host's own drives", 0.75)
helper = json.load(open(f"{work}/through-helper.json"))["commands"]["kobal"]
figures = json.load(open(f"{work}/figures.json"))["commands"]["kobal"]
w("## The helper process")
w("")
w("A described machine with C: on /proc, a kind asked through the helper (a fork, then the")
w("drive's mount, figures and label asked of it in a thread of its own) takes "
  f"{helper['wall']:.3f} ms wall and {helper['cpu']:.3f} ms CPU; with C: described by "
  f"figures, which asks nothing, {figures['wall']:.3f} ms and {figures['cpu']:.3f} ms: the helper "
  f"and its requests cost {helper['wall'] - figures['wall']:.3f} ms wall and "
  f"{helper['cpu'] - figures['cpu']:.3f} ms CPU of the run's own process (the helper's own "
  "CPU time is not in it: it ends after the run), paid only where a drive may wait.")
w("")
if namespace == "yes":
    sets = {added: load(f"added{added}") for added in (0, 10, 20)}
    rounds_of = json.load(open(f"{work}/sets.json"))["samples"]
    table("added20", "The host's drives and 20 ext4 images", 0.85)
    w("## The cost of a drive")
    w("")
    w("The host's drives with 0, 10 and 20 small ext4 images loop-mounted beside them,")
    w("each set in a private mount namespace of its own: drives that answer (drive rows,")
    w("A: and B: included). The three sets are measured in the same rounds (the harness")
    w("enters each set's namespace before it starts the set's programs), so the cost per")
    w("added drive is the median over the rounds of the difference between two sets'")
    w("runs in that round, divided by the drives added.")
    w("")
    w("| drives (rows) | kobal wall | kobal CPU | df wall | df CPU | kobal instructions | df instructions |")
    w("|---:|---:|---:|---:|---:|---:|---:|")
    for added in (0, 10, 20):
        d, rows, calls = sets[added]
        w(f"| {calls['kobal_statfs']} ({rows}) | {d['kobal']['wall']:.3f} ms | {d['kobal']['cpu']:.3f} ms | "
          f"{d['df']['wall']:.3f} ms | {d['df']['cpu']:.3f} ms | {counted(count(calls, 'kobal_ir'))} | {counted(count(calls, 'df_ir'))} |")
    w("")
    w("| per added drive | kobal wall | kobal CPU | its system calls alone, wall | CPU | df wall | df CPU | kobal instructions | df instructions |")
    w("|---|---:|---:|---:|---:|---:|---:|---:|---:|")
    per_drive = {}
    per_drive_commands = ("kobal", "syscalls", "syscalls-without-label", "df")
    for low, high in ((0, 10), (10, 20), (0, 20)):
        lo, hi = sets[low], sets[high]
        n = hi[1] - lo[1]
        if n <= 0:
            continue
        def per(command, k):  # the median of the rounds' differences, per drive
            a, b = rounds_of[f"added{low}/{command}"], rounds_of[f"added{high}/{command}"]
            return statistics.median(y[k] - x[k] for x, y in zip(a, b)) * 1000 / n
        def ir(k):
            a, b = count(lo[2], k), count(hi[2], k)
            return counted(None if a is None or b is None else (b - a) / n, ".0f")
        per_drive[(low, high)] = {c: (per(c, 0), per(c, 1)) for c in per_drive_commands}
        p = per_drive[(low, high)]
        w(f"| {lo[2]['kobal_statfs']} to {hi[2]['kobal_statfs']} drives | {p['kobal'][0]:.1f} µs | {p['kobal'][1]:.1f} µs | "
          f"{p['syscalls'][0]:.1f} µs | {p['syscalls'][1]:.1f} µs | "
          f"{p['df'][0]:.1f} µs | {p['df'][1]:.1f} µs | {ir('kobal_ir')} | {ir('df_ir')} |")
    w("")
    if (0, 20) in per_drive:
        p = per_drive[(0, 20)]
        w(f"Target: an added drive costs kobal no more than it costs df. Wall: "
          f"{p['kobal'][0]:.1f} against {p['df'][0]:.1f} µs, {verdict(p['kobal'][0] <= p['df'][0])}; "
          f"CPU: {p['kobal'][1]:.1f} against {p['df'][1]:.1f} µs, {verdict(p['kobal'][1] <= p['df'][1])}.")
        w("")
        # What 0.85 x df at 21 drives leaves an added drive, kobal's 1-drive
        # run as it is: the ratio goes to the added drives' ratio as they grow.
        n = sets[20][1] - sets[0][1]
        room = (0.85 * sets[20][0]["df"]["wall"] - sets[0][0]["kobal"]["wall"]) * 1000 / n
        w(f"As drives are added, kobal / df goes to the ratio of an added drive's cost, "
          f"{p['kobal'][0] / p['df'][0]:.2f} (wall). For 0.85 × df's wall time at "
          f"{sets[20][2]['kobal_statfs']} drives, with kobal's 1-drive run unchanged, an added "
          f"drive may cost kobal at most {room:.1f} µs: its system calls alone take "
          f"{p['syscalls'][0]:.1f} µs, "
          f"which leaves {room - p['syscalls'][0]:.1f} µs for the rest of its row (the simulated "
          f"PC and the report of the row), which takes {p['kobal'][0] - p['syscalls'][0]:.1f} µs.")
        w("")
        # kobal less what its label calls cost in the replay, round by round.
        label_calls = p["syscalls"][0] - p["syscalls-without-label"][0]
        twenty = {c: rounds_of[f"added20/{c}"] for c in per_drive_commands}
        less = [k[0] - (r[0] - n[0]) for k, r, n in zip(twenty["kobal"], twenty["syscalls"],
                                                        twenty["syscalls-without-label"])]
        less_ratio = statistics.median(x / d[0] for x, d in zip(less, twenty["df"]))
        w(f"The label and its date are the calls that df does not make. Replayed without them "
          f"(no open, label ioctl, statx or close, and statfs by the path in place of fstatfs), "
          f"an added drive's calls take {p['syscalls-without-label'][0]:.1f} µs wall, "
          f"{label_calls:.1f} µs less. kobal's added drive less those would cost "
          f"{p['kobal'][0] - label_calls:.1f} µs, against df's {p['df'][0]:.1f}; and kobal's run at "
          f"{sets[20][2]['kobal_statfs']} drives less the replayed cost of its label calls would "
          f"take {statistics.median(less):.3f} ms wall, {less_ratio:.2f} of df's.")
        w("")
    w("An ext4 drive is asked by kobal itself, with no helper process: a statmount record of")
    w("its mount with its numbers and texts (two records where the mount before it needed no")
    w("texts), an open of its mount point, fstatfs on it")
    w("(df makes a statfs by the path, and a stat), a statx for the date and a close; and the")
    w("report of a row on the simulated PC. Its label is read by a label probe, a task sharing")
    w("kobal's memory started with the machine for every such disk, where udev publishes no")
    w("labels, as on this machine; where it does, the label is read from udev's record of the")
    w("device. A loop device's removable flag")
    w("is not read. \"Its system calls alone\" is the replayed program of each set: what of")
    w("an added drive's cost is the kernel's.")
    w("")
    runs = [json.loads(l) for l in open(f"{work}/first-use.lines")]
    mine = ["statmount texts", "open", "fstatfs", "label ioctl", "statx", "close"]
    theirs = ["statfs by path", "stat by path"]
    first = {k: statistics.median(r[k] for r in runs if r[k] > 0)
             for k in mine + theirs + ["statmount numbers"]}
    w("Each of those calls on its first use in a fresh process, over the 20 images (the")
    w(f"median of {len(runs) // 2} processes of each kind; µs per drive):")
    w("")
    w("| kobal's calls | µs | df's calls | µs |")
    w("|---|---:|---|---:|")
    for k, name in enumerate(mine):
        other = f"{theirs[k]} | {first[theirs[k]]:.2f}" if k < len(theirs) else " | "
        w(f"| {name} | {first[name]:.2f} | {other} |")
    w(f"| all | {sum(first[k] for k in mine):.2f} | all | {sum(first[k] for k in theirs):.2f} |")
    w("")
    w(f"\"statmount texts\" is the mount's record with its numbers and texts; a record of the numbers")
    w(f"alone, as every quiet mount and a disk after one are asked first, takes "
      f"{first['statmount numbers']:.2f} µs. df reads every mount's line of mountinfo instead.")
    w("")
    label = sum(first[k] for k in ("open", "label ioctl", "statx", "close"))
    w(f"The label and its date need a descriptor of the mount point: the open, the ioctl, the")
    w(f"statx and the close take {label:.2f} µs of a drive, where df's second call, its stat,")
    w(f"takes {first['stat by path']:.2f} µs. kobal's statfs on that descriptor saves "
      f"{first['statfs by path'] - first['fstatfs']:.2f} µs of df's by the path.")
    w("")
else:
    w("The 21-drive figures need root, unshare, mkfs.ext4 and loop devices: not measured here.")
    w("")
builds = dict(l.strip().split("=", 1) for l in open(f"{work}/builds"))
if "baseline_size" in builds:
    # The two builds side by side: each figure is this build's, the other
    # build's and their ratio (for times the median of the rounds' ratios).
    def row(name, mine, theirs, unit="", ratio=None):
        ratio = mine / theirs if ratio is None else ratio
        w(f"| {name} | {mine:{unit}} | {theirs:{unit}} | {ratio:.3f} |")
    def hardening(key):
        return ("with Debian's hardening" if builds.get(f"{key}_hardening") == "yes"
                else "without Debian's hardening")
    w("## Against another build")
    w("")
    w(f"This build (commit {builds['kobal_commit']}, {hardening('kobal')}) and another "
      f"(commit {builds['baseline_commit']}, {hardening('baseline')}; `KOBAL_BENCH_BASELINE`), "
      f"measured in the same rounds as above.")
    w("")
    w("| | this build | other build | this / other |")
    w("|---|---:|---:|---:|")
    row("kobal (bytes)", int(builds["kobal_size"]), int(builds["baseline_size"]), ",")
    row("its code (bytes of text)", int(builds["kobal_text"]), int(builds["baseline_text"]), ",")
    if "kobal_com_size" in builds and "baseline_com_size" in builds:
        row("KOBAL.COM (bytes)", int(builds["kobal_com_size"]), int(builds["baseline_com_size"]), ",")
    set_names = [("host", "host's drives")]
    if namespace == "yes":
        set_names.append(("added20", f"{load('added20')[2]['kobal_statfs']} drives"))
    for name, title in set_names:
        data, _, calls = load(name)
        mine, theirs = data["kobal"], data["kobal-baseline"]
        row(f"{title}: wall (ms)", mine["wall"], theirs["wall"], ".3f", theirs["wall_ratio"])
        row(f"{title}: CPU (ms)", mine["cpu"], theirs["cpu"], ".3f", theirs["cpu_ratio"])
        if count(calls, "kobal_ir") is not None and count(calls, "baseline_ir") is not None:
            row(f"{title}: instructions", count(calls, "kobal_ir"), count(calls, "baseline_ir"), ",")
    if namespace == "yes":
        n = sets[20][1] - sets[0][1]
        for k, what in ((0, "wall"), (1, "CPU")):
            cost = {c: statistics.median(y[k] - x[k] for x, y in
                                         zip(rounds_of[f"added0/{c}"], rounds_of[f"added20/{c}"])) * 1000 / n
                    for c in ("kobal", "kobal-baseline")}
            row(f"an added drive: {what} (µs)", cost["kobal"], cost["kobal-baseline"], ".1f")
    w("")
    same_commit = builds["kobal_commit"] == builds["baseline_commit"] != "unknown"
    if builds.get("kobal_hardening") != builds.get("baseline_hardening") and not same_commit:
        w("The two builds differ in their commits as well as in the hardening: what they differ")
        w("by is not the hardening's alone.")
        w("")
    if (builds.get("kobal_hardening") == "yes" and builds.get("baseline_hardening") == "no" and
            same_commit):
        host = load("host")[0]["kobal-baseline"]
        wall, cpu = (host[k] - 1 for k in ("wall_ratio", "cpu_ratio"))
        verdict = "kept" if wall <= 0.05 else "more than the 5 % they are kept for"
        w(f"Debian's hardening costs the one-drive run (the host's drives) {100 * wall:.1f} % of "
          f"its wall time and {100 * cpu:.1f} % of its CPU time: {verdict}. Most of it is the "
          f"loader resolving every symbol at start-up (BIND_NOW), the instructions it adds.")
        w("")
# What the one-drive run gained since the morning's build, measured by hand
# with the harness beside builds made for it (figures of that day).
w("## The one-drive run since commit 177122e")
w("")
w("Measured on 2027-01-04 with harness.py, 500 rounds, load average about 3, each build "
  "beside df in the same rounds (kobal / df, medians of the per-round ratios):")
w("")
w("| build | wall | CPU | kobal wall (ms) | kobal CPU (ms) |")
w("|---|---:|---:|---:|---:|")
w("| 177122e, the morning's build | 0.75 | 0.72 | 0.936 | 0.774 |")
w("| 209891f | 0.85 | 0.81 | 1.058 | 0.861 |")
w("| 209891f without Debian's hardening | 0.85 | 0.80 | 1.053 | 0.855 |")
w("| 209891f with the label read by the run itself (no label probe; a measurement only) "
  "| 0.79 | 0.77 | 0.988 | 0.821 |")
w("")
w("The label probe, a task started where udev publishes no labels (as here) so that the "
  "run never waits on ext4's label lock, costs 0.07 ms wall and 0.04 ms CPU of the run, "
  "0.07 and 0.05 of df's: its clone takes about 25 µs of the run (median of 300 runs, timed "
  "in the run), the wait for the first label about 38 µs, and a run whose probe has ended "
  "before it takes one more TLB shootdown at its exit (about one a run against one in ten "
  "runs without a probe, counted in /proc/interrupts). Tried and not kept, each in the same "
  "rounds as the build above: the probe started before the mounts are listed, so that its "
  "answer is there when the run asks (0.85 against 0.85); "
  "spinning before sleeping on the answer (the task is queued behind the run on its CPU "
  "and does not run: 3.2); sched_yield while waiting (0.84 against 0.85); the task moved "
  "to another CPU (0.97); run and task held on one CPU while waiting (0.86 against 0.85).")
w("")
w("The rest, 0.04 of df's wall and CPU (about 0.05 ms), is spread: user-space instructions "
  "went from 279,673 to 356,210 without the hardening (valgrind's mountinfo path): the "
  "loader resolving 94 symbols where it resolved 83, the mount point set's hashing, the "
  "redirected text (which cost 45,000 instructions a report before a run of printable "
  "bytes was appended whole, 15,000 now); and three system calls (udev's folder asked, two "
  "statmount records more) and four page faults more (74 to 78).")
w("")
w("Debian's hardening at commit 817fc68, 1000 rounds, beside a build without it: 2.7 % of "
  "the one-drive run's wall time and 2.0 % of its CPU time, an added drive nothing "
  "measurable.")
w("")
if os.path.exists(f"{work}/mounts.json"):
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import mount_plot
    docs = os.path.dirname(os.path.abspath(out))
    many = mount_plot.figures(work)
    json.dump(many, open(f"{docs}/many-mounts.json", "w"), indent=1, sort_keys=True)
    mount_plot.section(many, w)
    mount_plot.draw(many, f"{docs}/many-mounts.svg")
open(out, "w").write("\n".join(lines))
