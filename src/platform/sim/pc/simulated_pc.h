// The simulated PC: one run of the program on a Machine, from start to end,
// and what the run leaves on the screen.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "platform/sim/machine/machine.h"
#include "platform/sim/pc/run_setup.h"

namespace sim {

struct RunResult {
    int exitCode = 0;
    std::string stopReason;  // why the machine stopped the run, else empty
    bool usedScreen = false;
    int columns = 0;
    int rows = 0;
    std::vector<Cell> cells;  // rows * columns, row by row
    int cursorRow = 1;        // the console's cursor, from 1
    int cursorColumn = 1;
};

// Runs the program once from start to end on `machine` (which keeps the
// state a run changes, such as live drives that did not answer).
RunResult RunProgram(Machine& machine, const RunSetup& setup);
// The same with `body` in place of the program's main flow: for tests that
// run one piece of the program on the simulated PC. The run ends when body
// returns or when the program ends itself (INT 21h AH=4Ch, or Abort at DOS's
// critical-error prompt). Every run starts with the program's state as a
// fresh load leaves it (ResetProgramState). A program that
// ends itself leaves its frames by longjmp, so a body holds no object with
// a destructor across a request that may end the program.
RunResult RunWithin(Machine& machine, const RunSetup& setup, void (*body)());

}  // namespace sim
