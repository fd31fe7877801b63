// The run's helper: a process, forked at the first request that may wait and
// kept for the rest of the run, that makes the file-system requests, each in
// a thread of its own, while the run waits for their answers with deadlines.
//
// Why a request stuck in the kernel never holds the run or its output:
// - A request that has reached a FUSE server, or waits on a stalled disk,
//   sleeps uninterruptibly, and not even SIGKILL ends it. It is made in
//   another process, so the run's own threads never wait there, and the
//   run's exit does not wait for it.
// - The requests are made side by side, a thread each: one stuck thread
//   holds only the helper, the others answer, and every drive that may
//   wait costs at most one deadline of the run's time, however many are
//   dead. A run leaves at most one helper behind.
// - The helper holds nothing of the user's: it closes every descriptor but
//   its socket at once, so a reader of the run's output (`kobal | cat`)
//   sees the end of it when the run ends, and it works in "/", so the
//   folder the run was started in can be unmounted while it waits.
// - When the run ends, the helper finds its socket closed and ends; a
//   stuck thread ends it as soon as its request returns. The helper dies
//   with the run (PR_SET_PDEATHSIG) wherever it waits killably, and blocks
//   every signal, so that the terminal's signals reach the run alone.
#include "platform/sim/host/bounded_request.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <type_traits>
#include <vector>

