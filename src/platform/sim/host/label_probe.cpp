// The label probes: a task made with clone(CLONE_VM), sharing the run's
// memory, that reads labels into slots the run waits on with a deadline.
//
// Why a task and not the helper process: a fork copies the run's page
// tables and makes every page it writes afterwards fault (together about
// 0.2 ms, more than a whole drive row costs), where a task that shares the
// memory costs about a thread's start. Why not a thread: a thread stuck in
// the kernel keeps the run's process, and with it the run's output, from
// ending; this task is a process of its own, which takes a descriptor table
// of its own as it starts.
//
// What keeps it from holding anything of the user's or disturbing the run:
// - It closes every descriptor it was given but its slots' at once, and each
//   of those once its label is read, and works in "/": stuck on one, it
//   holds that file system's and those of the slots after it.
// - It starts with every signal blocked (the run blocks them around the
//   clone), so that the terminal's signals reach the run alone.
// - It shares the run's thread-local storage, so it calls nothing of the C
//   library (errno there is the run's): only system calls of its own, and
//   its stack is its own, never reused.
// - Its slots are claimed one at a time; a fresh task for the slots after a
//   stuck one claims them, and the stuck task stops at the first slot
//   claimed by another.
#include "platform/sim/host/label_probe.h"

#include <limits.h>
#include <linux/futex.h>
#include <sched.h>
#include <signal.h>
#include <string.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace sim {
namespace {

#if defined(__x86_64__)
constexpr bool kProbes = true;
long Raw(long number, long a = 0, long b = 0, long c = 0, long d = 0) {
    long result;
    register long r10 asm("r10") = d;
    asm volatile("syscall"
                 : "=a"(result)
                 : "a"(number), "D"(a), "S"(b), "d"(c), "r"(r10)
                 : "rcx", "r11", "memory");
    return result;
}
#elif defined(__aarch64__)
constexpr bool kProbes = true;
long Raw(long number, long a = 0, long b = 0, long c = 0, long d = 0) {
    register long x8 asm("x8") = number;
    register long x0 asm("x0") = a;
    register long x1 asm("x1") = b;
    register long x2 asm("x2") = c;
    register long x3 asm("x3") = d;
    asm volatile("svc 0" : "+r"(x0) : "r"(x8), "r"(x1), "r"(x2), "r"(x3) : "memory");
    return x0;
}
#else
// Elsewhere no probe is started, and the labels are asked of the helper.
constexpr bool kProbes = false;
long Raw(long, long = 0, long = 0, long = 0, long = 0) { return -1; }
#endif

enum State : int { kNotBegun, kBegun, kLabel, kNoLabel };

constexpr int kMaxSlots = 128;
constexpr int kMaxSlotsPerTask = 32;

struct Slot {
    int fd;  // the run's descriptor of the file system, which the task copies
    char name[FSLABEL_MAX];
    int state;     // State, written by the task, waited on by the run
    int claimed;   // by the task that reads it
    long begunNs;  // when the task began it (CLOCK_MONOTONIC)
    int task;      // the task to read it, as the run last started one
};

struct Task {
    int from, to;
    int kept[kMaxSlotsPerTask];  // its slots' descriptors, in order
    int keptCount;
};

constexpr int kMaxTasks = 64;
constexpr size_t kStackSize = 16 * 1024;

Slot slots[kMaxSlots];
int slotCount = 0;
Task tasks[kMaxTasks];
alignas(64) char stacks[kMaxTasks][kStackSize];
int taskCount = 0;

long NowNs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000L + now.tv_nsec;
}

// The task: system calls of its own only (see the top of the file).
__attribute__((no_sanitize("address", "undefined"))) int ProbeTask(void* argument) {
    const Task* task = static_cast<const Task*>(argument);
    // Its own descriptor table and working folder from here on; without
    // them it must not touch the run's.
    if (Raw(SYS_unshare, CLONE_FILES | CLONE_FS) != 0) return 0;
    long next = 0;  // closes every descriptor but its slots'
    for (int k = 0; k < task->keptCount; ++k) {
        if (task->kept[k] > next) Raw(SYS_close_range, next, task->kept[k] - 1, 0);
        next = task->kept[k] + 1;
    }
    Raw(SYS_close_range, next, 0xFFFFFFFFL, 0);
    Raw(SYS_chdir, reinterpret_cast<long>("/"));
    for (int s = task->from; s < task->to; ++s) {
        Slot& slot = slots[s];
        if (__atomic_exchange_n(&slot.claimed, 1, __ATOMIC_ACQ_REL) != 0) break;
        timespec now;
        Raw(SYS_clock_gettime, CLOCK_MONOTONIC, reinterpret_cast<long>(&now));
        __atomic_store_n(&slot.begunNs, now.tv_sec * 1000000000L + now.tv_nsec, __ATOMIC_RELAXED);
        __atomic_store_n(&slot.state, kBegun, __ATOMIC_RELEASE);
        const long told =
            Raw(SYS_ioctl, slot.fd, FS_IOC_GETFSLABEL, reinterpret_cast<long>(slot.name));
        Raw(SYS_close, slot.fd);
        __atomic_store_n(&slot.state, told == 0 && slot.name[0] != '\0' ? kLabel : kNoLabel,
                         __ATOMIC_RELEASE);
        Raw(SYS_futex, reinterpret_cast<long>(&slot.state), FUTEX_WAKE_PRIVATE, INT_MAX);
    }
    return 0;
}

