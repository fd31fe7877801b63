/*
 * Checks the mapping from code page 437 bytes to UTF-8 glyphs and from Unicode code points back to
 * bytes, including code points that have no byte.
 */
#include <gtest/gtest.h>

#include "pc_bodies.h"
#include "platform/sim/machine/cp437.h"

using namespace testing_support;

TEST(CodePage437, GlyphsAndBytesMatch) {
    EXPECT_STREQ(sim::Cp437Glyph(0), " ");
    EXPECT_STREQ(sim::Cp437Glyph(1), "\u263A");
    EXPECT_STREQ(sim::Cp437Glyph(31), "\u25BC");
    EXPECT_STREQ(sim::Cp437Glyph('A'), "A");
    EXPECT_STREQ(sim::Cp437Glyph(127), "\u2302");
    EXPECT_STREQ(sim::Cp437Glyph(0xC4), "\u2500");
    EXPECT_STREQ(sim::Cp437Glyph(0xE1), "\u00DF");
    EXPECT_STREQ(sim::Cp437Glyph(0xFF), "\u00A0");
    EXPECT_EQ(sim::Cp437ByteOf(0x2500), 0xC4);
    EXPECT_EQ(sim::Cp437ByteOf(0x20), 0x20);
    EXPECT_EQ(sim::Cp437ByteOf(0x20AC), -1);  // the euro sign
    // Byte 127 shows as U+2302, so the code point U+007F itself has no byte.
    EXPECT_EQ(sim::Cp437ByteOf(0x7F), -1);
}
