// The DOS of the simulated PC: INT 21h and INT 25h/26h, and the end of a
// run where DOS would stop it.
#pragma once

#include <stdint.h>

#include "pc/pc.h"

namespace sim {

void DosInterrupt(RegisterSet& regs);
void AbsoluteDiskInterrupt(uint8_t number, RegisterSet& regs);

// Ends the run where DOS would stop it, with `exitCode` and one line
// saying why.
[[noreturn]] void StopRun(int exitCode, const char* reason);
// A request for which DOS would stop and ask for a disk swap.
constexpr int kDiskSwapExitCode = 3;

}  // namespace sim
