// The report's header, rows and totals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/report.h"
#include "test_machines.h"
#include "test_support.h"

using namespace testing_support;

namespace {

// Redirected output keeps the raw code page 437 bytes, in which C4h is the horizontal line. The
// rule is 79 characters long, one short of an 80-column row.
const std::string kRule(79, '\xC4');
const std::string kHeader =
    "     Free Space    Used Space    Drive Size  Free  Cluster  Date      Label";
// The notice fills all 80 columns, so a whole screen row can be compared with it directly. In the
// literal a hex escape must be followed by a space or another escape, since a hex digit there
// would be read as part of it.
const std::string kNotReady =
    "A:          \xF9\xAF Drive Not Ready/ No Disk in Drive/ Door Not Closed \xAE\xF9            ";

// DOS reports A: to D:; A: holds no disk; C: ordinary, D: compressed.
sim::Machine WithoutStacker() {
    sim::Machine machine = PlainMachine();
    machine.logicalDrives = 4;
    machine.drives[0] = NotReady(2);
    machine.drives[3] = CompressedD();
    return machine;
}

// The same with Stacker 4.00 loaded.
sim::Machine ExampleMachine() { return WithStacker(WithoutStacker(), 400); }

// The lines of the output after the banner line.
std::vector<std::string> LinesAfterBanner(const std::string& output) {
    // A missing banner is recorded as a failure of the calling test, but EXPECT does not stop the
    // helper, which still returns a list.
    std::vector<std::string> lines;
    size_t at = output.find(std::string(BannerLine));
    EXPECT_NE(at, std::string::npos);
    at = output.find("\r\n", at) + 2;
    // The bound includes output.size() itself: when the output ends in a line end, the last round
    // starts there, finds no further line end and adds an empty string. That is why the lists
    // compared below end in "".
    while (at <= output.size()) {
        size_t end = output.find("\r\n", at);
        if (end == std::string::npos) {
            lines.push_back(output.substr(at));
            break;
        }
        lines.push_back(output.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

}  // namespace

// The totals are the sums of the rows above them: 12,347,392 + 20,971,520 = 33,318,912 bytes free
// of 315,621,376, which is 10.6%. A: gives no figures and so adds nothing.
TEST(Report, WorkedExampleInBytesWithTheDriver) {
    ProgramRun run = RunRedirected(ExampleMachine(), "ACDF");
    std::vector<std::string> expected = {
        " Stacker 4 is running.  Stacked Drives are listed with a Light Background. ",
        kHeader,
        kRule,
        kNotReady,
        "C:   12,347,392    93,558,784   105,906,176  11.7%  2K     * No Label *         ",
        "D:   20,971,520   188,743,680   209,715,200  10.0%  8K     * No Label *         ",
        "###$$$",
        kRule,
        "     12,347,392    93,558,784   105,906,176  11.7%       UnStacked Drives       ",
        "     20,971,520   188,743,680   209,715,200  10.0%       Stacked Drives         ",
        kRule,
        "     33,318,912   282,302,464   315,621,376  10.6%       Total                  ",
        "",
    };
    EXPECT_EQ(LinesAfterBanner(run.output), expected);
    EXPECT_EQ(run.dosMessages, "");  // DOS's critical-error prompt never shows
    // With a start position of 0, rfind can match only at the very beginning, so this checks a
    // prefix without searching the rest.
    EXPECT_EQ(run.output.rfind("\r\n\r\n\r\n  If you Like the Program: $5 to ", 0), 0u);
}

TEST(Report, WorkedExampleInKilobytesWithTheDriver) {
    ProgramRun run = RunRedirected(ExampleMachine(), "ACDF /K");
    std::vector<std::string> lines = LinesAfterBanner(run.output);
    // The indexes used below rely on this count: twelve lines as in the byte report and the empty
    // string after the last line end.
    ASSERT_EQ(lines.size(), 13u);
    // The same drive as in bytes, divided by 1024: 12,347,392 / 1024 = 12,058 exactly.
    EXPECT_EQ(lines[4],
              "C:    12,058 Kb     91,366 Kb    103,424 Kb  11.7%  2K     * No Label *         ");
    EXPECT_EQ(lines[5],
              "D:    20,480 Kb    184,320 Kb    204,800 Kb  10.0%  8K     * No Label *         ");
    EXPECT_EQ(lines[8],
              "      12,058 Kb     91,366 Kb    103,424 Kb  11.7%       UnStacked Drives       ");
    EXPECT_EQ(lines[9],
              "      20,480 Kb    184,320 Kb    204,800 Kb  10.0%       Stacked Drives         ");
    EXPECT_EQ(lines[11],
              "      32,538 Kb    275,686 Kb    308,224 Kb  10.6%       Total                  ");
}

TEST(Report, SingleTotalLineWithoutTheDriverInBothModes) {
    const std::string total =
        "     33,318,912   282,302,464   315,621,376  10.6%       ALL On-line Drives.     ";
    for (const char* command : {"", "/K"}) {
        ProgramRun run = RunRedirected(WithoutStacker(), command);
        // The 81-character line is the last output, with no line end.
        ASSERT_GE(run.output.size(), total.size());
        // The length is asserted first because the subtraction is unsigned and would wrap for a
        // shorter output.
        EXPECT_EQ(run.output.substr(run.output.size() - total.size()), total) << command;
        EXPECT_EQ(run.output.find("Stacker"), std::string::npos);
    }
    ProgramRun run = RunRedirected(WithoutStacker(), "c d");
    // The last 30 characters are 6 spaces, the tag padded to 23 and a closing space. The letters
    // were given in lower case with a space between them and come out as "CD".
    EXPECT_EQ(run.output.substr(run.output.size() - 30), "      " + Padded("On:CD", 23) + " ");
}

TEST(Report, NoDriveRespondingEndsTheReport) {
    // An empty floppy drive, letters without a drive, digits and a hyphen between letters all have
    // to end in the same message, directly under the rule.
    for (const char* command : {"A", "Q", "123", "E", "A-B"}) {
        ProgramRun run = RunRedirected(ExampleMachine(), command);
        std::string end = kRule + "\r\nNone of the Specified Drives are Responding.\r\n";
        ASSERT_GE(run.output.size(), end.size());
        EXPECT_EQ(run.output.substr(run.output.size() - end.size()), end) << command;
    }
    // B: is not described: it does not answer and prints the not-ready
    // notice like an empty floppy drive; E: does not exist and prints nothing.
    ProgramRun run = RunRedirected(ExampleMachine(), "B E");
    EXPECT_NE(run.output.find("B:          \xF9\xAF Drive Not Ready"), std::string::npos);
    EXPECT_EQ(run.output.find("E:"), std::string::npos);
}

TEST(Report, RowsOnTheScreenInTheirGroupColours) {
    ProgramRun run = RunOnScreen(ExampleMachine(), "ACDF");
    const sim::RunResult& screen = run.result;
    // Rows: 1-2 empty, 3 empty, 4 donation, 5 banner, 6 notice, 7 header,
    // 8 rule, 9 A:, 10 C:, 11 D:, 12 ###$$$, 13 rule, 14-15 groups, 16 rule,
    // 17 total, cursor on 18.
    EXPECT_EQ(RowText(screen, 9), kNotReady);
    // Attributes hold the background in the high digit and the text colour in the low one: 4Fh is
    // bright white on red, 1Fh bright white on blue and 71h blue on light grey, the light
    // background that the notice promises for stacked drives.
    for (uint8_t attribute : RowAttributes(screen, 9)) EXPECT_EQ(attribute, 0x4F);
    for (uint8_t attribute : RowAttributes(screen, 10)) EXPECT_EQ(attribute, 0x1F);
    for (uint8_t attribute : RowAttributes(screen, 11)) EXPECT_EQ(attribute, 0x71);
    EXPECT_EQ(RowText(screen, 12), Padded("###$$$", 80));
    EXPECT_EQ(RowAttributes(screen, 12)[0], 0x0F);
    EXPECT_EQ(RowText(screen, 17).substr(0, 15), "     33,318,912");
    EXPECT_EQ(screen.cursorRow, 18);
    EXPECT_EQ(screen.cursorColumn, 1);
}

TEST(Report, SingleTotalLineLeavesItsLastSpaceOnTheNextRow) {
    ProgramRun run = RunOnScreen(WithoutStacker(), "", 80, 25, 1, 1);
    const sim::RunResult& screen = run.result;
    EXPECT_EQ(screen.cursorColumn, 2);
    // The row is taken from the cursor, not fixed, since only its distance from the total line
    // matters. The line has 81 characters, so on 80 columns its last space wraps and leaves the
    // cursor in column 2.
    int row = screen.cursorRow;
    EXPECT_EQ(RowText(screen, row - 1).substr(57, 19), "ALL On-line Drives.");
    EXPECT_EQ(RowAttributes(screen, row)[0], 0x0F);
}

TEST(Report, VolumeTagsOnRows) {
    sim::Machine machine;
    // One free cluster of two, each a single 512-byte sector, gives 512 of 1,024 bytes and so
    // 50.0%.
    machine.drives[2] = Labelled(Figures(1, 1, 512, 2), "DOS622", DateWord(1994, 3, 7));
    // The dot is dropped from the printed name, and a date word of 0 has month 0, day 0 and year 0
    // counted from 1980.
    machine.drives[3] = Labelled(Figures(1, 0, 512, 2), "ABCDEFGH.IJK", 0);
    // This entry's attribute is 08h, the volume bit alone, and its row is expected to say that
    // there is no label.
    machine.drives[4] = Labelled(Figures(1, 0, 512, 2), "OLD", 0, 0x08);
    ProgramRun run = RunRedirected(machine, "C D E");
    // A 512-byte cluster shows as 1K (0.5 rounds up); the short label keeps
    // its NUL bytes.
    EXPECT_NE(
        run.output.find(
            std::string(
                "C:          512           512         1,024  50.0%  1K  03-07-1994  DOS622") +
            std::string(5, '\0') + " "),
        std::string::npos);
    EXPECT_NE(
        run.output.find(
            "D:            0         1,024         1,024   0.0%  1K  00-00-1980  ABCDEFGHIJK "),
        std::string::npos);
    EXPECT_NE(
        run.output.find(
            "E:            0         1,024         1,024   0.0%  1K     * No Label *         "),
        std::string::npos);
}

TEST(Report, SumsAreSinglePrecision) {
    // 16,777,217 bytes free in all: the sum shows the nearest single, 16,777,216.
    sim::Machine machine;
    // 32,768 free clusters of 512 bytes are 16,777,216, or 2 to the 24th, and the other 32,767
    // clusters are the 16,776,704 used.
    machine.drives[2] = Figures(1, 32768, 512, 65535);
    // This drive adds one free byte. 16,777,217 lies halfway between two singles, and the tie goes
    // to the even one, 16,777,216.
    machine.drives[3] = Figures(1, 1, 1, 1);
    ProgramRun run = RunRedirected(machine, "C D");
    EXPECT_NE(run.output.find("     16,777,216    16,776,704"), std::string::npos) << run.output;
}

TEST(Report, UnsoundFiguresStayDefined) {
    // Size 0 with free space, and free space far beyond the size.
    sim::Machine machine;
    // 100 clusters of 512 bytes are free in a size of 0: used becomes 0 - 51,200, and the
    // percentage is 0.0 where a plain division would have a zero divisor.
    machine.drives[2] = Figures(1, 100, 512, 0);
    // 64 * 65535 * 512 = 2,147,450,880 bytes free in a size of 32,768. A leading % marks a number
    // wider than its field. The true ratio is 65,535 to 1, yet the percentage shown is 3276.7,
    // which is 32767 tenths.
    machine.drives[3] = Figures(64, 65535, 512, 1);
    ProgramRun run = RunRedirected(machine, "C D");
    EXPECT_NE(run.output.find("C:       51,200       -51,200             0   0.0%"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("D:2,147,450,880 %-2,147,418,112        32,768 %3276.7% 32K"),
              std::string::npos)
        << run.output;
}
