#!/usr/bin/env bash
# Measures the default report of the native program, output redirected,
# against df, dfc and duf as they are run, whole processes side by side in
# one run: wall and CPU time of each process (pairs alternated, medians of
# the per-round ratios), user-space instructions (callgrind) and the
# file-system and thread calls (strace). First with the host's own drives,
# then, as root, with 0, 10 and 20 small ext4 images loop-mounted beside
# them, each set in a private mount namespace of its own, the three measured
# in the same rounds. Beside them an empty C++ program linked
# as kobal is (static, or glibc dynamic with the C++ runtime static, or all
# dynamic), to show what of the time is the link's, and a program with the
# same link that makes the system calls kobal's run makes (replayed from
# its strace), to show what of the time is the kernel's; with the drive
# sets, also that program less the calls of the drives' labels. Writes the
# figures to docs/performance.md.
#
#   scripts/benchmark.sh [build-directory]     (default: build)
#   KOBAL_BENCH_BINARY=path scripts/benchmark.sh   (another build of kobal)
#
# Run as root it installs missing tools with apt-get. No figure here is a
# test: timings depend on the machine and its load.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
out=$source_dir/docs/performance.md
build_dir=$(cd "${1:-$source_dir/build}" && pwd)
kobal=${KOBAL_BENCH_BINARY:-$build_dir/kobal}
rounds=${KOBAL_BENCH_ROUNDS:-300}

# Runs each command once per round, the order reversed every other round,
# and writes per command the median wall and CPU time (user + system, the
# whole process with its threads), the median of the per-round ratios of the
# set's first command to it, and every round's figures. A command may be
# preceded by set=NAME (its figures are filed as NAME/command, and its
# ratios are to NAME's first command) and ns=PATH: it is started in that
# mount namespace, entered by the harness between spawns, so that the drive
# sets are measured in the same rounds.
write_harness() {
    cat >"$1" <<'EOF'
import ctypes, json, os, shutil, statistics, sys, time
out, rounds, *lines = sys.argv[1:]
rounds = int(rounds)
libc = ctypes.CDLL(None, use_errno=True)
here = os.open("/proc/self/ns/mnt", os.O_RDONLY)
commands = []  # (key, set, namespace descriptor, argv)
for line in lines:
    words, options = line.split(), {}
    while "=" in words[0]:
        option, value = words.pop(0).split("=", 1)
        options[option] = value
    words[0] = shutil.which(words[0])
    name = " ".join([os.path.basename(words[0])] + words[1:])
    group = options.get("set", "")
    namespace = os.open(options["ns"], os.O_RDONLY) if "ns" in options else here
    commands.append((f"{group}/{name}" if group else name, group, namespace, words))
null = [(os.POSIX_SPAWN_OPEN, 1, "/dev/null", os.O_WRONLY, 0),
        (os.POSIX_SPAWN_OPEN, 2, "/dev/null", os.O_WRONLY, 0)]
entered = here
def run(namespace, argv):
    global entered
    if namespace != entered:
        if libc.setns(namespace, 0x00020000) != 0:  # CLONE_NEWNS
            raise OSError(ctypes.get_errno(), "setns")
        entered = namespace
    start = time.perf_counter_ns()
    pid = os.posix_spawn(argv[0], argv, os.environ, file_actions=null)
    _, status, usage = os.wait4(pid, 0)
    wall = (time.perf_counter_ns() - start) / 1e6
    assert status == 0, argv
    return wall, (usage.ru_utime + usage.ru_stime) * 1e3
samples = [[] for _ in commands]
for r in range(rounds + 20):
    order = range(len(commands)) if r % 2 == 0 else reversed(range(len(commands)))
    got = {i: run(*commands[i][2:]) for i in order}
    if r >= 20:  # the first rounds warm the caches
        for i in got:
            samples[i].append(got[i])
result = {"rounds": rounds, "commands": {}, "samples": {}}
first = {}
for i, (key, group, _, _) in enumerate(commands):
    entry = {"wall": statistics.median(s[0] for s in samples[i]),
             "cpu": statistics.median(s[1] for s in samples[i])}
    if group in first:
        base = samples[first[group]]
        entry["wall_ratio"] = statistics.median(k[0] / s[0] for k, s in zip(base, samples[i]))
        entry["cpu_ratio"] = statistics.median(k[1] / s[1] for k, s in zip(base, samples[i]))
    else:
        first[group] = i
    result["commands"][key] = entry
    result["samples"][key] = samples[i]
json.dump(result, open(out, "w"))
EOF
}

