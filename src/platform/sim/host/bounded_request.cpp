// The run's helper: a process, forked at the first request that may wait and
// kept for the next ones, that makes the file-system requests while the run
// waits for its answers with a deadline.
//
// Why a request stuck in the kernel never holds the run or its output:
// - A request that has reached a FUSE server waits for the answer in an
//   uninterruptible sleep that not even SIGKILL ends. It is made in another
//   process, so the run's own threads never wait there, and the run's exit
//   does not wait for it.
// - The helper holds no descriptor of the run: it closes every one but its
//   socket at once, so a reader of the run's output (`kobal | cat`) sees
//   the end of it when the run ends, however long the helper is held.
// - A request not answered in time is left to its helper: the run closes its
//   end of the socket, and the helper ends as soon as its request returns
//   (it finds the socket closed). The next request starts a fresh helper.
// - The helper dies with the run (PR_SET_PDEATHSIG) wherever it waits
//   killably, and blocks every signal, so that the terminal's signals reach
//   the run alone.
#include "platform/sim/host/bounded_request.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <type_traits>

namespace sim {
namespace {

static_assert(std::is_trivially_copyable_v<LiveAnswer>, "answers cross the socket as bytes");

struct RequestHeader {
    LiveRequest request;
    uint16_t length;  // of the path that follows
};

// What the helper writes: a byte for each system call done, then one for
// the answer, which follows.
constexpr uint8_t kStepDone = 0;
constexpr uint8_t kAnswerFollows = 1;

// The run's end of the socket to its helper: none before the first request
// or after one was left.
int helper = -1;
// In the helper, its end of the socket.
int run = -1;
// Called before the run waits on for a slow answer.
void (*slowAnswerHook)() = nullptr;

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
        // No SIGPIPE when the helper has gone: the run reads that as no answer.
        const ssize_t n = send(fd, at, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// The helper's life: answers requests until the run closes its end or has
// gone.
[[noreturn]] void Serve(LiveAnswerer answerer, int socket, pid_t parent) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(0);  // the run ended before the line above
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_SETMASK, &all, nullptr);
    if (socket > 0) close_range(0, static_cast<unsigned>(socket) - 1, 0);
    close_range(static_cast<unsigned>(socket) + 1, ~0u, 0);
    run = socket;
    RequestHeader header;
    char path[PATH_MAX];
    while (ReadFully(socket, &header, sizeof header) && header.length < sizeof path &&
           ReadFully(socket, path, header.length)) {
        path[header.length] = '\0';
        LiveAnswer answer;
        answerer(header.request, path, answer);
        if (!WriteFully(socket, &kAnswerFollows, 1) || !WriteFully(socket, &answer, sizeof answer))
            break;
    }
    // _exit: the copy of the run's stdio buffers and exit handlers is not ours.
    _exit(0);
}

bool StartHelper(LiveAnswerer answerer) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return false;
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) Serve(answerer, ends[1], parent);
    const int error = errno;
    close(ends[1]);
    if (pid < 0) {
        close(ends[0]);
        errno = error;  // for the caller to tell
        return false;
    }
    helper = ends[0];
    return true;
}

void LeaveHelper() {
    close(helper);
    helper = -1;
}

long MillisecondsSince(const timespec& start) {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - start.tv_sec) * 1000L + (now.tv_nsec - start.tv_nsec) / 1000000L;
}

// Waits until the answer can be read or `untilMs` after `start` has passed.
bool AnswerComes(int fd, const timespec& start, long untilMs) {
    for (;;) {
        const long left = untilMs - MillisecondsSince(start);
        pollfd p{fd, POLLIN, 0};
        const int n = poll(&p, 1, left < 0 ? 0 : static_cast<int>(left));
        if (n > 0) return true;
        if (n == 0 || errno != EINTR) return false;
    }
}

}  // namespace

BoundedOutcome AskWithin(LiveAnswerer answerer, LiveRequest request, const std::string& path,
                         int timeoutMs, LiveAnswer& answer) {
    answer = LiveAnswer{};
    if (path.size() >= PATH_MAX) return BoundedOutcome::Answered;  // no file system has it
    if (helper < 0 && !StartHelper(answerer)) return BoundedOutcome::NoHelper;
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    const RequestHeader header{request, static_cast<uint16_t>(path.size())};
    // The helper is idle, having answered the last request: the socket takes
    // the whole request at once.
    if (!WriteFully(helper, &header, sizeof header) ||
        !WriteFully(helper, path.data(), path.size())) {
        LeaveHelper();
        return BoundedOutcome::NoAnswer;
    }
    // An answer is there in microseconds; one that takes longer may take
    // all the time, so what was written so far is shown first.
    constexpr long kShowAfterMs = 5;
    bool flushed = timeoutMs <= kShowAfterMs;
    for (;;) {
        bool came = AnswerComes(helper, start, flushed ? timeoutMs : kShowAfterMs);
        if (!came && !flushed) {
            if (slowAnswerHook != nullptr) slowAnswerHook();
            flushed = true;
            came = AnswerComes(helper, start, timeoutMs);
        }
        uint8_t what = 0;
        if (!came || !ReadFully(helper, &what, 1)) break;
        if (what == kAnswerFollows) {
            if (!ReadFully(helper, &answer, sizeof answer)) break;
            return BoundedOutcome::Answered;
        }
        clock_gettime(CLOCK_MONOTONIC, &start);  // the next call's own time
    }
    LeaveHelper();
    answer = LiveAnswer{};
    return BoundedOutcome::NoAnswer;
}

void SetSlowAnswerHook(void (*beforeWaiting)()) { slowAnswerHook = beforeWaiting; }

void LiveStepDone() {
    if (run >= 0) WriteFully(run, &kStepDone, 1);
}

}  // namespace sim
