// Formatter cases shared by the unit tests and the test program that runs in
// KOBAL.COM's build: a template, its items and the exact bytes that
// BeginFieldLine, one PutFieldItem per item and EndFieldLine(false) write.
// Plain constant data, usable without the library runtime.
#pragma once

#include <stdint.h>

#include <limits>

#include "console/field_format.h"

// A plain aggregate without a constructor, so that whole tables can be constants and need no
// start-up code. FieldCase fills it, which keeps itemCount in step with the items given.
struct FieldFormatCase {
    const char* name;
    // A text field runs from one backslash to the next, both counted in its width. Each backslash
    // is doubled in the source, so "\\\\" is a field of two positions, and "ABC" put into it comes
    // out as "AB".
    FieldTemplate fieldTemplate;
    // Padding and overflow marks count as output. A number too long for its field is written whole
    // after a per cent sign: -999,999,999 takes 12 of the 13 positions in #,###,###,### and gets
    // one space before it, while -1,000,000,000 needs 14 and becomes %-1,000,000,000.
    const char* expected;
    // Tells how many entries of items are real; the rest are only default values. With 0 nothing
    // at all is written, not even the text before the first field.
    uint8_t itemCount;
    // The kind of an item is part of the case, so the suffix f matters: in ###.# the single 99.95f
    // is stored just below the tie and gives 99.9, while the double 99.95 is stored just above it
    // and gives 100.0. The longest case, a report row, uses seven of the eight entries.
    FieldItem items[8];
};

// An item's kind follows its C++ type: const char* text, int 32-bit
// integer, float single, double double.
template <typename... Items>
constexpr FieldFormatCase FieldCase(const char* name, FieldTemplate fieldTemplate,
                                    const char* expected, Items... items) {
    // Stops a case with too many items at compile time with a clear message; raise it together
    // with the size of the items array.
    static_assert(sizeof...(Items) <= 8, "at most eight items");
    // The values follow the order of the struct's members, so a member moved there has to move
    // here too. Without items the last braces are empty and the array gets default values.
    return {name,
            fieldTemplate,
            expected,
            static_cast<uint8_t>(sizeof...(Items)),
            {FieldItem::Of(items)...}};
}

// A call that breaks a rule: the bytes written before the error report, and
// the error number. Each ends the program, so each needs a run of its own.
struct FieldErrorCase {
    const char* name;
    FieldTemplate fieldTemplate;
    // Text before the failing field is already out when the error comes: a## with a text item has
    // written "a". It is empty when the failing field opens the template.
    const char* writtenBefore;
    // 13 where an item and its field differ in kind; 5 where the template has no field or a
    // numeric field has more than 24 positions.
    int errorNumber;
    // Counts the failing item too, so SecondItemWrongKind has 2: the first is written, the second
    // ends the run.
    uint8_t itemCount;
    FieldItem items[4];
};

// Works like FieldCase, but the error number stands before the items, as the items have to be the
// last arguments.
template <typename... Items>
constexpr FieldErrorCase FieldError(const char* name, FieldTemplate fieldTemplate,
                                    const char* writtenBefore, int errorNumber, Items... items) {
    static_assert(sizeof...(Items) <= 4, "at most four items");
    return {name,
            fieldTemplate,
            writtenBefore,
            errorNumber,
            static_cast<uint8_t>(sizeof...(Items)),
            {FieldItem::Of(items)...}};
}

// Infinity has no digits to fit into a field, so it is expected as an overflow: %INF, or %-INF
// when negative.
inline constexpr double kCaseInfinity = std::numeric_limits<double>::infinity();
// A NaN is unequal even to itself, so a test can compare only the text written for it, never the
// number.
inline constexpr double kCaseNaN = std::numeric_limits<double>::quiet_NaN();

// The report's templates.
inline constexpr FieldTemplate kCaseRowBytes =
    "\\\\#,###,###,### #,###,###,### #,###,###,### ###.#% ##K  \\                     \\ ";
