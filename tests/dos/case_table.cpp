#include "case_table.h"

#include <bit>

#include "app/drive_list.h"
#include "cases/drive_list_cases.h"
#include "cases/field_format_cases.h"
#include "console/console.h"
#include "console/field_format.h"
#include "report/report.h"

namespace {

void PrintFieldCase(const FieldFormatCase& fieldCase) {
    WriteChars("F ");
    WriteChars(fieldCase.name);
    WriteChars(" [");
    BeginFieldLine(fieldCase.fieldTemplate);
    for (uint8_t i = 0; i < fieldCase.itemCount; ++i) PutFieldItem(fieldCase.items[i]);
    EndFieldLine(false);
    WriteChars("]");
    EndLine();
}

// xorshift32: the same pseudo-random numbers on every build.
uint32_t gSweepState = 2463534242u;
uint32_t NextRandom() {
    gSweepState ^= gSweepState << 13;
    gSweepState ^= gSweepState >> 17;
    gSweepState ^= gSweepState << 5;
    return gSweepState;
}

// Random doubles (of every exponent, of moderate size, subnormal), singles
// and integers in the plain form and in the report's kinds of field: where
// the 16-bit build's digits could part from the native ones.
void RunNumberSweep(int count) {
    constexpr uint64_t kSignAndMantissa = 0x800FFFFFFFFFFFFFull;
    for (int i = 0; i < count; ++i) {
        uint64_t bits = (static_cast<uint64_t>(NextRandom()) << 32) | NextRandom();
        if (i % 4 == 1)
            bits = (bits & kSignAndMantissa) |
                   (static_cast<uint64_t>(1023 - 30 + NextRandom() % 80) << 52);
        if (i % 4 == 2) bits &= kSignAndMantissa;
        if (((bits >> 52) & 0x7FF) == 0x7FF) continue;
        uint32_t singleBits = NextRandom();
        if (((singleBits >> 23) & 0xFF) == 0xFF) singleBits ^= 0x40000000;
        double real = std::bit_cast<double>(bits);
        float single = std::bit_cast<float>(singleBits);
        WriteChars("S ");
        WriteChars(PlainNumberText(FieldItem::Of(real)).View());
        WriteChars(PlainNumberText(FieldItem::Of(single)).View());
        BeginFieldLine("|#,###,###,###|###.#|##|###.#|###,###|");
        PutFieldItem(FieldItem::Of(real));
        PutFieldItem(FieldItem::Of(real));
        PutFieldItem(FieldItem::Of(real));
        PutFieldItem(FieldItem::Of(single));
        PutFieldItem(FieldItem::Of(static_cast<int32_t>(NextRandom())));
        EndFieldLine(true);
    }
}

// Free shares whose thousandfold lies a hair below an exact half in double
// arithmetic (203/400 gives 507.49999999999994) but on the half itself in
// extended precision: both builds must round them as doubles.
void RunFreeShares() {
    constexpr int32_t kCluster = 127 * 512;
    constexpr int32_t kShares[][2] = {{203, 400},   {1003, 2000}, {1007, 2000},
                                      {1011, 2000}, {1, 8},       {2333, 4666}};
    for (const auto& share : kShares) {
        int16_t perMille =
            FreePerMilleDividedFirst(DoubleOf(share[0] * kCluster), DoubleOf(share[1] * kCluster));
        WriteChars("R ");
        WriteChars(PlainNumberText(FieldItem::Of(share[0])).View());
        WriteChars(PlainNumberText(FieldItem::Of(share[1])).View());
        WriteChars(PlainNumberText(FieldItem::Of(static_cast<int32_t>(perMille))).View());
        EndLine();
    }
}

}  // namespace

void RunCaseTable() {
    for (const DriveListCase& listCase : kDriveListCases) {
        WriteChars("L ");
        WriteChars(listCase.name);
        // The notices, each after an empty line, then the list.
        BuildDriveList(listCase.commandText, listCase.driveCount);
        WriteChars(" =");
        WriteChars(DriveList.View());
        EndLine();
    }
    for (const FieldFormatCase& fieldCase : kFieldCases) PrintFieldCase(fieldCase);
    for (const FieldFormatCase& fieldCase : kLineCases) PrintFieldCase(fieldCase);
    PrintFieldCase(kLargestFieldCase);
    for (const PlainNumberCase& numberCase : kPlainNumberCases) {
        WriteChars("P ");
        WriteChars(numberCase.name);
        WriteChars(" [");
        WriteChars(PlainNumberText(numberCase.number).View());
        WriteChars("]");
        EndLine();
    }
    RunFreeShares();
    RunNumberSweep(3000);
}
