/*
 * Checks that a text attribute byte becomes SGR parameters in order: foreground, background,
 * blink.
 */
#include <gtest/gtest.h>

#include "platform/sim/terminal/terminal_colours.h"

namespace sim {
namespace {

TEST(TerminalColours, AttributesAsSgrColours) {
    EXPECT_EQ(SgrParameters(0x07), "");  // the terminal's own colours
    EXPECT_EQ(SgrParameters(0x0F), "97;40");
    EXPECT_EQ(SgrParameters(0x1F), "97;44");
    // Red is bit 2 here but bit 0 in SGR, so 4 gives 41.
    EXPECT_EQ(SgrParameters(0x4F), "97;41");
    EXPECT_EQ(SgrParameters(0x6F), "97;43");  // brown
    EXPECT_EQ(SgrParameters(0x71), "34;47");
    EXPECT_EQ(SgrParameters(0x00), "30;40");
    EXPECT_EQ(SgrParameters(0x8F), "97;40;5");
    // Bit 7 adds the 5, and 07's colours are then spelled out.
    EXPECT_EQ(SgrParameters(0x87), "37;40;5");
}

}  // namespace
}  // namespace sim
