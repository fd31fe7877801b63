// The pieces of the terminal that the rest of the host layer and the tests
// reach directly.
#pragma once

#include <stdint.h>

#include <string>

namespace sim {

// Writes out what the terminal has buffered (nothing when none is open):
// called before any wait that may block.
void FlushTerminal();

// The SGR parameters that show `attribute` ("" for the terminal's default
// colours, which attribute 07h uses).
std::string SgrParameters(uint8_t attribute);

}  // namespace sim
