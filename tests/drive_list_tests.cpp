#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/drive_list.h"
#include "cases/drive_list_cases.h"
#include "console/console.h"
#include "test_support.h"

namespace {

using testing_support::ProgramRun;

std::string ParserText;
int ParserDriveCount;

// The end of the run sends the console's last bytes out.
void ParseOnce() {
    StartConsole();
    BuildDriveList(ParserText, ParserDriveCount);
    EndRun();
}

// BuildDriveList on the simulated PC; the output redirected or on an 80 x 25
// screen.
ProgramRun Parse(const std::string& text, int driveCount,
                 sim::OutputKind output = sim::OutputKind::Redirected) {
    ParserText = text;
    ParserDriveCount = driveCount;
    testing_support::BodyOptions options;
    if (output == sim::OutputKind::Screen) options.screen = testing_support::Screen{};
    return testing_support::RunBody(sim::Machine{}, ParseOnce, options);
}

std::string Notice(const std::string& line) { return "\r\n" + line + "\r\n"; }

TEST(DriveList, CaseTable) {
    for (const DriveListCase& c : kDriveListCases) {
        SCOPED_TRACE(c.name);
        ProgramRun run = Parse(c.commandText, c.driveCount);
        EXPECT_EQ(std::string(DriveList.View()), c.driveList);
        EXPECT_EQ(run.output, c.notices);
    }
}

// Each notice stands on its own row after an empty one, in its colours; the
// cells after its text keep the screen's start attribute (a line end paints
// nothing).
TEST(DriveList, NoticeColoursOnTheScreen) {
    for (const DriveListCase& c : kDriveListCases) {
        SCOPED_TRACE(c.name);
        ProgramRun run = Parse(c.commandText, c.driveCount, sim::OutputKind::Screen);
        ASSERT_TRUE(run.result.usedScreen);
        std::string colours;
        for (int row = 1; row < run.result.rows; ++row) {
            const std::string text = testing_support::RowText(run.result, row);
            if (text.rfind("* Invalid Format:", 0) != 0) continue;
            EXPECT_EQ(testing_support::RowText(run.result, row - 1), std::string(80, ' '));
            const std::vector<uint8_t> attributes = testing_support::RowAttributes(run.result, row);
            const size_t length = text.find_last_not_of(' ') + 1;
            for (size_t column = 1; column < length; ++column) {
                ASSERT_EQ(attributes[column], attributes[0]) << "column " << column + 1;
            }
            EXPECT_EQ(attributes[length], 0x07);
            colours += attributes[0] == 0x6F ? 'Y' : attributes[0] == 0x4F ? 'R' : '?';
        }
        EXPECT_EQ(colours, c.noticeColours);
    }
}

// The colour goes back to 15,0 before each line end, so the rows that a
// scroll brings in at the bottom of the print area are black.
void ParseAtTheBottom() {
    StartConsole();
    SetColour(Colour::BrightWhite, Colour::Black);
    BuildDriveList("C- 1-", 5);
    EndRun();
}

TEST(DriveList, ScrolledRowsStayBlack) {
    testing_support::Screen screen;
    screen.cursorRow = 24;
    ProgramRun run = testing_support::RunBody(sim::Machine{}, ParseAtTheBottom,
                                              testing_support::ScreenOptions(screen));
    const std::string notices[] = {"* Invalid Format:C- Recovered:C-E *",
                                   "* Invalid Format:1- Recovered:1-E *",
                                   "* Invalid Format:1-E Unrecoverable *"};
    const uint8_t colours[] = {0x6F, 0x6F, 0x4F};
    for (int i = 0; i < 3; ++i) {
        const int row = 19 + 2 * i;
        EXPECT_EQ(testing_support::RowText(run.result, row),
                  testing_support::Padded(notices[i], 80));
        const std::vector<uint8_t> attributes = testing_support::RowAttributes(run.result, row);
        EXPECT_EQ(attributes[0], colours[i]);
        EXPECT_EQ(attributes[79], 0x0F);
        EXPECT_EQ(testing_support::RowAttributes(run.result, row + 1),
                  std::vector<uint8_t>(80, 0x0F));
    }
}

// Every piece of a notice is an item of its own: one that does not fit in
// the rest of the line starts the next one.
TEST(DriveList, LongTokensStartLinesOfTheirOwn) {
    struct Row {
        const char* name;
        std::string token;
        std::string output;
    };
    const std::string fits =
        std::string("C") + std::string(61, 'X') + "-";  // 17 + 63 = 80 characters
    const std::string room =
        std::string("C") + std::string(45, 'X') + "-";  // leaves 16 for the tail
    const std::string over = std::string("C") + std::string(63, 'X') + "-";    // 82 with the head
    const std::string huge = std::string("C") + std::string(298, 'X') + "-";   // 300: never fits
    const std::string range = std::string("C") + std::string(49, 'X') + "-E";  // walks C-E
    const Row rows[] = {
        {"token_fills_the_line", fits, Notice("* Invalid Format:" + fits + "\r\n Unrecoverable *")},
        {"tail_just_fits", room, Notice("* Invalid Format:" + room + " Unrecoverable *")},
        {"token_does_not_fit", over,
         Notice("* Invalid Format:\r\n" + over + "\r\n Unrecoverable *")},
        {"token_of_300_bytes", huge,
         Notice("* Invalid Format:\r\n" + huge + "\r\n Unrecoverable *")},
        // " Recovered:" fills the line to column 80; the range starts the next.
        {"range_pieces_one_by_one", range,
         Notice("* Invalid Format:" + range + " Recovered:\r\nC-E *")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ProgramRun run = Parse(row.token, 5);
        EXPECT_EQ(run.output, row.output);
    }
    EXPECT_EQ(std::string(DriveList.View()), "CDE");
}

// The text is walked in place: a very long command needs no storage of its
// own, and its notices and letters come out as for a short one.
TEST(DriveList, VeryLongCommandText) {
    std::string text;
    for (int i = 0; i < 100000; ++i) text += "Q C- ";
    text += "ZZZZ";
    ProgramRun run = Parse(text, 5);
    EXPECT_EQ(std::string(DriveList.View()), "QCDEZ");
    std::string notices;
    for (int i = 0; i < 100000; ++i) notices += Notice("* Invalid Format:C- Recovered:C-E *");
    EXPECT_EQ(run.output, notices);
}

TEST(DriveList, SplitTokens) {
    struct Row {
        const char* text;
        std::vector<std::string> tokens;
    };
    const Row rows[] = {
        {"", {""}},
        {"C", {"C"}},
        {"C D", {"C", "D"}},
        {"C    D", {"C", "D"}},
        {" C", {"", "C"}},
        {"   C", {"", "C"}},
        {"C ", {"C", ""}},
        // One past the L/2 + 1 entries that a stored list would have.
        {" C ", {"", "C", ""}},
        {" C D E ", {"", "C", "D", "E", ""}},
        {"C\tD", {"C\tD"}},
        {" ", {"", ""}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        TokenSplit split = SplitTokens(row.text);
        std::vector<std::string> tokens;
        std::string_view token;
        while (NextToken(split, token)) tokens.emplace_back(token);
        EXPECT_EQ(tokens, row.tokens);
        EXPECT_EQ(split.index, row.tokens.size());
        EXPECT_FALSE(NextToken(split, token));
    }
}

// Every byte in the places that matter, with drive counts whose last drive
// letter is a letter (1 to 26) or not, wrapping past a byte: the list holds
// distinct letters A to Z only. One run on the simulated PC for all.
void ParseEveryByte() {
    StartConsole();
    for (int driveCount : {0, 1, 5, 26, 27, 128, 191, 192, 255}) {
        for (int byte = 0; byte <= 255; ++byte) {
            const char c = static_cast<char>(byte);
            const std::string texts[] = {std::string(1, c),        std::string{c, '-'},
                                         std::string{'-', c},      std::string{'C', '-', c},
                                         std::string{c, '-', 'C'}, std::string{c, c, '-', c}};
            for (const std::string& text : texts) {
                BuildDriveList(text, driveCount);
                uint32_t seen = 0;
                for (char letter : DriveList.View()) {
                    ASSERT_TRUE(letter >= 'A' && letter <= 'Z');
                    const uint32_t bit = 1u << (letter - 'A');
                    ASSERT_EQ(seen & bit, 0u);
                    seen |= bit;
                }
            }
        }
    }
}

TEST(DriveList, AnyBytesAnyDriveCount) { testing_support::RunBody(sim::Machine{}, ParseEveryByte); }

}  // namespace
