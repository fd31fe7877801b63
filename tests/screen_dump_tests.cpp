/*
 * Checks the exact JSON text made from a small screen filled in by hand, with no program run.
 */
#include <gtest/gtest.h>

#include "pc_bodies.h"
#include "platform/sim/pc/screen_dump.h"

using namespace testing_support;

TEST(ScreenDump, JsonForm) {
    sim::RunResult result;
    result.usedScreen = true;
    result.columns = 3;
    result.rows = 2;
    result.cursorRow = 2;
    result.cursorColumn = 4;
    // Quote and backslash need escapes, bytes 1 and C4h become glyphs, and attributes become two
    // hex digits each.
    result.cells = {{0, 0x07}, {'"', 0x1F}, {'\\', 0x71}, {1, 0x4F}, {0xC4, 0x8A}, {'a', 0x00}};
    EXPECT_EQ(sim::ScreenDumpJson(result),
              "{\"columns\": 3, \"rows\": 2, \"cursor\": [2, 4],\n"
              " \"text\": [\n"
              "  \"\\u0000\\\"\\\\\",\n"
              "  \"\u263A\u2500a\"],\n"
              " \"attributes\": [\n"
              "  \"071F71\",\n"
              "  \"4F8A00\"]}\n");
}
