/*
 * Turns a DOS attribute byte into SGR parameters, through a table because the two number red and
 * blue differently.
 */
#include "platform/sim/terminal/terminal_colours.h"

namespace sim {
namespace {

// DOS colour numbers 0-7 as ANSI colour numbers.
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

std::string SgrParameters(uint8_t attribute) {
    if (attribute == kDefaultAttribute) return "";
    const int foreground = attribute & 0x0F;
    const int background = (attribute >> 4) & 0x07;
    // 1Eh gives "93;44": foreground 14 is 90 + 3, background 1 is 40 + 4.
    std::string text = std::to_string((foreground < 8 ? 30 : 90) + kAnsiColour[foreground & 7]) +
                       ";" + std::to_string(40 + kAnsiColour[background]);
    if (attribute & 0x80) text += ";5";
    return text;
}

}  // namespace sim