// The three spaces, ###,### and " Kb" together take 13 positions, as #,###,###,### does, so the
// columns stay in place in both size modes. The templates in report.cpp are private to it, so a
// change there has to be repeated here by hand.
inline constexpr FieldTemplate kCaseRowKilo =
    "\\\\   ###,### Kb    ###,### Kb    ###,### Kb ###.#% ##K  \\                     \\ ";
// Seven spaces stand where a row has its cluster field and the gaps around it, six characters, so
// the label starts in column 58 instead of 57. The line still ends at 80, as it has no closing
// space.
inline constexpr FieldTemplate kCaseGroupBytes =
    "  #,###,###,### #,###,###,### #,###,###,### ###.#%       \\                     \\";
inline constexpr FieldTemplate kCaseGroupKilo =
    "     ###,### Kb    ###,### Kb    ###,### Kb ###.#%       \\                     \\";
// The group template for bytes plus one space, 81 characters in all. Text after the last field is
// written as well, so that space appears in the output.
inline constexpr FieldTemplate kCaseSingleTotal =
    "  #,###,###,### #,###,###,### #,###,###,### ###.#%       \\                     \\ ";

// One field, one item.
inline constexpr FieldFormatCase kFieldCases[] = {
    FieldCase("Thousands_IntegerZero", "#,###,###,###", "            0", 0),
    FieldCase("Thousands_Integer1000", "#,###,###,###", "        1,000", 1000),
    FieldCase("Thousands_IntegerMax", "#,###,###,###", "2,147,483,647", 2147483647),
    FieldCase("Thousands_IntegerMinusFive", "#,###,###,###", "           -5", -5),
    FieldCase("Thousands_IntegerNegativeFits", "#,###,###,###", " -999,999,999", -999999999),
    FieldCase("Thousands_IntegerNegativeOverflows", "#,###,###,###", "%-1,000,000,000",
              -1000000000),
    FieldCase("Thousands_IntegerMin", "#,###,###,###", "%-2,147,483,648", INT32_MIN),
    FieldCase("Thousands_Single2Pow24Plus1", "#,###,###,###", "   16,777,216", 16777217.0f),
    FieldCase("Thousands_SingleShowsStoredValue", "#,###,###,###", "  123,456,792", 123456789.0f),
    FieldCase("Thousands_Single2Pow32", "#,###,###,###", "4,294,967,296", 4294967296.0f),
    FieldCase("Thousands_Single5E10Overflows", "#,###,###,###", "%49,999,998,976", 5e10f),
    FieldCase("Kilo_DoubleBelowHalf", "###,###", "      0", 0.4),
    FieldCase("Kilo_DoubleHalfRoundsUp", "###,###", "      1", 0.5),
    FieldCase("Kilo_DoubleTwoAndHalf", "###,###", "      3", 2.5),
    FieldCase("Kilo_DoubleTieAwayFromZero", "###,###", "  1,423", 1422.5),
    FieldCase("Kilo_DoubleBelowTie", "###,###", "  1,234", 1234.49),
    FieldCase("Kilo_DoubleJustBelowTieRoundsAt16Digits", "###,###", "  1,423",
              0x1.639ffffffffffp+10),
    FieldCase("Kilo_DoubleLargestFit", "###,###", "999,999", 999999.4),
    FieldCase("Kilo_DoubleCarryOverflows", "###,###", "%1,000,000", 999999.5),
    FieldCase("Kilo_DoubleOverflows", "###,###", "%2,097,152", 2097152.0),
    FieldCase("Kilo_DoubleNegativeRoundsToZero", "###,###", "     -0", -0.25),
    FieldCase("Kilo_DoubleNegativeTie", "###,###", " -1,424", -1423.5),
    FieldCase("Kilo_SingleOverflows", "###,###", "%1,205,633", 1205632.75f),
    FieldCase("Kilo_DoubleNegativeZeroHasNoSign", "###,###", "      0", -0.0),
    FieldCase("Kilo_DoubleOverflowByFiveOrMore", "###,###", "%100,000,000,000,000,000,000", 1e20),
    FieldCase("Percent_SingleZero", "###.#", "  0.0", 0.0f),
    FieldCase("Percent_SingleRoundsToZero", "###.#", "  0.0", 0.04f),
    FieldCase("Percent_SingleHalf", "###.#", "  0.5", 0.5f),
    FieldCase("Percent_SingleStoredAbove", "###.#", " 45.7", 45.7f),
    FieldCase("Percent_SingleQuarterRoundsUp", "###.#", "  0.3", 0.25f),
    FieldCase("Percent_SingleStoredBelowTie", "###.#", " 99.9", 99.95f),
    FieldCase("Percent_DoubleStoredAboveTie", "###.#", "100.0", 99.95),
    FieldCase("Percent_SingleHundred", "###.#", "100.0", 100.0f),
    FieldCase("Percent_SingleCarryOverflows", "###.#", "%1000.0", 999.96f),
    FieldCase("Percent_SingleNegativeTenth", "###.#", " -0.1", -0.1f),
    FieldCase("Percent_SingleNegative", "###.#", "-45.7", -45.7f),
    FieldCase("Percent_SingleNegativeOverflows", "###.#", "%-100.0", -100.0f),
    FieldCase("Percent_SingleNegativeRoundsToZero", "###.#", " -0.0", -0.04f),
    FieldCase("Percent_IntegerGetsDecimals", "###.#", " 12.0", 12),
    FieldCase("Cluster_DoubleQuarter", "##", " 0", 0.25),
    FieldCase("Cluster_DoubleHalf", "##", " 1", 0.5),
    FieldCase("Cluster_Double64", "##", "64", 64.0),
    FieldCase("Cluster_DoubleCarryOverflows", "##", "%100", 99.5),
    FieldCase("Cluster_DoubleNegativeRoundsToZero", "##", "-0", -0.4),
    FieldCase("OnePosition_NegativeZeroLeavesNoRoomForZero", "#", "-", -0.4),
    FieldCase("SmallDecimals_LeadingZerosAfterPoint", "#.####", "0.0012", 0.00123),
    FieldCase("SmallDecimals_CarryIntoUnits", "#.##", "1.00", 0.999),
    FieldCase("Separators_PlaceInTemplateDoesNotMatter", "#######,", "   1,234", 1234),
    FieldCase("Separators_FourDigits", "##,##", "1,000", 1000.0),
    FieldCase("Huge_DoubleMaxOverflows", "#,",
              "%179,769,313,486,231,600,000,000,000,000,000,000,000,000,000,000,000,000,000,000,"
              "000,000,000,000,000"
              ",000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,"
              "000,000,000,000,000"
              ",000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,"
              "000,000,000,000,000"
              ",000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,"
              "000,000,000,000,000"
              ",000,000,000",
              1.7976931348623157e308),
    FieldCase("Tiny_SubnormalRoundsToZero", "#.#", "0.0", 4.9406564584124654e-324),
    FieldCase("Special_Infinity", "###.#", "%INF", kCaseInfinity),
    FieldCase("Special_NegativeInfinity", "###.#", "%-INF", -kCaseInfinity),
    FieldCase("Special_NaN", "###.#", "%NAN", kCaseNaN),
    FieldCase("Text_Fits", "\\\\", "C:", "C:"),
    FieldCase("Text_Cut", "\\\\", "AB", "ABC"),
    FieldCase("Text_Padded", "\\\\", "X ", "X"),
    FieldCase("Text_Empty", "\\ \\", "   ", ""),
    FieldCase("Text_NoLabel", "\\                     \\", "   * No Label *        ",
              "   * No Label *"),
    FieldCase("Text_LongCut", "\\                     \\", "ABCDEFGHIJKLMNOPQRSTUVW",
              "ABCDEFGHIJKLMNOPQRSTUVWXYZ012"),
};