# The system calls of a kobal run, from its strace, as a program of their
# own: the same calls in the same order from main on, nothing else.
write_replay() {
    cat >"$1" <<'EOF'
# Turns the strace of a kobal run into a C++ program that makes the same
# system calls from main on (the loader's and the C library's start-up are
# the program's own), without the simulated PC or anything else of kobal's.
# With --without-label, less the calls of the drives' labels and their
# dates: the open of a drive's path (kobal's only open with O_NONBLOCK), its
# ioctl, statx and close, and the time zone's file; a drive's fstatfs is made
# by the path instead, as it would be without the open.
import re, sys
lines = open(sys.argv[1]).read().splitlines()
without_label = sys.argv[2:] == ["--without-label"]
roots = {}  # descriptor: a drive's path, opened for its label
zone = set()  # descriptors of the time zone's file
ops = []
started = False
def q(s):
    return '"' + s.replace("\\", "\\\\").replace('"', '\\"') + '"'
for line in lines:
    line = re.sub(r"^\d+ +", "", line)
    if line.startswith("rt_sigaction(SIGPIPE"):
        started = True
    if not started:
        continue
    m = re.match(r"(\w+)\((.*)\) += (-?\d+|\?)", line)
    if not m:
        continue
    name, args, ret = m.groups()
    path = re.match(r'(AT_FDCWD|\d+), "((?:[^"\\]|\\.)*)"', args)
    if without_label:
        fd = re.match(r"\d+", args)
        fd = fd.group(0) if fd else None
        if name == "openat" and path and "O_NONBLOCK" in args:
            roots[ret] = path.group(2)
            continue
        if name == "openat" and path and path.group(2) == "/etc/localtime":
            zone.add(ret)
            continue
        if fd in zone or (fd in roots and name in ("ioctl", "statx", "close")):
            if name == "close":
                zone.discard(fd)
                roots.pop(fd, None)
            continue
        if name == "fstatfs" and fd in roots:
            ops.append(f"statfs({q(roots[fd])}, &fs);")
            continue
    if name == "rt_sigaction":
        ops.append("signal(SIGPIPE, SIG_IGN);")
    elif name == "fcntl":
        ops.append("fcntl(1, F_GETFD);")
    elif name == "newfstatat" and path and path.group(1) == "AT_FDCWD":
        ops.append(f"stat({q(path.group(2))}, &st);")
    elif name == "newfstatat" and path:
        ops.append(f"fstat(fds[{path.group(1)}], &st);")
    elif name == "openat" and path:
        flags = "O_RDONLY|O_CLOEXEC" + ("|O_NOCTTY|O_NONBLOCK" if "O_NONBLOCK" in args else "")
        ops.append(f"fds[{ret if int(ret) >= 0 else 99}] = open({q(path.group(2))}, {flags});")
    elif name == "read":
        fd, size = re.match(r"(\d+),.*, (\d+)$", args).groups()
        ops.append(f"read(fds[{fd}], buffer, {size});")
    elif name == "lseek":
        fd, offset, whence = re.match(r"(\d+), (-?\d+), (\w+)", args).groups()
        ops.append(f"lseek(fds[{fd}], {offset}, {whence});")
    elif name == "close":
        ops.append(f"close(fds[{args}]);")
    elif name == "ioctl" and "TCGETS" in args:
        ops.append("ioctl(1, TCGETS, &tty);")
    elif name == "ioctl" and "FS_IOC_GETFSLABEL" in args:
        ops.append(f"ioctl(fds[{args.split(',')[0]}], FS_IOC_GETFSLABEL, label);")
    elif name == "statfs":
        target = re.match(r'"((?:[^"\\]|\\.)*)"', args).group(1)
        ops.append(f"statfs({q(target)}, &fs);")
    elif name == "fstatfs":
        ops.append(f"fstatfs(fds[{args.split(',')[0]}], &fs);")
    elif name == "statx":
        fd, _, rest = args.partition(", ")
        flags = rest.split(", ")[1] if path else "AT_EMPTY_PATH"
        mask = "STATX_BTIME" if "STATX_BTIME" in args else "STATX_MNT_ID"
        where = f'AT_FDCWD, {q(path.group(2))}' if path and fd == "AT_FDCWD" else f'fds[{fd}], ""'
        ops.append(f"statx({where}, {flags.replace('|', '|') if path else 'AT_EMPTY_PATH'}, {mask}, &sx);")
    elif name == "syscall_0x1ca":
        ops.append("ListMounts();")
    elif name == "syscall_0x1c9":
        size = int(args.split(", ")[2], 16)
        ops.append(f"StatMount({size});")
    elif name == "write" and args.startswith("1,"):
        ops.append(f"write(1, buffer, {ret});")
    elif name in ("getrandom", "brk", "exit_group", "mmap", "munmap", "mprotect"):
        continue
    else:
        print(f"// not replayed: {line[:80]}")
print("""#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <stdint.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>
static char buffer[65536], label[256];
static uint64_t ids[4096];
static long listed, next;
struct Request { uint32_t size, spare; uint64_t id, param; };
static void ListMounts() {
    Request r{24, 0, ~uint64_t{0}, 0};
    listed = syscall(458, &r, ids, 4096, 0);
}
static void StatMount(unsigned long size) {
    // A record of numbers for the next mount; one with texts for the last.
    if (listed <= 0) return;
    const bool texts = size > 512;
    Request r{24, 0, ids[(texts ? next - 1 : next) % listed], texts ? 0x33bu : 0x3u};
    if (!texts) ++next;
    syscall(457, &r, buffer, size, 0);
}
int main() {
    int fds[100];
    struct stat st;
    struct statfs fs;
    struct statx sx;
    struct termios tty;
    (void)st; (void)fs; (void)sx; (void)tty;""")
for op in ops:
    print("    " + op)
print("    return 0;\n}")
print(f"// replayed: {len(ops)}")
EOF
}

