/*
 * Closes the report with the sums that ReportDrives left in GroupTotals, so it has to run after
 * the rows. If the sizes of both groups add up to zero, it prints a message and calls EndRun. With
 * a compression driver it prints a line for each group and adds them into a grand total; without
 * one it prints a single line for the ordinary group, captioned with the drives asked for.
 * PrintSumsLine lays out all of these lines.
 */
#include "report/totals.h"

#include "console/console.h"
#include "console/field_format.h"
#include "dos/stacker.h"
#include "report/report.h"

namespace {

// The group lines and the grand total line share their templates' text. The
// single total line's template is the bytes template and one space in
// column 81; the bytes template is its first 80 characters, kept once.
constexpr FieldTemplate kSingleTotalTemplate =
    "  #,###,###,### #,###,###,### #,###,###,### ###.#%       \\                     \\ ";
constexpr FieldTemplate kGroupTemplateBytes = kSingleTotalTemplate.substr(0, 80);
constexpr FieldTemplate kGroupTemplateKilo =
    "     ###,### Kb    ###,### Kb    ###,### Kb ###.#%       \\                     \\";
static_assert(kGroupTemplateBytes.size() == 80 && kGroupTemplateKilo.size() == 80);
static_assert(kSingleTotalTemplate.size() == 81);

GroupSums GrandTotals;

// A group or grand total line in the size mode, with its line end; or the
// single total line, always in bytes, its statement left open.
void PrintSumsLine(const GroupSums& sums, int16_t freePerMille, std::string_view label,
                   bool singleTotal, SizeModeKind sizeMode) {
    const bool kilobytes = !singleTotal && sizeMode == SizeModeKind::Kilobytes;
    BeginFieldLine(singleTotal ? kSingleTotalTemplate
                   : kilobytes ? kGroupTemplateKilo
                               : kGroupTemplateBytes);
    // The columns run free, used, size, unlike the fields of GroupSums, so each is named here.
    for (Single sum : {sums.freeBytes, sums.usedBytes, sums.driveSize})
        PutFieldItem(kilobytes ? DivideBy1024(sum) : sum);
    PutFieldItem(Quotient(freePerMille, 10));
    PutFieldItem(label);
    EndFieldLine(!singleTotal);
}

// "ALL On-line Drives." without drive arguments, else "On:" and the list.
struct Caption {
    // Room for "On:" and a full drive list; `length`, not a NUL, ends the text.
    char bytes[3 + kDriveLetters];
    uint8_t length;
};

Caption TotalsCaption(const DriveListLetters& drives, bool driveArguments) {
    Caption caption{};
    if (!driveArguments) {
        constexpr std::string_view all = "ALL On-line Drives.";
        for (char c : all) caption.bytes[caption.length++] = c;
        return caption;
    }
    caption.bytes[0] = 'O';
    caption.bytes[1] = 'n';
    caption.bytes[2] = ':';
    caption.length = 3;
    // The list is named as it was asked for, with letters that got no row too: C and D give
    // "On:CD", length 5.
    for (char letter : drives.View()) caption.bytes[caption.length++] = letter;
    return caption;
}

}  // namespace

void PrintTotals(const DriveListLetters& drives, bool driveArguments, SizeModeKind sizeMode) {
    WriteLine(RuleLine);
    if (IsZero(Add(GroupTotals[kOrdinaryDrives].driveSize,
                   GroupTotals[kCompressedDrives].driveSize))) {
        WriteLine("None of the Specified Drives are Responding.");
        EndRun();
    }
    if (StackerVersion() != 0) {
        // GrandTotals outlives the call, so it is cleared before the groups are added.
        GrandTotals = {};
        // Indexed by DriveGroup, whose numbers start at 1; entry 0 only fills the place.
        constexpr std::string_view labels[kCompressedDrives + 1] = {"", "UnStacked Drives",
                                                                    "Stacked Drives"};
        for (int group = kOrdinaryDrives; group <= kCompressedDrives; ++group) {
            const GroupSums& sums = GroupTotals[group];
            // A group without drives still prints its line, with a share of 0.
            int16_t freePerMille =
                IsPositive(sums.driveSize)
                    ? FreePerMilleDividedFirst(Widen(sums.freeBytes), Widen(sums.driveSize))
                    : 0;
            PrintSumsLine(sums, freePerMille, labels[group], false, sizeMode);
            GrandTotals.freeBytes = Add(GrandTotals.freeBytes, sums.freeBytes);
            GrandTotals.driveSize = Add(GrandTotals.driveSize, sums.driveSize);
            GrandTotals.usedBytes = Add(GrandTotals.usedBytes, sums.usedBytes);
        }
        WriteLine(RuleLine);
        // Here the multiplication comes first, while rows and groups divide first, so the rounding
        // can differ in the last digit. Free 1 of size 3 gives 1000 / 3, rounded to 333, printed
        // as 33.3. The divisor is not tested for 0 here: that rests on the check of the same sum
        // at the top.
        Double thousandfold = Multiply(Widen(GrandTotals.freeBytes), 1000);
        int16_t freePerMille = RoundToInt16(Divide(thousandfold, Widen(GrandTotals.driveSize)));
        PrintSumsLine(GrandTotals, freePerMille, "Total", false, sizeMode);
        return;
    }
    // Without a driver ReportDrives counts every drive as ordinary, so this group holds the whole
    // sum.
    const GroupSums& sums = GroupTotals[kOrdinaryDrives];
    int16_t freePerMille = FreePerMilleDividedFirst(Widen(sums.freeBytes), Widen(sums.driveSize));
    // Kept in a local because the label passed below is a view into its bytes.
    Caption caption = TotalsCaption(drives, driveArguments);
    PrintSumsLine(sums, freePerMille, {caption.bytes, caption.length}, true, sizeMode);
}