// Whole lines: a drive of 51,712 clusters of 2,048 bytes, 6,029 of them free,
// free per-mille 117, no volume label; and the uses of a template.
inline constexpr FieldFormatCase kLineCases[] = {
    FieldCase("RowBytes", kCaseRowBytes,
              "C:   12,347,392    93,558,784   105,906,176  11.7%  2K     * No Label *         ",
              "C:", 12347392, 93558784, 105906176, 11.7f, 2.0, "   * No Label *"),
    FieldCase("RowKilo", kCaseRowKilo,
              "C:    12,058 Kb     91,366 Kb    103,424 Kb  11.7%  2K     * No Label *         ",
              "C:", 12347392 / 1024.0, 93558784 / 1024.0, 105906176 / 1024.0, 11.7f, 2.0,
              "   * No Label *"),
    FieldCase("GroupBytes", kCaseGroupBytes,
              "     12,347,392    93,558,784   105,906,176  11.7%       UnStacked Drives       ",
              12347392.0f, 93558784.0f, 105906176.0f, 11.7f, "UnStacked Drives"),
    FieldCase("GroupKilo", kCaseGroupKilo,
              "      12,058 Kb     91,366 Kb    103,424 Kb  11.7%       UnStacked Drives       ",
              12347392.0f / 1024, 93558784.0f / 1024, 105906176.0f / 1024, 11.7f,
              "UnStacked Drives"),
    FieldCase("SingleTotalWritesClosingSpace", kCaseSingleTotal,
              "     12,347,392    93,558,784   105,906,176  11.7%       ALL On-line Drives.     ",
              12347392.0f, 93558784.0f, 105906176.0f, 11.7f, "ALL On-line Drives."),
    FieldCase("ItemsOutnumberFields_TemplateStartsOver", "<##K>", "< 1K>< 2K>< 3K>", 1.0, 2.0, 3.0),
    FieldCase("FewerItems_StopBeforeField", "A##B##C", "A 7B", 7),
    FieldCase("NoItems_NothingWritten", "A##B", ""),
    FieldCase("BackslashWithoutClose_IsLiteral", "\\ x\\ \\!", "\\ x[ ]!", "[ ]"),
    FieldCase("PointWithoutDecimals_IsLiteral", "##.", " 5.", 5),
    FieldCase("LiteralTrailingPoint_BeforeText", "#.\\\\", "5.ab", 5, "ab"),
    FieldCase("AdjacentFields", "###\\\\##", " 12xy 3", 12, "xy", 3),
    FieldCase("FieldAtEnd_RestartWritesLeadingText", "--##", "-- 1-- 2", 1, 2),
};

