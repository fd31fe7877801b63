/*
 * Runs a small program on a simulated 4 by 3 text screen and checks the same activity from three
 * sides. The program pokes a cell, then sets the cursor, scrolls and beeps through interrupts,
 * leaving what it reads in gWords and gSeen. The observer's event list must match in content and
 * order, and the final screen must hold the resulting cells.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc_bodies.h"

using namespace testing_support;

TEST(VideoBios, ScreenCellsCursorAndScrollReachTheObserver) {
    sim::Machine machine;
    RecordingObserver observer;
    BodyOptions options = testing_support::ScreenOptions(Screen{4, 3});
    options.observer = &observer;
    ProgramRun outcome = RunClean(
        machine,
        [] {
            gWords.push_back(PcPeekWord(Service::kBiosDataSegment, Service::kBiosColumns));
            gWords.push_back(PcPeekByte(Service::kBiosDataSegment, Service::kBiosLastRow));
            // Cells are row-major words, so row 1, column 1 is cell 1 * 4 + 1 = 5; the high byte
            // 0x1F is the attribute.
            PcPokeWord(Service::kColourTextSegment, 2 * 5, 0x1F41);  // row 1, column 1: 'A'
            RegisterSet regs = DosRequest(Service::kSetCursorShape);
            // Bit 5 of CH hides the cursor, hence "hidden" in both cursor events.
            regs.cx = 0x2000;
            Call(Service::kVideoBios, regs);
            regs = DosRequest(Service::kSetCursorPosition);
            regs.dx = 0x0203;
            Call(Service::kVideoBios, regs);
            gSeen.push_back(Call(Service::kVideoBios, DosRequest(Service::kGetCursorPosition)));
            regs = DosRequest(Service::kScrollUp | 1);
            // BH is the attribute for the rows brought in; the observer reports 0x4F in decimal,
            // as 79.
            regs.bx = 0x4F00;
            regs.dx = 0x0203;  // rows 0-2, all columns
            Call(Service::kVideoBios, regs);
            // AX and BX still hold the one-line scroll and its fill. Being narrower than the
            // screen, this window is expected as cell runs, not a scroll event.
            regs.cx = 0x0002;  // a window of columns 2-3: cells of each row
            regs.dx = 0x0103;
            Call(Service::kVideoBios, regs);
            RegisterSet beep = DosRequest(Service::kDirectConsoleOutput);
            beep.dx = 7;
            Call(Service::kDos, beep);
        },
        options);
    EXPECT_EQ(gWords, (std::vector<uint16_t>{4, 2}));
    EXPECT_EQ(gSeen[0].dx, 0x0203);
    EXPECT_EQ(gSeen[0].cx, 0x2000);
    const std::vector<std::string> expected = {
        "cells 1,1+1",
        "cursor 0,0 hidden",
        "cursor 2,3 hidden",
        "scroll 0-2 by 1 in 79",
        "cells 0,2+2",
        "cells 1,2+2",
        "bell",
    };
    EXPECT_EQ(observer.events, expected);
    const sim::RunResult& screen = outcome.result;
    EXPECT_EQ(screen.cells[1].byte, 'A');  // moved up a row
    EXPECT_EQ(screen.cells[1].attribute, 0x1F);
    EXPECT_EQ(screen.cells[8].attribute, 0x4F);  // the rows brought in
    EXPECT_EQ(screen.cells[6].attribute, 0x4F);
    // Row 1, column 0: the first scroll brought it from row 2.
    EXPECT_EQ(screen.cells[4].attribute, 0x07);  // outside the second window
    // The result counts from 1, so BIOS position 2,3 becomes 3,4.
    EXPECT_EQ(screen.cursorRow, 3);              // no console: the BIOS's cursor
    EXPECT_EQ(screen.cursorColumn, 4);
}
