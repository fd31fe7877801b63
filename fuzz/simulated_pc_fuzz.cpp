// The simulated PC under any requests: after four bytes that give the
// screen's size (up to 255 x 255) and the cursor it starts at, each 21
// bytes of the input are an interrupt number and a register record, issued
// directly on a small machine with the compression driver, a drive that is
// not ready and that screen. No request may crash the PC, the run ends with
// the screen it had, and a second run of the same requests in the same
// process ends with the same screen.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <cstdlib>

#include "dos/dos_services.h"
#include "dos/gateway.h"
#include "platform/sim/machine/machine.h"
#include "platform/sim/pc/simulated_pc.h"
#include "test_support.h"

namespace {

const uint8_t* FuzzData;
size_t FuzzSize;

void IssueRequests() {
    constexpr size_t kRecord = 1 + sizeof(RegisterSet);
    for (size_t at = 4; at + kRecord <= FuzzSize; at += kRecord) {
        RegisterSet regs;
        memcpy(&regs, FuzzData + at + 1, sizeof regs);
        CallInterruptDirect(FuzzData[at], regs);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    FuzzData = data;
    FuzzSize = size;

    sim::Machine machine;
    machine.stackerLoaded = true;
    machine.stackerVersion = 400;
    machine.drives[0].kind = sim::DriveKind::CriticalError;
    machine.drives[0].criticalError = 2;
    machine.drives[2].kind = sim::DriveKind::Figures;
    machine.drives[2].sectorsPerCluster = 4;
    machine.drives[2].bytesPerSector = 512;
    machine.drives[2].stacked = true;
    machine.drives[2].hasLabel = true;

    // No answers: DOS's prompt reads the end of input and fails the call.
    const testing_support::Screen screen{1 + data[0] % 255, 2 + data[1] % 254,
                                         1 + data[2] % (2 + data[1] % 254),
                                         1 + data[3] % (1 + data[0] % 255)};
    const auto run = [&machine, &screen] {
        sim::Machine fresh = machine;
        return testing_support::RunBody(fresh, IssueRequests,
                                        testing_support::ScreenOptions(screen))
            .result;
    };
    const sim::RunResult result = run();
    if (result.cells.size() != static_cast<size_t>(screen.columns * screen.rows)) std::abort();
    const sim::RunResult second = run();
    if (second.cells.size() != result.cells.size()) std::abort();
    for (size_t i = 0; i < result.cells.size(); ++i) {
        if (second.cells[i].byte != result.cells[i].byte ||
            second.cells[i].attribute != result.cells[i].attribute)
            std::abort();
    }
    if (second.cursorRow != result.cursorRow || second.cursorColumn != result.cursorColumn)
        std::abort();
    return 0;
}
