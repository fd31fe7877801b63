// The main flow, the options and the help screen.
#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "app/driver.h"
#include "report_model.h"
#include "test_machines.h"
#include "test_support.h"

using namespace testing_support;

namespace {

// The shared machine with Stacker 3.1.
sim::Machine StackerMachine() { return WithStacker(PlainMachine(), 310); }

using report_model::kHelpLines;

const std::string kRule(79, '\xC4');

std::string HelpScreenBytes(const std::string& stackerNotice = "") {
    std::string out = "\r\n\r\n" + std::string(BannerLine) + "\r\n";
    if (!stackerNotice.empty()) out += stackerNotice + "\r\n";
    out += kRule + "\r\n";
    for (size_t i = 0; i < std::size(kHelpLines); ++i) {
        out += Padded(kHelpLines[i], 79);
        // The tenth line leaves the cursor in column 80, so the rule that
        // follows does not fit and starts a line of its own.
        out += "\r\n";
    }
    return out + kRule + "\r\n";
}

// What a report run prints first: the two empty lines of the start, then the
// header's empty line.
bool IsReport(const std::string& output) {
    return output.rfind("\r\n\r\n\r\n  If you Like", 0) == 0;
}

}  // namespace

TEST(Driver, BannerIsTheIdentityLine) {
    EXPECT_EQ(BannerLine.size(), 77u);
    EXPECT_NE(BannerLine.find("KOBAL"), std::string_view::npos);
    EXPECT_NE(BannerLine.find("1.42s"), std::string_view::npos);
}

TEST(Driver, HelpScreenRedirectedByteForByte) {
    for (const char* command : {"/?", "/K /?", "/:?", "c /?", "C:/?", "/k/?", "x-y /?"}) {
        ProgramRun run = RunRedirected(PlainMachine(), command);
        EXPECT_EQ(run.output, HelpScreenBytes()) << command;
        EXPECT_EQ(run.result.exitCode, 0);
    }
}

TEST(Driver, HelpScreenNamesTheCompressionDriver) {
    ProgramRun run = RunRedirected(StackerMachine(), "/?");
    EXPECT_EQ(run.output,
              HelpScreenBytes(" Stacker 3.1 is running.  Stacked Drives are listed with a Light "
                              "Background. "));
}

TEST(Driver, CommandComesFromTheVariableOnlyWhenTheTailIsEmpty) {
    struct Case {
        const char* tail;
        std::vector<std::string> environment;
        bool help;
    } cases[] = {
        {"", {"KOBAL=/?"}, true},
        {"   ", {"KOBAL=/?"}, true},  // leading spaces are skipped: the tail is empty
        {"", {"KOBAL=c /?"}, true},
        {"", {"KOBAL=  /:?"}, true},  // leading spaces of the value remain, harmlessly
        {"c", {"KOBAL=/?"}, false},   // a non-empty tail wins
        {"", {"kobal=/?"}, false},    // the name matches exactly, case included
        {"", {"KOBALD=/?"}, false},
        {"", {"KOBAL="}, false},
        {"", {"PATH=/bin", "KOBAL=/?", "X=1"}, true},
    };
    for (const Case& c : cases) {
        ProgramRun run = RunRedirected(PlainMachine(), c.tail, c.environment);
        EXPECT_EQ(run.output == HelpScreenBytes(), c.help) << "tail '" << c.tail << "'";
        if (!c.help) {
            EXPECT_TRUE(IsReport(run.output)) << run.output;
        }
    }
}

TEST(Driver, KilobyteOptionAndColonsInEveryForm) {
    // C alone, in kilobytes: the row shows Kb figures.
    for (const char* command : {"C:/K", "C /K", "/K C", "/K/K C", "c /k", "/k c:", "::C/K"}) {
        ProgramRun run = RunRedirected(PlainMachine(), command);
        EXPECT_NE(run.output.find("C:    12,058 Kb     91,366 Kb    103,424 Kb  11.7%"),
                  std::string::npos)
            << command << "\n"
            << run.output;
    }
    ProgramRun run = RunRedirected(PlainMachine(), "", {"KOBAL=c /k"});
    EXPECT_NE(run.output.find("C:    12,058 Kb"), std::string::npos);
}

TEST(Driver, OptionsLeaveOnlyTheDriveArguments) {
    // "/K" is cut out twice over here: "//KK" leaves "/K" after the first cut.
    ProgramRun run = RunRedirected(PlainMachine(), "//KK");
    EXPECT_NE(run.output.find("ALL On-line Drives."), std::string::npos) << run.output;
    // Colons only: the command is empty afterwards, so every drive is listed.
    run = RunRedirected(PlainMachine(), "::");
    EXPECT_NE(run.output.find("ALL On-line Drives."), std::string::npos);
    // /S is no option: S becomes a drive letter past the last drive.
    run = RunRedirected(PlainMachine(), "C /S");
    EXPECT_NE(run.output.find("###$$$\r\n"), std::string::npos);
    EXPECT_NE(run.output.find("On:CS"), std::string::npos);
}

// The options as first defined: every colon cut out one at a time, then, without
// "/?", the first "/K" cut out for as long as there is one.
struct OptionsOutcome {
    std::string rest;
    bool help;
    bool kilobytes;
    bool operator==(const OptionsOutcome&) const = default;
};

OptionsOutcome CutOneByOne(std::string text) {
    for (size_t at = text.find(':'); at != std::string::npos; at = text.find(':'))
        text.erase(at, 1);
    if (text.find("/?") != std::string::npos) return {text, true, false};
    bool kilobytes = false;
    for (size_t at = text.find("/K"); at != std::string::npos; at = text.find("/K")) {
        text.erase(at, 2);
        kilobytes = true;
    }
    return {text, false, kilobytes};
}