# What each system call of an ext4 drive costs on its first use in a fresh
# process, over the 20 mounted images: kobal's calls (the mount's statmount
# records, an open of the mount point, fstatfs, the label ioctl, a statx for
# the date, a close) and df's (statfs and stat by the path), each sequence in
# processes of its own. Prints one JSON line of microseconds per drive.
write_first_use() {
    cat >"$1" <<'EOF'
#include <fcntl.h>
#include <linux/fs.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>
struct Request { uint32_t size, spare; uint64_t id, param; };
static double Now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
}
int main(int argc, char** argv) {
    const bool df = argc > 1 && strcmp(argv[1], "df") == 0;
    static char record[4096];
    uint64_t ids[512];
    Request list{24, 0, ~uint64_t{0}, 0};
    const long count = syscall(458, &list, ids, 512, 0);
    const char* names[] = {"statmount numbers", "statmount texts", "open", "fstatfs", "label ioctl",
                           "statx", "close", "statfs by path", "stat by path"};
    double sum[9] = {};
    int disks = 0;
    for (long i = 0; !df && i < count; ++i) {
        Request numbers{24, 0, ids[i], 0x3};
        double t = Now();
        if (syscall(457, &numbers, record, sizeof record, 0) != 0) continue;
        const double took = Now() - t;
        uint64_t magic;
        memcpy(&magic, record + 24, sizeof magic);
        if (magic != 0xEF53) continue;
        Request texts{24, 0, ids[i], 0x3 | 0x8 | 0x10 | 0x20};
        t = Now();
        syscall(457, &texts, record, sizeof record, 0);
        sum[0] += took;
        sum[1] += Now() - t;
        ++disks;
    }
    for (int n = 1; n <= 20; ++n) {
        char path[64];
        snprintf(path, sizeof path, "mnt%02d", n);
        struct statfs fs;
        struct stat st;
        struct statx sx;
        char label[FSLABEL_MAX];
        double t = Now();
        if (df) {
            statfs(path, &fs);
            const double u = Now();
            sum[7] += u - t;
            stat(path, &st);
            sum[8] += Now() - u;
            continue;
        }
        const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        const double opened = Now();
        fstatfs(fd, &fs);
        const double figures = Now();
        ioctl(fd, FS_IOC_GETFSLABEL, label);
        const double labelled = Now();
        statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &sx);
        const double dated = Now();
        close(fd);
        sum[2] += opened - t;
        sum[3] += figures - opened;
        sum[4] += labelled - figures;
        sum[5] += dated - labelled;
        sum[6] += Now() - dated;
    }
    printf("{");
    for (int k = 0; k < 9; ++k) {
        const int of = k < 2 ? (disks > 0 ? disks : 1) : 20;
        printf("%s\"%s\": %.3f", k ? ", " : "", names[k], sum[k] / of);
    }
    printf("}\n");
}
EOF
}

