/*
 * Prints the header block and one row per drive, and keeps the sums by drive group from which the
 * closing totals are made. ResetReport has to run first: it fills the rule line and clears the
 * sums, to which ReportDrives only adds. For each letter ReportDrives asks for the disk space,
 * works out the used bytes and the free share, and picks the group, which decides the colours;
 * PrintRow then lays the figures out through a field template.
 */
#include "report/report.h"

#include "console/console.h"
#include "console/field_format.h"
#include "dos/drive_queries.h"
#include "dos/stacker.h"

GroupSums GroupTotals[kCompressedDrives + 1];

namespace {

// 79 times the line character (0xC4), written at every fresh load: a loop
// is shorter than the bytes themselves.
char RuleText[79];

constexpr char kBanner[] =
    "  KOBAL 1.42s  Free Space on all Drives       Copyright (C) the KOBAL authors";
// The array's size counts the closing NUL, so 1 comes off; BannerLine below is given the same 77.
static_assert(sizeof kBanner - 1 == 77);

constexpr std::string_view kDonationLine =
    "  If you Like the Program: $5 to the KOBAL authors, c/o the project's README";
static_assert(kDonationLine.size() <= 80);

constexpr std::string_view kColumnHeader =
    "     Free Space    Used Space    Drive Size  Free  Cluster  Date      Label";
static_assert(kColumnHeader.size() == 75);

// 10 spaces, bullet, right guillemet, the words, left guillemet, bullet, 12 spaces.
constexpr std::string_view kNotReadyNotice =
    "          \xF9\xAF Drive Not Ready/ No Disk in Drive/ Door Not Closed \xAE\xF9            ";
static_assert(kNotReadyNotice.size() == 78);

// Both row templates take the same items in the same order, so PrintRow can choose either without
// changing its calls.
constexpr FieldTemplate kRowTemplateBytes =
    "\\\\#,###,###,### #,###,###,### #,###,###,### ###.#% ##K  \\                     \\ ";
constexpr FieldTemplate kRowTemplateKilo =
    "\\\\   ###,### Kb    ###,### Kb    ###,### Kb ###.#% ##K  \\                     \\ ";
static_assert(kRowTemplateBytes.size() == 80 && kRowTemplateKilo.size() == 80);

// The subtraction is done in 64 bits, as overflow in 32 would be undefined: 2147483647 less -1
// gives 2147483648, held at 2147483647.
int32_t ClampedDifference(int32_t a, int32_t b) {
    int64_t difference = static_cast<int64_t>(a) - b;
    if (difference > INT32_MAX) return INT32_MAX;
    if (difference < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(difference);
}

void PrintRow(SizeModeKind sizeMode, std::string_view driveText, int32_t freeBytes,
              int32_t usedBytes, int32_t driveSize, int16_t freePerMille, int32_t bytesPerCluster) {
    const bool kilobytes = sizeMode == SizeModeKind::Kilobytes;
    BeginFieldLine(kilobytes ? kRowTemplateKilo : kRowTemplateBytes);
    PutFieldItem(driveText);
    for (int32_t figure : {freeBytes, usedBytes, driveSize}) {
        if (kilobytes)
            PutFieldItem(DivideBy1024(DoubleOf(figure)));
        else
            PutFieldItem(figure);
    }
    // Tenths of a per cent become per cent for the ###.# field: 333 prints as 33.3.
    PutFieldItem(Quotient(freePerMille, 10));
    PutFieldItem(DivideBy1024(DoubleOf(bytesPerCluster)));
    PutFieldItem(VolumeTag.View());
    EndFieldLine(false);
}

}  // namespace

// A view of the buffer itself, so it shows what ResetReport writes; before that call its 79 bytes
// are NUL.
const std::string_view RuleLine{RuleText, sizeof RuleText};
const std::string_view BannerLine{kBanner, 77};

void ResetReport() {
    for (char& c : RuleText) c = '\xC4';
    for (GroupSums& sums : GroupTotals) sums = {};
}

void PrintStackerNotice(uint16_t version) {
    SetColour(Colour::BrightWhite, Colour::Red);
    WriteText(" Stacker");
    // The texts on either side have no blank next to the number, so the number's own text must
    // bring both.
    WriteText(PlainNumberText(FieldItem::Of(Quotient(version, 100))).View());
    WriteText("is running.");
    SetColour(Colour::BrightWhite, Colour::Black);
    WriteText("  Stacked Drives are listed with a");
    SetColour(Colour::Blue, Colour::BrightWhite);
    WriteText(" Light ");
    SetColour(Colour::BrightWhite, Colour::Black);
    WriteLine("Background. ");
}

void PrintReportHeader() {
    EndLine();
    WriteLine(kDonationLine);
    WriteLine(BannerLine);
    uint16_t version = StackerVersion();
    if (version != 0) PrintStackerNotice(version);
    WriteLine(kColumnHeader);
    WriteLine(RuleLine);
}

void ReportDrives(const DriveListLetters& drives, int driveCount, SizeModeKind sizeMode) {
    for (char letter : drives.View()) {
        // With 5 drives the last letter let through is 'E' (64 + 5); 'F' gets the marker line.
        if (letter < DriveLetter(0) || letter > kLetterBeforeA + driveCount) {
            WriteLine("###$$$");
            continue;
        }
        char name[2] = {letter, ':'};
        std::string_view driveText{name, 2};
        int32_t freeBytes = QueryDiskSpace(driveText);
        // A negative result means no figures: A and B get the notice, later letters are passed
        // over silently, and nothing enters the sums.
        if (freeBytes < 0) {
            if (letter <= 'B') {  // the drive text compares at most "B:"
                SetColour(Colour::BrightWhite, Colour::Red);
                WriteText(driveText);
                WriteText(kNotReadyNotice);
                SetColour(Colour::BrightWhite, Colour::Black);
                EndLine();
            }
            continue;
        }
        int32_t driveSize = DiskSpace.driveSize;
        int32_t bytesPerCluster = DiskSpace.bytesPerCluster;
        BuildVolumeTag(driveText);
        int16_t freePerMille = FreePerMilleDividedFirst(DoubleOf(freeBytes), DoubleOf(driveSize));
        int32_t usedBytes = ClampedDifference(driveSize, freeBytes);

        DriveGroup group = kOrdinaryDrives;
        // The driver is asked about a drive only when its version is not 0. It takes drive numbers
        // from 0, so 'C' goes in as 2.
        if (StackerVersion() != 0 &&
            IsStackedDrive(static_cast<uint16_t>(letter - DriveLetter(0))) == 1)
            group = kCompressedDrives;
        if (group == kCompressedDrives) {
            SetColour(Colour::Blue, Colour::BrightWhite);
        } else {
            SetColour(Colour::BrightWhite, Colour::Blue);
        }
        PrintRow(sizeMode, driveText, freeBytes, usedBytes, driveSize, freePerMille,
                 bytesPerCluster);
        // PrintRow leaves the line open so that the colours are set back before the line ends.
        SetColour(Colour::BrightWhite, Colour::Black);
        EndLine();

        GroupSums& sums = GroupTotals[group];
        // Single precision holds 24 bits, so sums above 16,777,216 may be rounded, and used bytes,
        // summed apart, need not equal size less free.
        sums.freeBytes = Add(sums.freeBytes, freeBytes);
        sums.driveSize = Add(sums.driveSize, driveSize);
        sums.usedBytes = Add(sums.usedBytes, usedBytes);
    }
}
