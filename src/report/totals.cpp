#include "report/totals.h"

#include "app/run_values.h"
#include "console/console.h"
#include "console/field_format.h"
#include "dos/stacker.h"
#include "report/report.h"

namespace {

constexpr FieldTemplate kGroupTemplateBytes =
    "  #,###,###,### #,###,###,### #,###,###,### ###.#%       \\                     \\";
constexpr FieldTemplate kGroupTemplateKilo =
    "     ###,### Kb    ###,### Kb    ###,### Kb ###.#%       \\                     \\";
constexpr FieldTemplate kTotalTemplateBytes = kGroupTemplateBytes;
constexpr FieldTemplate kTotalTemplateKilo = kGroupTemplateKilo;
// The bytes template and one space in column 81.
constexpr FieldTemplate kSingleTotalTemplate =
    "  #,###,###,### #,###,###,### #,###,###,### ###.#%       \\                     \\ ";
static_assert(kGroupTemplateBytes.size() == 80 && kGroupTemplateKilo.size() == 80);
static_assert(kSingleTotalTemplate.size() == 81);

GroupSums GrandTotals;

void PrintSumsLine(FieldTemplate bytesTemplate, FieldTemplate kiloTemplate, const GroupSums& sums,
                   int16_t freePerMille, std::string_view label, bool kilobytes, bool lineEnd) {
    BeginFieldLine(kilobytes ? kiloTemplate : bytesTemplate);
    for (Single sum : {sums.freeBytes, sums.usedBytes, sums.driveSize})
        PutFieldItem(kilobytes ? DivideBy1024(sum) : sum);
    PutFieldItem(Quotient(freePerMille, 10));
    PutFieldItem(label);
    EndFieldLine(lineEnd);
}

// "ALL On-line Drives." without drive arguments, else "On:" and the list.
struct Caption {
    char bytes[3 + 26];
    uint8_t length;
};

Caption TotalsCaption() {
    Caption caption{};
    if (CommandText.length == 0) {
        constexpr std::string_view all = "ALL On-line Drives.";
        for (char c : all) caption.bytes[caption.length++] = c;
        return caption;
    }
    caption.bytes[0] = 'O';
    caption.bytes[1] = 'n';
    caption.bytes[2] = ':';
    caption.length = 3;
    for (char letter : DriveList.View()) caption.bytes[caption.length++] = letter;
    return caption;
}

}  // namespace

void PrintTotals() {
    WriteText(RuleLine);
    EndLine();
    if (IsZero(Add(GroupTotals[1].driveSize, GroupTotals[2].driveSize))) {
        WriteText("None of the Specified Drives are Responding.");
        EndLine();
        EndRun();
    }
    bool kilobytes = SizeMode == SizeModeKind::Kilobytes;
    if (StackerVersion() != 0) {
        GrandTotals = {};
        constexpr std::string_view labels[3] = {"", "UnStacked Drives", "Stacked Drives"};
        for (int group = 1; group <= 2; ++group) {
            const GroupSums& sums = GroupTotals[group];
            int16_t freePerMille =
                IsPositive(sums.driveSize)
                    ? FreePerMilleDividedFirst(Widen(sums.freeBytes), Widen(sums.driveSize))
                    : 0;
            PrintSumsLine(kGroupTemplateBytes, kGroupTemplateKilo, sums, freePerMille,
                          labels[group], kilobytes, true);
            GrandTotals.freeBytes = Add(GrandTotals.freeBytes, sums.freeBytes);
            GrandTotals.driveSize = Add(GrandTotals.driveSize, sums.driveSize);
            GrandTotals.usedBytes = Add(GrandTotals.usedBytes, sums.usedBytes);
        }
        WriteText(RuleLine);
        EndLine();
        Double thousandfold = Multiply(Widen(GrandTotals.freeBytes), 1000);
        int16_t freePerMille = RoundToInt16(Divide(thousandfold, Widen(GrandTotals.driveSize)));
        PrintSumsLine(kTotalTemplateBytes, kTotalTemplateKilo, GrandTotals, freePerMille, "Total",
                      kilobytes, true);
        return;
    }
    const GroupSums& sums = GroupTotals[1];
    int16_t freePerMille = FreePerMilleDividedFirst(Widen(sums.freeBytes), Widen(sums.driveSize));
    Caption caption = TotalsCaption();
    PrintSumsLine(kSingleTotalTemplate, kSingleTotalTemplate, sums, freePerMille,
                  {caption.bytes, caption.length}, false, false);
}
