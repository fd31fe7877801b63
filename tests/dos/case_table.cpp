#include "case_table.h"

#include "app/drive_list.h"
#include "cases/drive_list_cases.h"
#include "cases/field_format_cases.h"
#include "console/console.h"
#include "console/field_format.h"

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
}
