#include "platform/sim/terminal/terminal_signals.h"

#include <signal.h>

#include <atomic>

namespace sim {
namespace {

// Every signal whose default action ends the process, but for the real-time
// ones (numbered at run time) and SIGKILL, which cannot be caught.
constexpr int kEndingSignals[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT,
                                  SIGBUS,  SIGFPE,  SIGUSR1,   SIGSEGV, SIGUSR2, SIGPIPE,
                                  SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM,
                                  SIGPROF, SIGIO,   SIGPWR,    SIGSYS};

void (*leaveOnSignal)() = nullptr;
std::atomic<bool> left{false};
std::atomic<bool> resized{false};
struct sigaction previousActions[NSIG];
bool handled[NSIG];
struct sigaction previousStop;
struct sigaction previousResize;

void LeaveOnSignal(int signalNumber) {
    if (!left.exchange(true) && leaveOnSignal != nullptr) leaveOnSignal();
    // What the signal did before, now: it ends the run when the handler returns.
    sigaction(signalNumber, &previousActions[signalNumber], nullptr);
    raise(signalNumber);
}

void NoteResize(int) { resized.store(true); }

void Handle(int number, const struct sigaction& action) {
    if (number <= 0 || number >= NSIG) return;
    sigaction(number, &action, &previousActions[number]);
    handled[number] = true;
    if (previousActions[number].sa_handler == SIG_IGN) {
        sigaction(number, &previousActions[number], nullptr);
        handled[number] = false;
    }
}

}  // namespace

void CatchTerminalSignals(void (*leaveTerminal)()) {
    leaveOnSignal = leaveTerminal;
    left.store(false);
    resized.store(false);
    struct sigaction action {};
    action.sa_handler = LeaveOnSignal;
    sigfillset(&action.sa_mask);  // one restore, not interrupted by another signal
    for (int number : kEndingSignals) Handle(number, action);
    for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) Handle(number, action);

    struct sigaction resize {};
    resize.sa_handler = NoteResize;
    resize.sa_flags = SA_RESTART;
    sigemptyset(&resize.sa_mask);
    sigaction(SIGWINCH, &resize, &previousResize);
    // Ctrl-Z would stop the run with the cursor hidden and the screen half
    // drawn, and the shell's lines would move it: a run is short (every wait
    // is bounded), so it is not stopped from the keyboard.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGTSTP, &ignore, &previousStop);
}

void ReleaseTerminalSignals() {
    for (int number = 1; number < NSIG; ++number) {
        if (handled[number]) sigaction(number, &previousActions[number], nullptr);
        handled[number] = false;
    }
    sigaction(SIGWINCH, &previousResize, nullptr);
    sigaction(SIGTSTP, &previousStop, nullptr);
    leaveOnSignal = nullptr;
}

bool TakeResize() { return resized.exchange(false); }

}  // namespace sim