namespace sim {
namespace {

static_assert(std::is_trivially_copyable_v<LiveAnswer>, "answers cross the socket as bytes");

struct RequestHeader {
    uint32_t ticket;
    LiveRequest request;
    uint16_t length;  // of the path that follows
};

// What the helper writes, one whole message at a time: a step for each
// system call done, then the answer.
enum class Said : uint8_t { StepDone, MountTold, Answer };
struct Message {
    uint32_t ticket;
    Said said;
    LiveAnswer answer;  // Answer: the answer; MountTold: its mountId
};

bool ReadFully(int fd, void* data, size_t size) {
    auto* at = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t n = read(fd, at, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool WriteFully(int fd, const void* data, size_t size) {
    const auto* at = static_cast<const char*>(data);
    while (size > 0) {
        // No SIGPIPE when the other end has gone: that reads as no answer.
        const ssize_t n = send(fd, at, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// ---- The helper's side.

// Its end of the socket, written by one thread at a time.
int run = -1;
pthread_mutex_t writing = PTHREAD_MUTEX_INITIALIZER;
// The request a thread of the helper makes.
thread_local uint32_t currentTicket = 0;

void Say(uint32_t ticket, Said said, const LiveAnswer& answer) {
    const Message message{ticket, said, answer};
    pthread_mutex_lock(&writing);
    WriteFully(run, &message, sizeof message);
    pthread_mutex_unlock(&writing);
}

struct Job {
    uint32_t ticket;
    LiveRequest request;
    char path[PATH_MAX];
};

LiveAnswerer answerer = nullptr;  // the helper's, as it was started

void* MakeRequest(void* argument) {
    Job* job = static_cast<Job*>(argument);
    currentTicket = job->ticket;
    LiveAnswer answer;
    answerer(job->request, job->path, answer);
    Say(job->ticket, Said::Answer, answer);
    delete job;
    return nullptr;
}

// The helper's life: starts a thread for each request until the run closes
// its end or has gone.
[[noreturn]] void Serve(LiveAnswerer answerWith, int socket, pid_t parent) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(0);  // the run ended before the line above
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_SETMASK, &all, nullptr);
    if (socket > 0) close_range(0, static_cast<unsigned>(socket) - 1, 0);
    close_range(static_cast<unsigned>(socket) + 1, ~0u, 0);
    if (chdir("/") != 0) _exit(0);
    run = socket;
    answerer = answerWith;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_attr_setstacksize(&attributes, 256 * 1024);
    RequestHeader header;
    for (;;) {
        Job* job = new Job;
        if (!ReadFully(socket, &header, sizeof header) || header.length >= sizeof job->path ||
            !ReadFully(socket, job->path, header.length))
            break;
        job->path[header.length] = '\0';
        job->ticket = header.ticket;
        job->request = header.request;
        pthread_t thread;
        if (pthread_create(&thread, &attributes, MakeRequest, job) != 0) {
            delete job;
            break;  // the run finds the socket closed: no answer
        }
    }
    // _exit: the copy of the run's stdio buffers and exit handlers is not
    // ours, and a thread still waiting must not hold the end.
    _exit(0);
}

// ---- The run's side.

// The run's end of the socket to its helper: none before the first request
// or once the helper has gone.
int helper = -1;
// Each helper started counts one up, so that the tickets of one that has
// gone are known unanswered.
unsigned helperNumber = 0;

struct Slot {
    unsigned helperNumber;
    timespec since;  // the start, or the last system call done
    bool answered;
    bool mountTold;
    LiveAnswer answer;
};
std::vector<Slot> slots;
// Called before the run waits on for a slow answer.
void (*slowAnswerHook)() = nullptr;

bool StartHelper(LiveAnswerer answerWith) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return false;
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) Serve(answerWith, ends[1], parent);
    const int error = errno;
    close(ends[1]);
    if (pid < 0) {
        close(ends[0]);
        errno = error;  // for the caller to tell
        return false;
    }
    helper = ends[0];
    ++helperNumber;
    return true;
}

void HelperGone() {
    close(helper);
    helper = -1;
}

long MillisecondsSince(const timespec& start) {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - start.tv_sec) * 1000L + (now.tv_nsec - start.tv_nsec) / 1000000L;
}

// Waits until a message can be read or `ms` have passed.
bool MessageComes(long ms) {
    for (;;) {
        timespec start;
        clock_gettime(CLOCK_MONOTONIC, &start);
        pollfd p{helper, POLLIN, 0};
        const int n = poll(&p, 1, ms < 0 ? 0 : static_cast<int>(ms));
        if (n > 0) return true;
        if (n == 0 || errno != EINTR) return false;
        ms -= MillisecondsSince(start);
    }
}

// Reads one message into its request's slot; false when the helper has gone.
bool TakeMessage() {
    Message message;
    if (!ReadFully(helper, &message, sizeof message) || message.ticket >= slots.size()) {
        HelperGone();
        return false;
    }
    Slot& slot = slots[message.ticket];
    switch (message.said) {
    case Said::Answer:
        slot.answered = true;
        slot.answer = message.answer;
        break;
    case Said::MountTold:
        slot.mountTold = true;
        slot.answer.mountId = message.answer.mountId;
        [[fallthrough]];
    case Said::StepDone: clock_gettime(CLOCK_MONOTONIC, &slot.since); break;
    }
    return true;
}

}  // namespace

BoundedOutcome StartRequest(LiveAnswerer answerWith, LiveRequest request, const std::string& path,
                            int& ticket) {
    if (helper < 0 && !StartHelper(answerWith)) return BoundedOutcome::NoHelper;
    ticket = static_cast<int>(slots.size());
    Slot slot{};
    slot.helperNumber = helperNumber;
    clock_gettime(CLOCK_MONOTONIC, &slot.since);
    slot.answered = path.size() >= PATH_MAX;  // no file system has it: not found
    slots.push_back(slot);
    if (slot.answered) return BoundedOutcome::Answered;
    const RequestHeader header{static_cast<uint32_t>(ticket), request,
                               static_cast<uint16_t>(path.size())};
    // The helper reads requests as they come, whatever its threads wait for.
    if (!WriteFully(helper, &header, sizeof header) ||
        !WriteFully(helper, path.data(), path.size()))
        HelperGone();
    return BoundedOutcome::Answered;
}

BoundedOutcome AwaitRequest(int ticket, int timeoutMs, LiveAnswer& answer, bool& mountTold) {
    // An answer is there in microseconds; one that takes longer may take
    // all the time, so what was written so far is shown first.
    constexpr long kShowAfterMs = 5;
    timespec waitStart;
    clock_gettime(CLOCK_MONOTONIC, &waitStart);
    bool flushed = false;
    const Slot* slot = &slots[static_cast<size_t>(ticket)];
    for (;;) {
        if (slot->answered) {
            answer = slot->answer;
            mountTold = true;
            return BoundedOutcome::Answered;
        }
        if (helper < 0 || slot->helperNumber != helperNumber) break;
        const long left = timeoutMs - MillisecondsSince(slot->since);
        // Past its time, what has come is still read: its answer may be in it.
        long wait = left < 0 ? 0 : left;
        if (!flushed) wait = std::min(wait, kShowAfterMs - MillisecondsSince(waitStart));
        if (MessageComes(wait)) {
            if (!TakeMessage()) break;
            slot = &slots[static_cast<size_t>(ticket)];
            continue;
        }
        if (left <= 0) break;
        if (!flushed) {
            if (slowAnswerHook != nullptr) slowAnswerHook();
            flushed = true;
        }
    }
    answer = LiveAnswer{};
    mountTold = slot->mountTold;
    answer.mountId = slot->answer.mountId;
    return BoundedOutcome::NoAnswer;
}

BoundedOutcome AskWithin(LiveAnswerer answerWith, LiveRequest request, const std::string& path,
                         int timeoutMs, LiveAnswer& answer) {
    int ticket = 0;
    if (StartRequest(answerWith, request, path, ticket) == BoundedOutcome::NoHelper)
        return BoundedOutcome::NoHelper;
    bool mountTold = false;
    return AwaitRequest(ticket, timeoutMs, answer, mountTold);
}

void SetSlowAnswerHook(void (*beforeWaiting)()) { slowAnswerHook = beforeWaiting; }

void LiveStepDone() {
    if (run >= 0) Say(currentTicket, Said::StepDone, LiveAnswer{});
}

void LiveMountTold(uint64_t mountId) {
    if (run < 0) return;
    LiveAnswer told;
    told.mountId = mountId;
    Say(currentTicket, Said::MountTold, told);
}

}  // namespace sim
