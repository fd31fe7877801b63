# Turns the strace of a kobal run into a C++ program that makes the same
# system calls from main on (the loader's and the C library's start-up are
# the program's own), without the simulated PC or anything else of kobal's.
# With --without-label, less the calls of the drives' labels and their
# dates: the open of a drive's path (kobal's only open with O_NONBLOCK), its
# ioctl, statx and close, and the time zone's file; a drive's fstatfs is made
# by the path instead, as it would be without the open.
#
#   replay.py STRACE-FILE [--without-label] > PROGRAM.cpp
import re, sys
lines = open(sys.argv[1]).read().splitlines()
without_label = sys.argv[2:] == ["--without-label"]
roots = {}  # descriptor: a drive's path, opened for its label
zone = set()  # descriptors of the time zone's file
ops = []
started = False
def q(s):
    return '"' + s.replace("\\", "\\\\").replace('"', '\\"') + '"'
# The run's own calls: those of its helper and label probe (other tasks)
# are not the run's time.
first = re.match(r"^(\d+) ", lines[0]) if lines else None
for line in lines:
    if first and not line.startswith(first.group(1) + " "):
        continue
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
