// The table of parser and formatter cases on the simulated PC, redirected to
// standard output: what CASES.COM must print under DOS.
#include <stdio.h>

#include "../dos/case_table.h"
#include "console/console.h"
#include "platform/sim/simulated_pc.h"

int main() {
    sim::Machine machine;
    sim::RunSetup setup;
    setup.writeOutput = [](const uint8_t* bytes, size_t count) { fwrite(bytes, 1, count, stdout); };
    sim::RunWithin(machine, setup, [] {
        StartConsole();
        RunCaseTable();
        EndRun();
    });
    return 0;
}
