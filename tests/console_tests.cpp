// The text console: wrap, fit rule, print area, start-up and redirected output.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "console/console.h"
#include "test_support.h"

using namespace testing_support;

namespace {

// `body` on a machine without drives, on a screen of columns x rows.
ProgramRun OnScreen(void (*body)(), int columns, int rows, int cursorRow = 1,
                    int cursorColumn = 1) {
    return RunBody(sim::Machine{}, body,
                   ScreenOptions(Screen{columns, rows, cursorRow, cursorColumn}));
}

ProgramRun Redirected(void (*body)()) { return RunBody(sim::Machine{}, body); }

int gColumnBeforeLineEnd;

}  // namespace

TEST(Console, FullLineThenLineEndTakesOneLine) {
    ProgramRun run = OnScreen(
        [] {
            StartConsole();
            SetColour(Colour::BrightWhite, Colour::Blue);
            WriteChars("0123456789");
            gColumnBeforeLineEnd = Console.column;
            SetColour(Colour::BrightWhite, Colour::Black);
            WriteText("");  // nothing to write, no line end
            EndLine();
            WriteText("next");
        },
        10, 5);
    EXPECT_EQ(gColumnBeforeLineEnd, 11);  // wrap pending
    EXPECT_EQ(RowText(run.result, 1), "0123456789");
    EXPECT_EQ(RowText(run.result, 2), "next      ");
    EXPECT_EQ(run.result.cursorRow, 2);
    EXPECT_EQ(run.result.cursorColumn, 5);
}

TEST(Console, EleventhCharacterWrapsToTheNextLine) {
    ProgramRun run = OnScreen(
        [] {
            StartConsole();
            WriteChars("0123456789A");
        },
        10, 5);
    EXPECT_EQ(RowText(run.result, 2), "A         ");
    EXPECT_EQ(run.result.cursorRow, 2);
    EXPECT_EQ(run.result.cursorColumn, 2);
}

TEST(Console, TextThatDoesNotFitStartsOnTheNextLine) {
    ProgramRun run = OnScreen(
        [] {
            StartConsole();
            WriteText("abcdefghi");       // cursor in column 10
            WriteText("xyz");             // does not fit: new line first
            WriteText("1234567");         // fits exactly in the 7 columns left
            WriteText("0123456789ABCD");  // longer than the screen, from column 1 of a new line
        },
        10, 6);
    EXPECT_EQ(RowText(run.result, 1), "abcdefghi ");
    EXPECT_EQ(RowText(run.result, 2), "xyz1234567");
    EXPECT_EQ(RowText(run.result, 3), "0123456789");
    EXPECT_EQ(RowText(run.result, 4), "ABCD      ");
}

TEST(Console, PrintAreaScrollsInTheCurrentColourAndKeepsTheLastRow) {
    ProgramRun run = OnScreen(
        [] {
            StartConsole();
            WriteText("one");
            EndLine();
            WriteText("two");
            SetColour(Colour::BrightWhite, Colour::Red);
            EndLine();  // on the last row of the print area: scrolls, fill 4Fh
            WriteText("three");
        },
        8, 3);
    EXPECT_EQ(RowText(run.result, 1), "two     ");
    EXPECT_EQ(RowText(run.result, 2), "three   ");
    EXPECT_EQ(RowAttributes(run.result, 2)[0], 0x4F);
    EXPECT_EQ(RowAttributes(run.result, 2)[7], 0x4F);
    EXPECT_EQ(RowAttributes(run.result, 1)[7], 0x07);
    EXPECT_EQ(RowText(run.result, 3), "        ");  // row R is never written
    EXPECT_EQ(run.result.cursorRow, 2);
}

TEST(Console, StartOnTheLastRowMovesUpAndScrollsOnce) {
    ProgramRun run = OnScreen(
        [] {
            StartConsole();
            WriteChars(
                "pre");  // first screen action without a colour: the scroll still comes first
            SetColour(Colour::BrightWhite, Colour::Black);
            WriteChars("!");
        },
        8, 4, 4, 3);
    // Started at row 4, column 3: output continues on row 3 in the same column.
    EXPECT_EQ(RowText(run.result, 3), "  pre!  ");
    EXPECT_EQ(RowAttributes(run.result, 3)[2], 0x07);
    EXPECT_EQ(RowAttributes(run.result, 3)[5], 0x0F);
    EXPECT_EQ(RowAttributes(run.result, 3)[7], 0x07);  // the scroll's fill: light grey on black
    EXPECT_EQ(RowText(run.result, 4), "        ");
}