# User-space instructions of a whole run: callgrind dumps its counts before
# each fork, so a child (if any) is counted once, apart from its parent.
# Started by the set's command prefix, if any (runner).
count_instructions() {  # output-prefix, command...
    local prefix=$1
    shift
    "${runner[@]}" valgrind --tool=callgrind --dump-before=fork --callgrind-out-file="$prefix.%p" "$@" \
        >/dev/null 2>"$prefix.valgrind"
    cat "$prefix".[0-9]* | awk '/^totals:/ { sum += $2 } END { print sum }'
}

# What a set's runs are besides their timings: its report's rows, its
# instructions and calls (SET.rows, SET.calls) and the program that replays
# its system calls (replay-SET/syscalls). A command prefix (nsenter) runs
# them in the set's mount namespace.
prepare_set() {  # set-name [command prefix...]
    local set=$1
    shift
    runner=("$@")
    "$@" "$kobal" >"$work/$set.report"
    LC_ALL=C grep -ac '^[A-Z]:[ 0-9]' "$work/$set.report" >"$work/$set.rows"
    "$@" strace -f -qq -o "$work/$set.all" "$kobal" >/dev/null
    mkdir -p "$work/replay-$set"
    python3 "$work/replay.py" "$work/$set.all" >"$work/replay-$set/syscalls.cpp"
    python3 "$work/replay.py" "$work/$set.all" --without-label \
        >"$work/replay-$set/syscalls-without-label.cpp"
    local replay
    for replay in syscalls syscalls-without-label; do
        c++ -O2 "$work/replay-$set/$replay.cpp" "${link_flags[@]}" -o "$work/replay-$set/$replay"
    done
    {
        echo "kobal_ir=$(count_instructions "$work/cg-$set-kobal" "$kobal")"
        echo "df_ir=$(count_instructions "$work/cg-$set-df" df)"
        "$@" strace -f -qq -o "$work/$set.strace" -e trace=statfs,fstatfs,clone,clone3,fork,vfork \
            "$kobal" >/dev/null
        echo "kobal_statfs=$(grep -c 'statfs(' "$work/$set.strace" || true)"
        echo "kobal_tasks=$(grep -cE 'clone|fork' "$work/$set.strace" || true)"
        echo "replayed=$(sed -n 's|^// replayed: ||p' "$work/replay-$set/syscalls.cpp")"
    } >"$work/$set.calls"
}

# The drive sets: the host's drives with 0, 10 and 20 small ext4 images
# loop-mounted beside them, each in a private mount namespace of its own,
# held by a sleeping process; all three are measured in the same rounds.
measure_drive_sets() {
    mkdir "$work/disks"
    for i in $(seq -w 1 20); do
        truncate -s 8M "$work/disks/img$i"
        mkfs.ext4 -q -F -L "DISK$i" "$work/disks/img$i"
        mkdir "$work/disks/mnt$i"
    done
    local lines=() added
    for added in 0 10 20; do
        # unshare execs the shell, and the shell sleep: the process's
        # namespace is the set's as long as the sleep lasts. Its script takes
        # the count and the folder as its own $1 and $2.
        # shellcheck disable=SC2016
        unshare -m --propagation private bash -c '
            for i in $(seq -w 1 "$1"); do mount -o loop "$2/img$i" "$2/mnt$i" || exit 1; done
            echo ready
            exec sleep infinity' - "$added" "$work/disks" >"$work/ns$added.ready" 2>&1 </dev/null &
        holders+=($!)
        until grep -q ready "$work/ns$added.ready"; do
            if ! kill -0 $! 2>/dev/null; then
                echo "benchmark: the images could not be mounted: $(cat "$work/ns$added.ready")" >&2
                exit 1
            fi
            sleep 0.05
        done
        local ns=/proc/$!/ns/mnt
        local enter=(nsenter --mount="$ns" --wd="$work/disks")
        prepare_set "added$added" "${enter[@]}"
        lines+=("set=added$added ns=$ns $kobal" "set=added$added ns=$ns df")
        [ "$added" = 20 ] && lines+=("set=added$added ns=$ns dfc" "set=added$added ns=$ns duf"
            "set=added$added ns=$ns $kobal --version" "set=added$added ns=$ns $empty")
        lines+=("set=added$added ns=$ns $work/replay-added$added/syscalls"
            "set=added$added ns=$ns $work/replay-added$added/syscalls-without-label")
        if [ "$added" = 20 ]; then
            write_first_use "$work/first-use.cpp"
            c++ -O2 "$work/first-use.cpp" "${link_flags[@]}" -o "$work/first-use"
            for run in $(seq 200); do  # each first in every other pair
                if ((run % 2)); then set -- kobal df; else set -- df kobal; fi
                "${enter[@]}" "$work/first-use" "$1"
                "${enter[@]}" "$work/first-use" "$2"
            done >"$work/first-use.lines"
        fi
    done
    python3 "$work/harness.py" "$work/sets.json" "$rounds" "${lines[@]}"
}

