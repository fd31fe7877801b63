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
    float percent = static_cast<float>(freePerMille) / 10.0f;
    if (kilobytes) {
        BeginFieldLine(kiloTemplate);
        PutFieldItem(
            FieldItem::Of(static_cast<float>(static_cast<double>(sums.freeBytes) / 1024.0)));
        PutFieldItem(
            FieldItem::Of(static_cast<float>(static_cast<double>(sums.usedBytes) / 1024.0)));
        PutFieldItem(
            FieldItem::Of(static_cast<float>(static_cast<double>(sums.driveSize) / 1024.0)));
    } else {
        BeginFieldLine(bytesTemplate);
        PutFieldItem(FieldItem::Of(sums.freeBytes));
        PutFieldItem(FieldItem::Of(sums.usedBytes));
        PutFieldItem(FieldItem::Of(sums.driveSize));
    }
    PutFieldItem(FieldItem::Of(percent));
    PutFieldItem(FieldItem::Of(label));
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
    if (static_cast<double>(GroupTotals[1].driveSize) +
            static_cast<double>(GroupTotals[2].driveSize) ==
        0.0) {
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
            int16_t freePerMille = sums.driveSize > 0.0f
                                       ? FreePerMilleDividedFirst(sums.freeBytes, sums.driveSize)
                                       : 0;
            PrintSumsLine(kGroupTemplateBytes, kGroupTemplateKilo, sums, freePerMille,
                          labels[group], kilobytes, true);
            GrandTotals.freeBytes = AddToSum(GrandTotals.freeBytes, sums.freeBytes);
            GrandTotals.driveSize = AddToSum(GrandTotals.driveSize, sums.driveSize);
            GrandTotals.usedBytes = AddToSum(GrandTotals.usedBytes, sums.usedBytes);
        }
        WriteText(RuleLine);
        EndLine();
        double thousandfold = static_cast<double>(GrandTotals.freeBytes) * 1000.0;
        int16_t freePerMille =
            RoundToPerMille(thousandfold / static_cast<double>(GrandTotals.driveSize));
        PrintSumsLine(kTotalTemplateBytes, kTotalTemplateKilo, GrandTotals, freePerMille, "Total",
                      kilobytes, true);
        return;
    }
    const GroupSums& sums = GroupTotals[1];
    int16_t freePerMille = FreePerMilleDividedFirst(sums.freeBytes, sums.driveSize);
    Caption caption = TotalsCaption();
    PrintSumsLine(kSingleTotalTemplate, kSingleTotalTemplate, sums, freePerMille,
                  {caption.bytes, caption.length}, false, false);
}