TEST(Console, ColourPairsBecomeAttributes) {
    struct Case {
        int foreground, background;
        uint8_t attribute;
    } cases[] = {{15, 0, 0x0F}, {15, 1, 0x1F}, {15, 4, 0x4F}, {15, 14, 0x6F},
                 {1, 15, 0x71}, {31, 0, 0x8F}, {16, 9, 0x90}, {0, 7, 0x70}};
    static int foreground, background;
    for (const Case& c : cases) {
        foreground = c.foreground;
        background = c.background;
        ProgramRun run = OnScreen(
            [] {
                StartConsole();
                SetColour(static_cast<Colour>(foreground), static_cast<Colour>(background));
                WriteChars("x");
            },
            10, 3);
        EXPECT_EQ(RowAttributes(run.result, 1)[0], c.attribute)
            << c.foreground << "," << c.background;
    }
}

TEST(Console, ColourOutOfRangeIsError5) {
    static int foreground, background;
    for (auto [f, b] : {std::pair{32, 0}, std::pair{15, 16}}) {
        foreground = f;
        background = b;
        ProgramRun run = Redirected([] {
            StartConsole();
            WriteChars("ok");
            SetColour(static_cast<Colour>(foreground), static_cast<Colour>(background));
            WriteChars("never");
        });
        EXPECT_EQ(run.output, "ok\r\nError 05 occurred in module CONSOLE at address SetColour\r\n")
            << f << "," << b;
        EXPECT_EQ(run.result.exitCode, 0);
    }
}

TEST(Console, RedirectedOutputHasNoWrapAndCountsItsOwnColumns) {
    ProgramRun run = Redirected([] {
        StartConsole();
        SetColour(Colour::BrightWhite, Colour::Blue);
        WriteChars(std::string(81, 'x'));  // one line of 81 characters
        EndLine();
        WriteText(std::string(79, 'a'));
        WriteText(std::string(2, 'b'));  // does not fit in column 80: line end first
        WriteChars("c\rd\ne");
        EndLine();
        EndRun();  // hands the last bytes to DOS
    });
    std::string expected =
        std::string(81, 'x') + "\r\n" + std::string(79, 'a') + "\r\nbbc\r\nd\r\ne\r\n";
    EXPECT_EQ(run.output, expected);
}

TEST(Console, ControlBytesOnTheScreen) {
    ProgramRun run = OnScreen(
        [] {
            StartConsole();
            WriteChars("a\tb");                 // tab to column 9
            WriteChars(std::string("\0z", 2));  // NUL is a cell like any other
            WriteChars(
                "\x1E"
                "up");  // cursor up: stays on row 1
            WriteChars(
                "\x1F\x1D"
                "D");  // down one, left one
            EndLine();
            WriteChars(
                "\x0B"
                "K");  // to column 1 of the first row
        },
        16, 5);
    std::string row1 = RowText(run.result, 1);
    EXPECT_EQ(row1.substr(0, 1), "K");
    EXPECT_EQ(row1.substr(8, 5), std::string("b\0zup", 5));
    EXPECT_EQ(RowText(run.result, 2).substr(12, 1), "D");
}

TEST(Console, FormFeedClearsThePrintAreaInTheCurrentColour) {
    ProgramRun run = OnScreen(
        [] {
            StartConsole();
            WriteChars("junk");
            EndLine();
            SetColour(Colour::BrightWhite, Colour::Blue);
            WriteChars(
                "\x0C"
                "top");
        },
        6, 3);
    EXPECT_EQ(RowText(run.result, 1), "top   ");
    EXPECT_EQ(RowText(run.result, 2), "      ");
    EXPECT_EQ(RowAttributes(run.result, 2)[0], 0x1F);
}

// DOS takes fewer bytes than asked when the disk of a redirected report is
// full: the run ends at that write with exit code 1, nothing written after.
TEST(Console, ShortWriteOfTheRedirectedReportEndsTheRunWithCode1) {
    const sim::Machine machine;
    const ProgramRun whole = RunRedirected(machine, "");
    ASSERT_EQ(whole.result.exitCode, 0);
    ASSERT_GT(whole.output.size(), 300u);
    for (size_t room : {size_t{0}, size_t{300}, whole.output.size() - 1}) {
        ProgramRun run;
        sim::RunSetup setup = testing_support::Setup("", {}, run);
        setup.outputLost = [&run, room] { return run.output.size() > room; };
        sim::Machine copy = machine;
        run.result = sim::RunProgram(copy, setup);
        EXPECT_EQ(run.result.exitCode, 1) << "room for " << room;
        // The write that came back short is the last one: at most 128 bytes.
        EXPECT_GT(run.output.size(), room);
        EXPECT_LE(run.output.size(), room + 128);
        EXPECT_EQ(run.output, whole.output.substr(0, run.output.size()));
    }
}
