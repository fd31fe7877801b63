#include "app/driver.h"

#include "app/drive_list.h"
#include "console/console.h"
#include "console/field_format.h"
#include "dos/drive_queries.h"
#include "dos/gateway.h"
#include "dos/stacker.h"
#include "pc/drive_letters.h"
#include "report/report.h"
#include "report/totals.h"

CommandTextBuffer CommandText;
SizeModeKind SizeMode;
int DriveCount;

namespace {

// Each shown padded with spaces to 79 characters.
constexpr const char* kHelpLines[10] = {
    "Command Format:",
    "     KOBAL /?                THIS Help Screen",
    "     KOBAL /K                Display ALL Sizes in K-bytes instead of Bytes",
    "     KOBAL                   ALL drives presently on System, Floppies & HD",
    "     KOBAL d                 Single Drive",
    "     KOBAL d /k              Single Drive in Kb",
    "     KOBAL dddd              Multiple Drives in ANY order",
    "     KOBAL d-d               Drive Range. Order can be Ascending or Decending",
    "     KOBAL dd d d-d          You Can Combine options in any order/combination",
    " Colons are NOT required and can be omitted or included for the Above Options",
};
constexpr int kHelpWidth = 79;

constexpr bool AllHelpLinesFit() {
    for (const char* line : kHelpLines) {
        if (std::string_view(line).size() > kHelpWidth) return false;
    }
    return true;
}
static_assert(AllHelpLinesFit());

void UpperCase(uint8_t* bytes, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        if (bytes[i] >= 'a' && bytes[i] <= 'z') bytes[i] = static_cast<uint8_t>(bytes[i] - 32);
    }
}

std::string_view::size_type Find(std::string_view needle) {
    return CommandText.View().find(needle);
}

}  // namespace

void ResetProgramState() {
    Console = ConsoleState{};
    ResetGateway();
    CommandText = {};
    SizeMode = SizeModeKind::Bytes;
    DriveCount = 0;
    DriveList = {};
    ResetDriveQueries();
    ResetStackerDetection();
    ResetFieldFormatter();  // a run that ended inside a field line leaves its template behind
    ResetReport();
}

void ReadCommandText() {
    PcText tail = PcCommandTail();
    size_t start = 0;
    while (start < tail.length && tail.bytes[start] == ' ') ++start;
    PcText text{tail.bytes + start, tail.length - start};
    if (text.length == 0) {
        PcText value = PcEnvironmentValue("KOBAL");
        if (value.length != 0) text = value;
    }
    UpperCase(text.bytes, text.length);
    CommandText = {reinterpret_cast<char*>(text.bytes), text.length, text.length};
}

// Each pass keeps the bytes that stay at the front of the command, in one
// sweep. A "/K" cut out may join a "/" before it to a "K" after it ("//KK"
// holds two), and cutting until none is left keeps what a stack keeps: a "K"
// that meets a kept "/" takes that "/" back instead.
bool ApplyOptions() {
    char* const bytes = CommandText.bytes;
    size_t kept = 0;
    for (size_t i = 0; i < CommandText.length; ++i)
        if (bytes[i] != ':') bytes[kept++] = bytes[i];
    CommandText.length = kept;
    if (Find("/?") != std::string_view::npos) return true;
    kept = 0;
    for (size_t i = 0; i < CommandText.length; ++i) {
        if (bytes[i] == 'K' && kept > 0 && bytes[kept - 1] == '/') {
            --kept;
            SizeMode = SizeModeKind::Kilobytes;
        } else {
            bytes[kept++] = bytes[i];
        }
    }
    CommandText.length = kept;
    return false;
}

void ShowHelpScreen() {
    WriteLine(BannerLine);
    uint16_t version = StackerVersion();
    if (version != 0) PrintStackerNotice(version);
    WriteLine(RuleLine);
    for (int i = 0; i < 10; ++i) {
        SetColour(Colour::BrightWhite, Colour::Blue);
        // One text item of 79 characters, as the fit rule sees it.
        char line[kHelpWidth];
        const char* text = kHelpLines[i];
        for (char& c : line) c = *text != 0 ? *text++ : ' ';
        WriteText({line, sizeof line});
        SetColour(Colour::BrightWhite, Colour::Black);
        if (i < 9) EndLine();
    }
    // The cursor stands in column 80 here: the rule does not fit and starts
    // a line of its own.
    WriteLine(RuleLine);
    EndRun();
}

void ProgramMain() {
    ResetProgramState();
    StartConsole();
    SetColour(Colour::BrightWhite, Colour::Black);
    EndLine();
    ReadCommandText();
    EndLine();
    // The last drive letter's code, less 64; counts above 191 wrap in the
    // letter's byte and are recovered here.
    DriveCount = static_cast<uint8_t>(LastDriveName().text[0]) - kLetterBeforeA;
    if (DriveCount < 0) DriveCount += 256;
    SizeMode = SizeModeKind::Bytes;
    if (CommandText.length != 0 && ApplyOptions()) ShowHelpScreen();
    BuildDriveList(CommandText.View(), DriveCount);
    PrintReportHeader();
    ReportDrives(DriveList, DriveCount, SizeMode);
    PrintTotals(DriveList, CommandText.length != 0, SizeMode);
    EndRun();
}
