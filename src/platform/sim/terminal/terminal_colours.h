// DOS screen attributes as the terminal's SGR colours.
#pragma once

#include <stdint.h>

#include <string>

namespace sim {

// The attribute a terminal shows in its own colours: light grey on black.
constexpr uint8_t kDefaultAttribute = 0x07;

// The SGR parameters that show `attribute` ("" for the terminal's default
// colours, which attribute 07h uses).
std::string SgrParameters(uint8_t attribute);

}  // namespace sim
