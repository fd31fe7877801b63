// The signals a run on the terminal handles: every signal that would end it
// first leaves the terminal as found, Ctrl-Z does not stop it, and a resize
// is noted for the painter.
#pragma once

namespace sim {

// Installs the handlers. `leaveTerminal` runs once, in the handler of the
// first ending signal, and may only do what a signal handler may; the signal
// then does what it did before. A signal the run was told to ignore stays
// ignored.
void CatchTerminalSignals(void (*leaveTerminal)());
// Puts back every action CatchTerminalSignals replaced.
void ReleaseTerminalSignals();
// Whether the terminal was resized since the last call.
bool TakeResize();

}  // namespace sim