need=(); command -v c++ >/dev/null || need+=(g++)
command -v valgrind >/dev/null || need+=(valgrind)
command -v strace >/dev/null || need+=(strace)
command -v python3 >/dev/null || need+=(python3)
command -v dfc >/dev/null || need+=(dfc)
command -v duf >/dev/null || need+=(duf)
if [ ${#need[@]} -gt 0 ]; then
    if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
        apt-get install -y "${need[@]}" >/dev/null
    else
        echo "benchmark: missing ${need[*]} (run as root to install them)" >&2
        exit 1
    fi
fi
[ -x "$kobal" ] || cmake --build "$build_dir" --target kobal

work=$(mktemp -d)
holders=()  # the processes that hold the drive sets' namespaces
trap 'kill "${holders[@]}" 2>/dev/null; rm -rf "$work"' EXIT
# A copy by the name the figures are filed under, whatever the build's.
mkdir "$work/bin"
cp "$kobal" "$work/bin/kobal"
kobal=$work/bin/kobal
# The empty program, linked as kobal is.
if ! ldd "$kobal" >/dev/null 2>&1; then
    link="static" link_flags=(-static)
elif ldd "$kobal" | grep -q libstdc++; then
    link="dynamic" link_flags=()
else
    link="glibc dynamic, the C++ runtime static" link_flags=(-static-libstdc++ -static-libgcc)
fi
empty=$work/empty
echo 'int main() { return 0; }' | c++ -O2 -x c++ - "${link_flags[@]}" -o "$empty"
# The host's own machine: no description, no variable.
unset KOBAL KOBAL_MACHINE KOBAL_SCREEN_DUMP
export XDG_CONFIG_HOME=$work/config
write_harness "$work/harness.py"
write_replay "$work/replay.py"
prepare_set host
python3 "$work/harness.py" "$work/host.json" "$rounds" "$kobal" df dfc duf "$kobal --version" "$empty" \
    "$work/replay-host/syscalls"
# What the helper process costs: the root as a described drive, asked through
# the helper (a fork and three requests), against the same drive with
# figures of its own, which asks nothing.
printf '[drives.C]\npath = "/"\n' >"$work/through-helper.toml"
printf '[drives.C]\nsectors_per_cluster = 64\nfree_clusters = 1\nbytes_per_sector = 512\ntotal_clusters = 2\n' \
    >"$work/figures.toml"
for described in through-helper figures; do
    KOBAL_MACHINE=$work/$described.toml python3 "$work/harness.py" "$work/$described.json" "$rounds" "$kobal"
done

namespace=no
if [ "$(id -u)" = 0 ] && command -v mkfs.ext4 >/dev/null && losetup -f >/dev/null 2>&1 &&
    unshare -m --propagation private true 2>/dev/null; then
    measure_drive_sets
    namespace=yes
fi

cpu=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')
commit=$(git -C "$source_dir" rev-parse --short HEAD 2>/dev/null || echo unknown)
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build_dir/CMakeCache.txt" 2>/dev/null)
python3 - "$work" "$namespace" "$out" "$rounds" "$link" <<EOF
import json, statistics, sys
work, namespace, out, rounds, link = sys.argv[1:]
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
def verdict(ok):
    return "met" if ok else "**not met**"
lines = []
w = lines.append
w("# Performance")
w("")
w("Measured by \`scripts/benchmark.sh\` on $(date -u +%Y-%m-%d), one machine, one run: $cpu,")
w("$(nproc) CPUs, Linux $(uname -r), commit $commit, a ${build_type:-RelWithDebInfo} build,")
w(f"linked {link}.")
w("")
w("Each figure is a whole process, its output redirected to /dev/null: \`kobal\` (the")
w("default report on the host's own machine) and \`df\`, \`dfc\` and \`duf\` as they are run,")
w(f"with no arguments. Each round runs every program once, in reverse order every other")
w(f"round; {rounds} rounds after 20 to warm up. Times are medians; a ratio is the median")
w("of the per-round ratios kobal / other. CPU time is user + system time of the process")
w("and its threads. Instructions are user space only (callgrind); valgrind does not know")
w("the kernel's mount list (listmount, statmount), so under it kobal reads mountinfo")
w("instead, and its counts are of that path.")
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
    ir_k, ir_d = int(calls["kobal_ir"]), int(calls["df_ir"])
    w(f"| instructions | {ir_k} | {ir_d} | | |")
    w("")
    ok_wall = data["df"]["wall_ratio"] <= target
    ok_cpu = data["df"]["cpu_ratio"] <= target
    floor = data["kobal --version"]
    w(f"\`kobal --version\`, which starts and ends the same process and prints one line, "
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
      f"{verdict(ok_cpu)}. Instructions: {ir_k / ir_d:.2f} of df's.")
    w("")
    return data, rows
table("host", "The host's own drives", 0.75)
helper = json.load(open(f"{work}/through-helper.json"))["commands"]["kobal"]
figures = json.load(open(f"{work}/figures.json"))["commands"]["kobal"]
w("## The helper process")
w("")
w("A described machine with C: on the root asked through the helper (a fork, then the")
w("drive's mount, figures and label asked of it) takes "
  f"{helper['wall']:.3f} ms wall and {helper['cpu']:.3f} ms CPU; with C: described by "
  f"figures, which asks nothing, {figures['wall']:.3f} ms and {figures['cpu']:.3f} ms: the helper "
  f"and its requests cost {helper['wall'] - figures['wall']:.3f} ms wall and "
  f"{helper['cpu'] - figures['cpu']:.3f} ms CPU of the run's own process (the helper's own "
  "CPU time is not in it: it ends after the run), paid only where a drive may wait.")
w("")
if namespace == "yes":
    sets = {added: load(f"added{added}") for added in (0, 10, 20)}
    rounds_of = json.load(open(f"{work}/sets.json"))["samples"]
    table("added20", "The host's drives and 20 ext4 images", 0.75)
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
          f"{d['df']['wall']:.3f} ms | {d['df']['cpu']:.3f} ms | {calls['kobal_ir']} | {calls['df_ir']} |")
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
        ir = lambda k: (int(hi[2][k]) - int(lo[2][k])) / n
        per_drive[(low, high)] = {c: (per(c, 0), per(c, 1)) for c in per_drive_commands}
        p = per_drive[(low, high)]
        w(f"| {lo[2]['kobal_statfs']} to {hi[2]['kobal_statfs']} drives | {p['kobal'][0]:.1f} µs | {p['kobal'][1]:.1f} µs | "
          f"{p['syscalls'][0]:.1f} µs | {p['syscalls'][1]:.1f} µs | "
          f"{p['df'][0]:.1f} µs | {p['df'][1]:.1f} µs | {ir('kobal_ir'):.0f} | {ir('df_ir'):.0f} |")
    w("")
    if (0, 20) in per_drive:
        p = per_drive[(0, 20)]
        w(f"Target: an added drive costs kobal no more than it costs df. Wall: "
          f"{p['kobal'][0]:.1f} against {p['df'][0]:.1f} µs, {verdict(p['kobal'][0] <= p['df'][0])}; "
          f"CPU: {p['kobal'][1]:.1f} against {p['df'][1]:.1f} µs, {verdict(p['kobal'][1] <= p['df'][1])}.")
        w("")
        # What 0.75 x df at 21 drives leaves an added drive, kobal's 1-drive
        # run as it is: the ratio goes to the added drives' ratio as they grow.
        n = sets[20][1] - sets[0][1]
        room = (0.75 * sets[20][0]["df"]["wall"] - sets[0][0]["kobal"]["wall"]) * 1000 / n
        w(f"As drives are added, kobal / df goes to the ratio of an added drive's cost, "
          f"{p['kobal'][0] / p['df'][0]:.2f} (wall). For 0.75 × df's wall time at "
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
    w("(df makes a statfs by the path, and a stat), the label ioctl, a statx for the date and")
    w("a close; and the report of a row on the simulated PC. A loop device's removable flag")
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
open(out, "w").write("\n".join(lines))
EOF
cat "$out"
