// The simulated PC under any requests: each 21 bytes of the input are an
// interrupt number and a register record, issued directly on a small
// machine with the compression driver, a drive that is not ready and a
// screen of a size taken from the first two bytes. No request may crash
// the PC, and the run ends with the screen it had.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <cstdlib>

#include "dos/dos_services.h"
#include "dos/gateway.h"
#include "platform/sim/machine.h"
#include "platform/sim/simulated_pc.h"
#include "test_support.h"

namespace {

const uint8_t* FuzzData;
size_t FuzzSize;

void IssueRequests() {
    constexpr size_t kRecord = 1 + sizeof(RegisterSet);
    for (size_t at = 2; at + kRecord <= FuzzSize; at += kRecord) {
        RegisterSet regs;
        memcpy(&regs, FuzzData + at + 1, sizeof regs);
        CallInterruptDirect(FuzzData[at], regs);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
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
    const testing_support::Screen screen{1 + data[0] % 255, 2 + data[1] % 254};
    const sim::RunResult result =
        testing_support::RunBody(machine, IssueRequests, testing_support::ScreenOptions(screen))
            .result;
    if (result.cells.size() != static_cast<size_t>(screen.columns * screen.rows)) std::abort();
    return 0;
}