// In SecondItemWrongKind the 1 fills ## and the bar after it is written; the next field takes
// text, so the number 2 gives error 13. In the cases with 25 positions the width alone decides,
// though the number would fit. The decimal point counts: 12 + 1 + 12 is 25, while
// kLargestFieldCase has 11 + 1 + 12, which is 24 and allowed.
inline constexpr FieldErrorCase kFieldErrorCases[] = {
    FieldError("TextIntoNumericField", "a##", "a", 13, "x"),
    FieldError("NumberIntoTextField", "a\\\\", "a", 13, 1),
    FieldError("SecondItemWrongKind", "##|\\\\", " 1|", 13, 1, 2),
    FieldError("TemplateWithoutField", "no field", "no field", 5, 1),
    FieldError("EmptyTemplate", "", "", 5, "x"),
    FieldError("NumericFieldOf25Positions", ">#########################", ">", 5, 1),
    FieldError("NumericFieldOf25WithDecimals", "############.############", "", 5, 1.0),
    FieldError("OversizedSecondField", "##|#########################", " 1|", 5, 1),
};

// A numeric field of exactly 24 positions is allowed.
inline constexpr FieldFormatCase kLargestFieldCase = FieldCase(
    "NumericFieldOf24Positions", "###########.############", "          1.500000000000", 1.5);