bool StartTask(int from, int to) {
    if (!kProbes || taskCount == kMaxTasks) return false;
    if (to - from > kMaxSlotsPerTask) return false;
    Task& task = tasks[taskCount];
    task = Task{};
    task.from = from;
    task.to = to;
    for (int s = from; s < to; ++s) {  // in order, for the task to keep
        int k = task.keptCount++;
        for (; k > 0 && task.kept[k - 1] > slots[s].fd; --k) task.kept[k] = task.kept[k - 1];
        task.kept[k] = slots[s].fd;
    }
    sigset_t all, kept;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &kept);
    // Started sharing the descriptor table and working folder, and taking
    // copies of its own at once: the copies are made on its time, not the
    // run's, and these are the flags of a thread's start, which tools that
    // run the program on a simulated CPU (valgrind) know. No exit signal:
    // the run is not told when it ends. The run closes none of the slots'
    // descriptors before their labels are read.
    const int pid =
        clone(ProbeTask, stacks[taskCount] + kStackSize, CLONE_VM | CLONE_FS | CLONE_FILES, &task);
    pthread_sigmask(SIG_SETMASK, &kept, nullptr);
    if (pid < 0) return false;
    for (int s = from; s < to; ++s) slots[s].task = taskCount;
    ++taskCount;
    return true;
}

void WaitForChange(int* word, int seen, long ns) {
    const timespec wait{ns / 1000000000L, ns % 1000000000L};
    syscall(SYS_futex, word, FUTEX_WAIT_PRIVATE, seen, &wait, nullptr, 0);
}

}  // namespace

bool StartLabelProbes(const std::vector<int>& fds, int& firstSlot) {
    firstSlot = slotCount;
    if (!kProbes || fds.empty() || slotCount + static_cast<int>(fds.size()) > kMaxSlots)
        return false;
    for (size_t k = 0; k < fds.size(); ++k) {
        Slot& slot = slots[slotCount + static_cast<int>(k)];
        slot = Slot{};
        slot.fd = fds[k];
    }
    const int to = slotCount + static_cast<int>(fds.size());
    if (!StartTask(slotCount, to)) return false;
    slotCount = to;
    return true;
}

ProbeOutcome AwaitLabelProbe(int slot, int timeoutMs, char (&name)[FSLABEL_MAX]) {
    // A label is read in a microsecond: a slot begun this long ago without
    // an answer holds up the ones after it, which get a task of their own.
    constexpr long kStuckNs = 2 * 1000000L;
    const long timeoutNs = timeoutMs * 1000000L;
    if (slot < 0 || slot >= slotCount) return ProbeOutcome::NoAnswer;
    Slot& mine = slots[slot];
    const long start = NowNs();
    for (;;) {
        const int state = __atomic_load_n(&mine.state, __ATOMIC_ACQUIRE);
        if (state == kLabel) {
            memcpy(name, mine.name, sizeof name);
            return ProbeOutcome::Label;
        }
        if (state == kNoLabel) return ProbeOutcome::NoLabel;
        const long now = NowNs();
        if (state == kBegun) {
            const long left = __atomic_load_n(&mine.begunNs, __ATOMIC_RELAXED) + timeoutNs - now;
            if (left <= 0) return ProbeOutcome::NoAnswer;
            WaitForChange(&mine.state, kBegun, left);
            continue;
        }
        // Not begun: its task is on an earlier slot, or has not run yet (or
        // was killed: then the deadline passes).
        if (now - start >= timeoutNs) return ProbeOutcome::NoAnswer;
        const Task& task = tasks[mine.task];
        for (int before = slot - 1; before >= task.from; --before) {
            const Slot& earlier = slots[before];
            if (__atomic_load_n(&earlier.state, __ATOMIC_ACQUIRE) != kBegun) continue;
            if (now - __atomic_load_n(&earlier.begunNs, __ATOMIC_RELAXED) >= kStuckNs &&
                !StartTask(slot, task.to))
                return ProbeOutcome::NoAnswer;
            break;
        }
        WaitForChange(&mine.state, kNotBegun, 1000000L);
    }
}

}  // namespace sim
