// The table of parser and formatter cases on the simulated PC, redirected to
// standard output: what CASES.COM must print under DOS.
#include <stdio.h>

#include "../dos/case_table.h"
#include "console/console.h"
#include "platform/sim/pc/simulated_pc.h"
#include "test_support.h"

int main() {
    const testing_support::ProgramRun run = testing_support::RunBody(sim::Machine{}, [] {
        StartConsole();
        RunCaseTable();
        EndRun();
    });
    fwrite(run.output.data(), 1, run.output.size(), stdout);
    return 0;
}
