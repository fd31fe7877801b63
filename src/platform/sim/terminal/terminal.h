// A real terminal on standard output as the simulated PC's screen.
#pragma once

#include "platform/sim/pc/run_setup.h"

namespace sim {

// When standard output is a terminal: sets the screen size and start cursor
// of `setup` from it, prepares it (cursor hidden, signals that end the run
// leave it as found) and returns the observer that shows the screen on it.
// Otherwise returns nullptr and changes nothing.
ScreenObserver* OpenTerminal(RunSetup& setup);
// Writes out what the terminal has buffered (nothing when none is open):
// called before any wait that may block.
void FlushTerminal();
// Leaves the terminal as it was found (cursor shown, colours reset, the
// signals' actions put back), with the cursor at the start of a line of its
// own for the shell's prompt. Returns the errno of the first write to it
// that failed, 0 when none did.
int CloseTerminal();

}  // namespace sim
