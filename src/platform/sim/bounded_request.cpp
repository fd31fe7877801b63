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
//   along that a reader of our output would still wait on.
// - Before that, the exit runs static destructors and flushes stdio. A
//   worker owns no static object (its record is on the heap, reached only
//   by a plain pointer, and freed by the worker itself once abandoned), uses
//   no stdio, and holds no lock while it asks the file system, so nothing
//   the exit does waits for it or pulls memory from under it.
// - It blocks every signal, so the terminal's handlers run on the main
//   thread as they would without it.
#include "platform/sim/bounded_request.h"

#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <string.h>
#include <time.h>

#include "platform/sim/host_layer.h"

namespace sim {

void (*LiveRequestStarts)(const char* path) = nullptr;

namespace {

struct Worker {
    pthread_mutex_t lock;
    pthread_cond_t toWorker;  // a request is waiting, or the worker is abandoned
    pthread_cond_t toCaller;  // the answer is there
    bool requested = false;
    bool answered = false;
    bool abandoned = false;  // the caller gave up: the worker frees the record
    char path[PATH_MAX];
    LiveAnswer answer;
};

// The worker that serves requests; none before the first request or after
// one was abandoned.
Worker* current = nullptr;

void Ask(const char* path, LiveAnswer& answer) {
    if (LiveRequestStarts != nullptr) LiveRequestStarts(path);
    ReadLiveAnswer(path, answer);
}

void* Serve(void* record) {
    Worker& w = *static_cast<Worker*>(record);
    char path[PATH_MAX];
    pthread_mutex_lock(&w.lock);
    for (;;) {
        while (!w.requested) pthread_cond_wait(&w.toWorker, &w.lock);
        w.requested = false;
        memcpy(path, w.path, sizeof path);
        pthread_mutex_unlock(&w.lock);
        LiveAnswer answer;
        Ask(path, answer);
        pthread_mutex_lock(&w.lock);
        if (w.abandoned) break;
        w.answer = answer;
        w.answered = true;
        pthread_cond_signal(&w.toCaller);
    }
    pthread_mutex_unlock(&w.lock);
    pthread_cond_destroy(&w.toWorker);
    pthread_cond_destroy(&w.toCaller);
    pthread_mutex_destroy(&w.lock);
    delete &w;
    return nullptr;
}

Worker* StartWorker() {
    Worker* w = new Worker;
    pthread_mutex_init(&w->lock, nullptr);
    pthread_condattr_t clock;
    pthread_condattr_init(&clock);
    pthread_condattr_setclock(&clock, CLOCK_MONOTONIC);
    pthread_cond_init(&w->toWorker, nullptr);
    pthread_cond_init(&w->toCaller, &clock);
    pthread_condattr_destroy(&clock);

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_attr_setstacksize(&attributes, 256 * 1024);
    // The thread starts with every signal blocked: it inherits this mask.
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    pthread_t thread;
    const bool started = pthread_create(&thread, &attributes, Serve, w) == 0;
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    pthread_attr_destroy(&attributes);
    if (!started) {
        pthread_cond_destroy(&w->toWorker);
        pthread_cond_destroy(&w->toCaller);
        pthread_mutex_destroy(&w->lock);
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

// Waits for the answer until `deadline`; true when it came. Holds the lock.
bool WaitForAnswer(Worker& w, const timespec& deadline) {
    while (!w.answered) {
        if (pthread_cond_timedwait(&w.toCaller, &w.lock, &deadline) != 0 && !w.answered)
            return false;
    }
    return true;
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
    pthread_mutex_lock(&w.lock);
    memcpy(w.path, path.c_str(), path.size() + 1);
    w.requested = true;
    w.answered = false;
    pthread_cond_signal(&w.toWorker);
    // An answer is there in microseconds; one that takes longer may take
    // all the time, so what was written so far is shown first.
    constexpr long kShowAfterMs = 5;
    bool came = WaitForAnswer(w, After(start, timeoutMs < kShowAfterMs ? timeoutMs : kShowAfterMs));
    if (!came && timeoutMs > kShowAfterMs) {
        pthread_mutex_unlock(&w.lock);
        FlushTerminal();
        pthread_mutex_lock(&w.lock);
        came = WaitForAnswer(w, After(start, timeoutMs));
    }
    if (came) {
        answer = w.answer;
    } else {
        w.abandoned = true;
        current = nullptr;
    }
    pthread_mutex_unlock(&w.lock);
    return came ? BoundedOutcome::Answered : BoundedOutcome::NoAnswer;
}

}  // namespace sim
