// The run's worker: one thread, started by the first live request and kept
// for the next ones, that makes the file-system requests while the caller
// waits for it with a deadline.
//
// Why a request stuck in the kernel never holds the run or its exit:
// - The caller only ever waits with a deadline; after it the worker is
//   abandoned, still waiting in the kernel, and later requests start a
//   fresh one.
// - The process ends through exit_group (returning from main ends in it),
//   which kills every thread: a wait on a dead FUSE or network file system
//   is a killable one, so the thread goes at once and takes no descriptor
//   along that a reader of our output would still wait on. (A wait that not
//   even SIGKILL breaks would hold any process that asked, df as well.)
// - Before that, the exit runs static destructors and flushes stdio. A
//   worker owns no static object (its record is on the heap, reached only
//   by a plain pointer, and freed by whichever of the worker and its caller
//   lets go of it last), uses no stdio and holds no lock, so nothing the
//   exit does waits for it or pulls memory from under it.
// - It blocks every signal, so the terminal's handlers run on the main
//   thread as they would without it.
#include "platform/sim/bounded_request.h"

#include <limits.h>
#include <linux/futex.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <string.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

#include "platform/sim/terminal.h"

namespace sim {

void (*LiveRequestStarts)(const char* path) = nullptr;

namespace {

// The two sides hand requests over through two counters, each waited on
// with a futex: fewer system calls per request than a mutex and conditions.
struct Worker {
    std::atomic<uint32_t> posted = 0;    // requests posted by the caller
    std::atomic<uint32_t> answered = 0;  // requests the worker has answered
    std::atomic<bool> abandoned = false;
    std::atomic<int> holders = 2;  // the caller and the worker; the last one frees it
    char path[PATH_MAX];
    LiveAnswer answer;
};
static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t));

// The worker that serves requests; none before the first request or after
// one was abandoned.
Worker* current = nullptr;

uint32_t* Word(std::atomic<uint32_t>& counter) { return reinterpret_cast<uint32_t*>(&counter); }

// Sleeps while `counter` is `seen`, until `deadline` (CLOCK_MONOTONIC) when
// one is given; it may also return early.
void Sleep(std::atomic<uint32_t>& counter, uint32_t seen, const timespec* deadline) {
    syscall(SYS_futex, Word(counter), FUTEX_WAIT_BITSET_PRIVATE, seen, deadline, nullptr,
            FUTEX_BITSET_MATCH_ANY);
}

void Wake(std::atomic<uint32_t>& counter) {
    syscall(SYS_futex, Word(counter), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

void Release(Worker* w) {
    if (w->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) delete w;
}

void Ask(const char* path, LiveAnswer& answer) {
    if (LiveRequestStarts != nullptr) LiveRequestStarts(path);
    ReadLiveAnswer(path, answer);
}

void* Serve(void* record) {
    Worker* w = static_cast<Worker*>(record);
    uint32_t served = 0;
    for (;;) {
        uint32_t posted;
        while ((posted = w->posted.load(std::memory_order_acquire)) == served &&
               !w->abandoned.load(std::memory_order_acquire))
            Sleep(w->posted, served, nullptr);
        if (w->abandoned.load(std::memory_order_acquire)) break;
        served = posted;
        LiveAnswer answer;
        Ask(w->path, answer);
        if (w->abandoned.load(std::memory_order_acquire)) break;
        w->answer = answer;
        w->answered.store(served, std::memory_order_release);
        Wake(w->answered);
    }
    Release(w);
    return nullptr;
}

Worker* StartWorker() {
    Worker* w = new Worker;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_attr_setstacksize(&attributes, 256 * 1024);
    // The worker and its caller take turns, never run at once: on one CPU a
    // hand-off is a switch between them, where across two CPUs each side
    // waits for the other CPU to wake from idle, most of what a drive cost.
    // A worker stuck in the kernel sleeps there and takes no time from the
    // caller's CPU.
    const int cpu = sched_getcpu();
    cpu_set_t one;
    CPU_ZERO(&one);
    if (cpu >= 0) {
        CPU_SET(static_cast<size_t>(cpu), &one);
        pthread_attr_setaffinity_np(&attributes, sizeof one, &one);
        pthread_setaffinity_np(pthread_self(), sizeof one, &one);
    }
    // The thread starts with every signal blocked: it inherits this mask.
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    pthread_t thread;
    const bool started = pthread_create(&thread, &attributes, Serve, w) == 0;
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    pthread_attr_destroy(&attributes);
    if (!started) {
        delete w;
        return nullptr;
    }
    return w;
}

timespec After(const timespec& start, long milliseconds) {
    timespec t = start;
    t.tv_sec += milliseconds / 1000;
    t.tv_nsec += (milliseconds % 1000) * 1000000L;
    if (t.tv_nsec >= 1000000000L) {
        t.tv_sec += 1;
        t.tv_nsec -= 1000000000L;
    }
    return t;
}

bool Before(const timespec& a, const timespec& b) {
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// Waits until request `number` is answered or `deadline` passes.
bool WaitForAnswer(Worker& w, uint32_t number, const timespec& deadline) {
    for (;;) {
        const uint32_t seen = w.answered.load(std::memory_order_acquire);
        if (seen == number) return true;
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        if (!Before(now, deadline)) return false;
        Sleep(w.answered, seen, &deadline);
    }
}

}  // namespace

BoundedOutcome AskWithin(const std::string& path, int timeoutMs, LiveAnswer& answer) {
    if (path.size() >= PATH_MAX) {
        answer = LiveAnswer{};  // no file system answers for such a path
        return BoundedOutcome::Answered;
    }
    if (current == nullptr) current = StartWorker();
    if (current == nullptr) {
        Ask(path.c_str(), answer);
        return BoundedOutcome::Answered;
    }
    Worker& w = *current;
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    memcpy(w.path, path.c_str(), path.size() + 1);  // the worker is idle: it answered the last
    const uint32_t number = w.posted.load(std::memory_order_relaxed) + 1;
    w.posted.store(number, std::memory_order_release);
    Wake(w.posted);
    // An answer is there in microseconds; one that takes longer may take
    // all the time, so what was written so far is shown first.
    constexpr long kShowAfterMs = 5;
    bool came =
        WaitForAnswer(w, number, After(start, timeoutMs < kShowAfterMs ? timeoutMs : kShowAfterMs));
    if (!came && timeoutMs > kShowAfterMs) {
        FlushTerminal();
        came = WaitForAnswer(w, number, After(start, timeoutMs));
    }
    if (!came) {
        current = nullptr;
        w.abandoned.store(true, std::memory_order_release);
        Wake(w.posted);
        Release(&w);
        return BoundedOutcome::NoAnswer;
    }
    answer = w.answer;
    return BoundedOutcome::Answered;
}

}  // namespace sim
