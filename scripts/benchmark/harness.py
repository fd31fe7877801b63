# Runs each command once per round, the order reversed every other round,
# and writes per command the median wall and CPU time (user + system, the
# whole process with its threads), the median of the per-round ratios of the
# set's first command to it, and every round's figures. A command may be
# preceded by set=NAME (its figures are filed as NAME/command, and its
# ratios are to NAME's first command) and ns=PATH: it is started in that
# mount namespace, entered by the harness between spawns, so that the drive
# sets are measured in the same rounds.
#
#   harness.py OUT.json ROUNDS "[set=NAME] [ns=PATH] COMMAND ARGUMENTS..."...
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
