// The video BIOS of the simulated PC: INT 10h, and the console device's
// output at the BIOS cursor.
#pragma once

#include <stdint.h>

#include "pc/pc.h"
#include "platform/sim/pc/pc_state.h"

namespace sim {

void VideoBiosInterrupt(RegisterSet& regs);
// Prepares the BIOS data area and the screen cells for the run.
void StartVideoBios(PcState& pc);
// Writes one byte at the BIOS cursor as the console device does (CR, LF,
// BEL and backspace act; others are shown), scrolling at the bottom.
void TeletypeOutput(uint8_t byte);

}  // namespace sim
