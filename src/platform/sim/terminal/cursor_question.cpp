// Where the cursor stands before the first byte is drawn, so that the report
// starts there, as on DOS, and what the terminal shows above it stays.
//
// The answer comes through the terminal's input, which belongs to the shell:
// every key read must reach it again, in the order typed. The libraries that
// ask this question (crossterm, termion, prompt_toolkit, notcurses) own their
// input and keep such keys for their own reader; here the only way back is
// TIOCSTI, which kernels without dev.tty.legacy_tiocsti refuse to programs
// without CAP_SYS_ADMIN, and which puts a key behind all the input waiting.
// So:
// - The question is asked only when no key is waiting and TIOCSTI is
//   allowed; otherwise the run draws from the last row, where a shell leaves
//   the cursor once the terminal is full, so nothing shown is overwritten.
// - Keys never wait here while later ones queue up behind them: each look
//   reads the whole input (keys given back before included), takes the answer
//   out and at once gives the rest back.
// - The kernel holds at most 4,095 bytes of input for its reader, keeps the
//   rest of a longer paste until there is room, and has no more room for
//   what is given back: with that much waiting nothing is read, and the
//   question is given up.
// - From the question to the end of the run the terminal does not echo, so
//   a late answer never shows; when the run ends, an answer still awaited is
//   taken out of the input in the same way.
//
// The wait is half a second, what prompt_toolkit 2.0 waited for its
// replies: a terminal that never answers (a CI log's pty, expect, script)
// costs no more.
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
// How long the input must stay as it is before it is read: the kernel hands
// a paste to its reader in pieces, and a look between two of them would give
// the first back behind the second.
constexpr long kSettleMs = 2;
// How long the end of a run waits at most for the input to settle.
constexpr long kEndSettleMs = 100;
// The most input the kernel holds for its reader, 4,096 bytes less one: with
// that much waiting more may wait behind it, and no more can be given back.
constexpr int kInputLimit = 4095;
static_assert(kInputLimit <= static_cast<int>(TerminalInput::kCapacity));

// Milliseconds on the monotonic clock (signal-safe).
long NowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000L + now.tv_nsec / 1000000L;
}

// Holds every signal back while it lives, so that a handler that ends the
// question never finds it half done.
class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t all;
        sigfillset(&all);
        sigprocmask(SIG_SETMASK, &all, &previous_);
    }
    ~SignalsHeld() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t previous_;
};

// The question under way; everything done with it is safe in a signal
// handler. Set up when the program is built (constinit), so that a run that
// asks nothing never touches its pages.
struct Question {
    int fd = -1;  // the terminal while its modes are changed, else -1
    termios saved{};
    long askedMs = 0;
    bool answered = false;
    int row = 0;
    int column = 0;
    int givenBack = 0;  // bytes at the head of the input, read and given back
    TerminalInput input;
};
constinit Question question;

// The bytes of input the terminal holds, -1 when it cannot tell (it hung up).
int Waiting(int fd) {
    int count = 0;
    return ioctl(fd, FIONREAD, &count) == 0 ? count : -1;
}

// How many bytes of input the terminal holds once that stays the same for
// kSettleMs; -1 when it still changes at `untilMs`, or cannot be told.
int SettledInput(int fd, long untilMs) {
    for (int before = Waiting(fd); before >= 0;) {
        poll(nullptr, 0, static_cast<int>(kSettleMs));
        const int now = Waiting(fd);
        if (now == before) return now;
        if (NowMs() >= untilMs) return -1;
        before = now;
    }
    return -1;
}

// Reads the `waiting` bytes of input, and any that come meanwhile, takes the
// answer out of them and gives the rest back, in the order they came. False,
// with nothing read, when more is waiting than could be given back.
bool LookAtInput(Question& q, int waiting) {
    if (waiting >= kInputLimit) return false;
    SignalsHeld held;
    TerminalInput& input = q.input;
    input = TerminalInput();
    while (waiting > 0 && static_cast<int>(input.KeyCount()) + waiting <= kInputLimit) {
        const ssize_t n = read(q.fd, input.End(), static_cast<size_t>(waiting));
        if (n <= 0) break;
        input.Added(static_cast<size_t>(n));
        waiting = Waiting(q.fd);
    }
    for (size_t k = 0; k < input.KeyCount(); ++k) ioctl(q.fd, TIOCSTI, input.Keys() + k);
    q.givenBack = static_cast<int>(input.KeyCount());
    if (input.Answered()) {
        q.answered = true;
        q.row = input.Row();
        q.column = input.Column();
    }
    return true;
}

// Looks at the input whenever it has changed, until the answer is in, more
// came than can be looked at, or `untilMs`.
void AwaitAnswer(Question& q, long untilMs) {
    while (!q.answered) {
        const long left = untilMs - NowMs();
        if (left <= 0) return;
        // The first byte ends the wait; keys given back keep the input
        // readable, and then it is looked at every few milliseconds.
        pollfd wait{q.fd, POLLIN, 0};
        const bool idle = q.givenBack == 0;
        poll(&wait, idle ? 1 : 0, static_cast<int>(idle || left < kSettleMs ? left : kSettleMs));
        const int waiting = SettledInput(q.fd, untilMs);
        if (waiting < 0 || (waiting != q.givenBack && !LookAtInput(q, waiting))) return;
    }
}

// Puts the terminal's modes back and closes it.
void Restore(Question& q) {
    SignalsHeld held;
    if (q.fd < 0) return;
    tcsetattr(q.fd, TCSANOW, &q.saved);
    close(q.fd);
    q.fd = -1;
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
    q.answered = false;
    q.givenBack = 0;
    q.fd = fd;  // from here on a signal restores the modes
    // Keys already typed are counted only once the terminal no longer holds
    // them back for a whole line; with any waiting nothing is asked.
    int waiting = 1;
    if (tcsetattr(fd, TCSANOW, &raw) != 0 || ioctl(fd, FIONREAD, &waiting) != 0 || waiting != 0 ||
        write(fd, "\x1b[6n", 4) != 4) {
        Restore(q);
        return false;
    }
    q.askedMs = NowMs();
    AwaitAnswer(q, q.askedMs + kAnswerWaitMs);
    row = q.row;
    column = q.column;
    return q.answered;
}

void EndCursorQuestion() {
    Question& q = question;
    if (q.fd < 0) return;
    AwaitAnswer(q, q.askedMs + kAnswerWaitMs);
    if (!q.answered) {
        SignalsHeld held;
        const int waiting = SettledInput(q.fd, NowMs() + kEndSettleMs);
        if (waiting > 0) LookAtInput(q, waiting);
    }
    Restore(q);
}

}  // namespace sim
