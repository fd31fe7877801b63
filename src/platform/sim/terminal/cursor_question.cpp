// Where the cursor stands before the first byte is drawn, so that the report
// starts there, as on DOS, and what the terminal shows above it stays.
//
// The answer comes through the terminal's input, which belongs to the shell:
// every key read while waiting must reach it again, in the order typed. The
// libraries that ask this question (crossterm, termion, prompt_toolkit,
// notcurses) own their input and keep such keys for their own reader; here
// the only way back is TIOCSTI, which kernels without dev.tty.legacy_tiocsti
// refuse to programs without CAP_SYS_ADMIN. So the question is asked only
// when no key is waiting and TIOCSTI is allowed; otherwise the run draws from
// the last row, where a shell leaves the cursor once the terminal is full, so
// nothing shown is overwritten.
//
// The wait is half a second, what prompt_toolkit 2.0 waited for its
// replies: a terminal that never answers (a CI log's pty, expect, script)
// costs no more, and a later answer reaches the shell as typed text.
#include "platform/sim/terminal/cursor_question.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstring>

namespace sim {

void TerminalInput::Added(size_t count) {
    length_ += count < Room() ? count : Room();
    if (!answered_) TakeAnswer();
}

void TerminalInput::TakeAnswer() {
    for (; searched_ < length_; ++searched_) {
        if (bytes_[searched_] != '\x1b') continue;
        // ESC [ digits ; digits R, read as far as the bytes go.
        size_t at = searched_ + 1;
        if (at == length_) return;  // the rest may still come
        if (bytes_[at++] != '[') continue;
        int values[2] = {0, 0};
        bool whole = false;
        bool broken = false;
        for (int part = 0; part < 2 && !broken && !whole; ++part) {
            int digits = 0;
            while (at < length_ && bytes_[at] >= '0' && bytes_[at] <= '9' && digits < 5) {
                values[part] = values[part] * 10 + (bytes_[at++] - '0');
                ++digits;
            }
            if (at == length_) return;
            const char end = part == 0 ? ';' : 'R';
            broken = digits == 0 || bytes_[at++] != end;
            whole = !broken && part == 1;
        }
        if (broken) continue;
        row_ = values[0];
        column_ = values[1];
        answered_ = true;
        std::memmove(bytes_ + searched_, bytes_ + at, length_ - at);
        length_ -= at - searched_;
        return;
    }
}

namespace {

constexpr long kAnswerWaitMs = 500;

// Milliseconds on the monotonic clock (signal-safe).
long NowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000L + now.tv_nsec / 1000000L;
}

// The question under way; everything done with it is safe in a signal
// handler. Set up when the program is built (constinit), so that a run that
// asks nothing never touches its pages.
struct Question {
    int fd = -1;  // the terminal while its modes are changed, else -1
    termios saved{};
    long askedMs = 0;
    TerminalInput input;
};
constinit Question question;

// Reads what the terminal sends until the answer is in, or until `untilMs`.
void AwaitAnswer(Question& q, long untilMs) {
    while (!q.input.Answered() && q.input.Room() > 0) {
        const long left = untilMs - NowMs();
        if (left <= 0) return;
        pollfd wait{q.fd, POLLIN, 0};
        const int ready = poll(&wait, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return;
        const ssize_t n = read(q.fd, q.input.End(), q.input.Room());
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return;  // the terminal went away
        q.input.Added(static_cast<size_t>(n));
    }
}

// TIOCSTI puts a key behind all that the terminal still holds, so with keys
// read, what is still queued is read too and everything goes back in the
// order it came; then the terminal's modes are restored.
void GiveBackAndRestore(Question& q) {
    if (q.input.KeyCount() > 0) {
        pollfd waiting{q.fd, POLLIN, 0};
        while (q.input.Room() > 0 && poll(&waiting, 1, 0) > 0) {
            const ssize_t n = read(q.fd, q.input.End(), q.input.Room());
            if (n <= 0) break;
            q.input.Added(static_cast<size_t>(n));
        }
        for (size_t k = 0; k < q.input.KeyCount(); ++k) ioctl(q.fd, TIOCSTI, q.input.Keys() + k);
    }
    tcsetattr(q.fd, TCSANOW, &q.saved);
    close(q.fd);
    q.fd = -1;
}

// Ends the question, with no signal in between, whose handler would end it
// a second time.
void End(Question& q) {
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    sigprocmask(SIG_SETMASK, &all, &previous);
    if (q.fd >= 0) GiveBackAndRestore(q);
    sigprocmask(SIG_SETMASK, &previous, nullptr);
}

// Standard output's terminal opened for reading, when it may be asked: it is
// the controlling terminal (the only one whose process group it reports),
// with this run in its foreground (a run in the background may not read from
// it or change its modes), and it lets keys be given back. -1 otherwise.
// Another terminal is never asked: its input belongs to the programs it
// runs, and what it answers may reach them.
int OpenAskableTerminal() {
    if (tcgetpgrp(STDOUT_FILENO) != getpgrp()) return -1;
    const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    // TIOCSTI from a null address fails with EFAULT only when it would be
    // allowed, so the kernel's answer comes without a byte given.
    if (ioctl(fd, TIOCSTI, nullptr) == 0 || errno != EFAULT) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

bool AskCursorPosition(int& row, int& column) {
    const int fd = OpenAskableTerminal();
    if (fd < 0) return false;
    Question& q = question;
    if (tcgetattr(fd, &q.saved) != 0) {
        close(fd);
        return false;
    }
    termios raw = q.saved;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    q.input = TerminalInput();
    q.fd = fd;  // from here on a signal restores the modes
    // Keys already typed are counted only once the terminal no longer holds
    // them back for a whole line; with any waiting nothing is asked.
    int waiting = 1;
    if (tcsetattr(fd, TCSANOW, &raw) != 0 || ioctl(fd, FIONREAD, &waiting) != 0 || waiting != 0 ||
        write(fd, "\x1b[6n", 4) != 4) {
        End(q);
        return false;
    }
    q.askedMs = NowMs();
    AwaitAnswer(q, q.askedMs + kAnswerWaitMs);
    const bool answered = q.input.Answered();
    row = q.input.Row();
    column = q.input.Column();
    End(q);
    return answered;
}

void EndCursorQuestion() {
    if (question.fd < 0) return;
    AwaitAnswer(question, question.askedMs + kAnswerWaitMs);
    End(question);
}

}  // namespace sim