OptionsOutcome ApplyOptionsTo(std::string text) {
    CommandText = {text.data(), text.size(), text.size()};
    SizeMode = SizeModeKind::Bytes;
    const bool help = ApplyOptions();
    return {std::string(CommandText.View()), help, SizeMode == SizeModeKind::Kilobytes};
}

TEST(Driver, OptionsCutAsCuttingThemOneByOneDoes) {
    std::mt19937 random(1994);
    const char alphabet[] = ":/Kk? ";
    for (int n = 0; n < 200000; ++n) {
        std::string text(random() % 24, ' ');
        for (char& c : text) c = alphabet[random() % 6];
        ASSERT_EQ(ApplyOptionsTo(text), CutOneByOne(text)) << "'" << text << "'";
    }
}

TEST(Driver, LongCommandsKeepTheirMeaning) {
    // A megabyte of colons around a drive letter; "/K"s nested 100,000 deep.
    std::string colons = std::string(500000, ':') + "C" + std::string(500000, ':');
    EXPECT_EQ(ApplyOptionsTo(colons), (OptionsOutcome{"C", false, false}));
    std::string nested = "D " + std::string(100000, '/') + std::string(100000, 'K') + " E";
    EXPECT_EQ(ApplyOptionsTo(nested), (OptionsOutcome{"D  E", false, true}));
    std::string unmatched = std::string(100000, 'K') + std::string(100000, '/');
    EXPECT_EQ(ApplyOptionsTo(unmatched), (OptionsOutcome{unmatched, false, false}));
    // The whole program with a command of 200,000 colons from the variable.
    ProgramRun run =
        RunRedirected(PlainMachine(), "",
                      {"KOBAL=" + std::string(100000, ':') + "C/K" + std::string(100000, ':')});
    EXPECT_NE(run.output.find("C:    12,058 Kb"), std::string::npos);
    EXPECT_NE(run.output.find("On:C"), std::string::npos);
}

TEST(Driver, HelpScreenOnTheScreenCellForCell) {
    ProgramRun run = RunOnScreen(StackerMachine(), "/?");
    const sim::RunResult& screen = run.result;
    ASSERT_EQ(screen.columns, 80);
    ASSERT_EQ(screen.rows, 25);
    EXPECT_EQ(run.output, "");  // nothing goes to standard output
    EXPECT_EQ(RowText(screen, 1), std::string(80, ' '));
    EXPECT_EQ(RowText(screen, 3), Padded(std::string(BannerLine), 80));
    std::string notice =
        " Stacker 3.1 is running.  Stacked Drives are listed with a Light Background. ";
    EXPECT_EQ(RowText(screen, 4), Padded(notice, 80));
    std::vector<uint8_t> noticeColours = RowAttributes(screen, 4);
    EXPECT_EQ(noticeColours[0], 0x4F);  // " Stacker 3.1 is running." in 15,4
    EXPECT_EQ(noticeColours[23], 0x4F);
    EXPECT_EQ(noticeColours[24], 0x0F);  // "  Stacked Drives ..." in 15,0
    EXPECT_EQ(noticeColours[58], 0x71);  // " Light " in 1,15: light grey, not bright
    EXPECT_EQ(noticeColours[64], 0x71);
    EXPECT_EQ(noticeColours[65], 0x0F);
    EXPECT_EQ(noticeColours[77], 0x07);  // never written
    EXPECT_EQ(RowText(screen, 5), kRule + " ");
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(RowText(screen, 6 + i), Padded(kHelpLines[static_cast<size_t>(i)], 79) + " ");
        std::vector<uint8_t> colours = RowAttributes(screen, 6 + i);
        EXPECT_EQ(colours[0], 0x1F);
        EXPECT_EQ(colours[78], 0x1F);
        EXPECT_EQ(colours[79], 0x07);  // column 80 keeps the colour it had
    }
    EXPECT_EQ(RowText(screen, 16), kRule + " ");
    EXPECT_EQ(RowAttributes(screen, 16)[0], 0x0F);
    EXPECT_EQ(screen.cursorRow, 17);
    EXPECT_EQ(screen.cursorColumn, 1);
}

TEST(Driver, HelpScreenStartedOnTheLastRowKeepsThatRow) {
    ProgramRun run = RunOnScreen(PlainMachine(), "/?", 80, 25, 25, 1);
    const sim::RunResult& screen = run.result;
    EXPECT_EQ(RowText(screen, 25), std::string(80, ' '));
    for (uint8_t attribute : RowAttributes(screen, 25)) EXPECT_EQ(attribute, 0x07);
    // Output ends on row 24, the last row of the print area.
    EXPECT_EQ(screen.cursorRow, 24);
    EXPECT_EQ(screen.cursorColumn, 1);
    EXPECT_EQ(RowText(screen, 23), kRule + " ");
    EXPECT_EQ(RowText(screen, 22), Padded(kHelpLines[9], 79) + " ");
    // The rows brought in by line ends are filled in 15,0, so column 80 of a
    // help line is 0Fh here; the row the cursor ends on too.
    EXPECT_EQ(RowAttributes(screen, 22)[79], 0x0F);
    EXPECT_EQ(RowAttributes(screen, 24)[0], 0x0F);
    EXPECT_EQ(RowText(screen, 11), Padded(std::string(BannerLine), 80));
}
