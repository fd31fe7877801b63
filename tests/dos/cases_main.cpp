// CASES.COM: the table of parser and formatter cases under DOS.
#include "case_table.h"
#include "console/console.h"

[[noreturn]] void ProgramMain();

void ProgramMain() {
    StartConsole();
    RunCaseTable();
    EndRun();
}
