// The field formatter through the console of a simulated PC: single fields,
// the report's whole lines, template reuse, short item lists, the errors and
// the plain number form.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "cases/field_format_cases.h"
#include "console/console.h"
#include "console/field_format.h"
#include "test_support.h"

namespace {

using testing_support::RowAttributes;
using testing_support::RowText;

// The case that the body of the current run plays. Each body ends the run
// itself, which also hands the console's last redirected bytes to DOS.
const FieldFormatCase* gCase;
const FieldErrorCase* gErrorCase;
FieldItem gPlainItem;

void PlayCase() {
    StartConsole();
    BeginFieldLine(gCase->fieldTemplate);
    for (int i = 0; i < gCase->itemCount; ++i) PutFieldItem(gCase->items[i]);
    EndFieldLine(false);
    EndRun();
}

void PlayErrorCase() {
    StartConsole();
    BeginFieldLine(gErrorCase->fieldTemplate);
    for (int i = 0; i < gErrorCase->itemCount; ++i) PutFieldItem(gErrorCase->items[i]);
    WriteChars("not reached");
}

testing_support::Run RunRedirected(void (*body)()) {
    return testing_support::RunBody(sim::Machine{}, body);
}

testing_support::Run RunOnScreen(void (*body)()) {
    return testing_support::RunBody(sim::Machine{}, body,
                                    testing_support::ScreenOptions(testing_support::Screen{}));
}

std::string Written(const FieldFormatCase& c) {
    gCase = &c;
    return RunRedirected(PlayCase).output;
}

}  // namespace

TEST(FieldFormat, SingleFields) {
    for (const FieldFormatCase& c : kFieldCases) EXPECT_EQ(Written(c), c.expected) << c.name;
}

TEST(FieldFormat, WholeLinesAndTemplateUse) {
    for (const FieldFormatCase& c : kLineCases) EXPECT_EQ(Written(c), c.expected) << c.name;
}

TEST(FieldFormat, ReportLinesHaveTheirTemplateWidths) {
    EXPECT_EQ(kCaseRowBytes.size(), 80u);
    EXPECT_EQ(kCaseRowKilo.size(), 80u);
    EXPECT_EQ(kCaseGroupBytes.size(), 80u);
    EXPECT_EQ(kCaseGroupKilo.size(), 80u);
    EXPECT_EQ(kCaseSingleTotal.size(), 81u);
    for (const FieldFormatCase& c : kLineCases) {
        if (c.fieldTemplate.size() >= 80) {
            EXPECT_EQ(std::string(c.expected).size(), c.fieldTemplate.size()) << c.name;
        }
    }
}

TEST(FieldFormat, NumericFieldOf24PositionsIsAllowed) {
    EXPECT_EQ(Written(kLargestFieldCase), kLargestFieldCase.expected);
}

TEST(FieldFormat, BrokenRulesStopTheProgram) {
    for (const FieldErrorCase& c : kFieldErrorCases) {
        gErrorCase = &c;
        testing_support::Run run = RunRedirected(PlayErrorCase);
        std::string report = "\r\nError " + std::string(c.errorNumber < 10 ? "0" : "") +
                             std::to_string(c.errorNumber) +
                             " occurred in module FIELDS at address PutFieldItem\r\n";
        EXPECT_EQ(run.output, c.writtenBefore + report) << c.name;
        EXPECT_EQ(run.result.exitCode, 0) << c.name;
    }
}

TEST(FieldFormat, LineEndComesAfterTheTrailingLiteral) {
    testing_support::Run run = RunRedirected([] {
        StartConsole();
        BeginFieldLine("[##]");
        PutFieldItem(FieldItem::Of(5));
        EndFieldLine(true);
        BeginFieldLine("[##]");
        PutFieldItem(FieldItem::Of(6));
        EndFieldLine(false);
        WriteChars("|");
        EndRun();
    });
    EXPECT_EQ(run.output, "[ 5]\r\n[ 6]|");
}

// A line left with a field pending does not carry over: the next line starts
// at the beginning of its own template.
TEST(FieldFormat, EndFieldLineDropsThePendingField) {
    testing_support::Run run = RunRedirected([] {
        StartConsole();
        BeginFieldLine("a##b##c");
        PutFieldItem(FieldItem::Of(1));
        EndFieldLine(true);
        BeginFieldLine("x\\\\y");
        PutFieldItem(FieldItem::Of("T"));
        EndFieldLine(true);
        EndRun();
    });
    EXPECT_EQ(run.output, "a 1b\r\nxT y\r\n");
}

TEST(FieldFormat, PutWithoutAnOpenLineIsError5) {
    testing_support::Run run = RunRedirected([] {
        StartConsole();
        BeginFieldLine("##");
        PutFieldItem(FieldItem::Of(1));
        EndFieldLine(false);
        PutFieldItem(FieldItem::Of(2));
    });
    EXPECT_EQ(run.output, " 1\r\nError 05 occurred in module FIELDS at address PutFieldItem\r\n");
}

// The formatter writes in the colour in force and never applies the fit
// rule: the 81-byte total line fills a screen line and puts its closing space
// in column 1 of the next one.
static_assert(std::string_view(kLineCases[4].name) == "SingleTotalWritesClosingSpace");
TEST(FieldFormat, LongLineWrapsOnTheScreenInTheCurrentColour) {
    testing_support::Run run = RunOnScreen([] {
        StartConsole();
        SetColour(Colour::BrightWhite, Colour::Blue);
        WriteText("abc");
        gCase = &kLineCases[4];  // the single total line, 81 bytes
        BeginFieldLine(gCase->fieldTemplate);
        for (int i = 0; i < gCase->itemCount; ++i) PutFieldItem(gCase->items[i]);
        EndFieldLine(false);
    });
    std::string line = kLineCases[4].expected;
    EXPECT_EQ(RowText(run.result, 1), "abc" + line.substr(0, 77));
    EXPECT_EQ(RowText(run.result, 2).substr(0, 4), line.substr(77));
    EXPECT_EQ(RowAttributes(run.result, 2)[3], 0x1F);
    EXPECT_EQ(run.result.cursorRow, 2);
    EXPECT_EQ(run.result.cursorColumn, 5);
}

TEST(FieldFormat, PlainNumbers) {
    for (const PlainNumberCase& c : kPlainNumberCases) {
        EXPECT_EQ(std::string(PlainNumberText(c.number).View()), c.expected) << c.name;
    }
}

TEST(FieldFormat, PlainNumberOfATextIsError13) {
    gPlainItem = FieldItem::Of("1.5");
    testing_support::Run run = RunRedirected([] {
        StartConsole();
        WriteChars("v");
        PlainNumberText(gPlainItem);
    });
    EXPECT_EQ(run.output, "v\r\nError 13 occurred in module FIELDS at address PlainNumberText\r\n");
}