// PlainNumberText: the number and the exact text it returns.
struct PlainNumberCase {
    const char* name;
    // Its kind sets the precision: up to 7 significant digits for a single, 16 for a double. So
    // 3.1f, stored slightly below 3.1, still prints as 3.1.
    FieldItem number;
    // The first character is a minus sign or a space, and a space closes the text: 2 gives " 2 "
    // and -1500 gives "-1500 ". A zero before the point is left out, so 0.5 gives " .5 ".
    const char* expected;
};

// Pairs of cases stand on both sides of the change to an exponent. A single of 9999999 is still
// written out, but 123456789 becomes 1.234568E+08; 0.0000001 stays plain, but 0.00000001 becomes
// 1E-08. For doubles the change comes after 16 digits, so 1e16, which has 17, prints as 1E+16.
// DoubleTieRoundsUp holds an exact tie after an even digit, 1234567890123456.5: the expected
// 1234567890123457 tells rounding up from rounding to even.
inline constexpr PlainNumberCase kPlainNumberCases[] = {
    {"Integer", FieldItem::Of(2), " 2 "},
    {"IntegerNegative", FieldItem::Of(-1500), "-1500 "},
    {"IntegerMin", FieldItem::Of(INT32_MIN), "-2147483648 "},
    {"IntegerZero", FieldItem::Of(0), " 0 "},
    {"SingleRoundsAtSevenDigits", FieldItem::Of(3.1f), " 3.1 "},
    {"SingleHalfHasNoLeadingZero", FieldItem::Of(0.5f), " .5 "},
    {"SingleVersion", FieldItem::Of(655.35f), " 655.35 "},
    {"SingleNegative", FieldItem::Of(-1.5f), "-1.5 "},
    {"SingleZero", FieldItem::Of(0.0f), " 0 "},
    {"SingleNegativeZero", FieldItem::Of(-0.0f), " 0 "},
    {"SingleSevenIntegerDigits", FieldItem::Of(9999999.0f), " 9999999 "},
    {"SingleEightIntegerDigits", FieldItem::Of(123456789.0f), " 1.234568E+08 "},
    {"SingleCarryAtSevenDigits", FieldItem::Of(1.99999988f), " 2 "},
    {"SingleSevenPlacesAfterPoint", FieldItem::Of(0.0000001f), " .0000001 "},
    {"SingleEightPlacesAfterPoint", FieldItem::Of(0.00000001f), " 1E-08 "},
    {"SingleSmallest", FieldItem::Of(1.4e-45f), " 1.401298E-45 "},
    {"SingleThird", FieldItem::Of(1.0f / 3.0f), " .3333333 "},
    {"DoubleVersion", FieldItem::Of(655.35), " 655.35 "},
    {"DoubleSixteenDigits", FieldItem::Of(2.0 / 3.0), " .6666666666666666 "},
    {"DoubleSixteenIntegerDigits", FieldItem::Of(1234567890123456.0), " 1234567890123456 "},
    {"DoubleTieRoundsUp", FieldItem::Of(1234567890123456.5), " 1234567890123457 "},
    {"DoubleSeventeenIntegerDigits", FieldItem::Of(1e16), " 1E+16 "},
    {"DoubleSeventeenPlacesAfterPoint", FieldItem::Of(1.5e-16), " 1.5E-16 "},
    {"DoubleLargest", FieldItem::Of(1.7976931348623157e308), " 1.797693134862316E+308 "},
    {"DoubleSmallestNegative", FieldItem::Of(-4.9406564584124654e-324), "-4.940656458412465E-324 "},
    {"DoubleInfinity", FieldItem::Of(kCaseInfinity), " INF "},
    {"DoubleNegativeInfinity", FieldItem::Of(-kCaseInfinity), "-INF "},
    {"DoubleNaN", FieldItem::Of(kCaseNaN), " NAN "},
};
