// The drive-list parser on any command text and any drive count: the first
// byte of the input is the drive count, the rest the command text. It runs
// on the simulated PC with redirected output, so every notice goes through
// the console as in a real run.
#include <stddef.h>
#include <stdint.h>

#include <cstdlib>
#include <string_view>

#include "app/drive_list.h"
#include "console/console.h"
#include "platform/sim/simulated_pc.h"
#include "test_support.h"

namespace {

std::string_view FuzzCommandText;
int FuzzDriveCount;

void ParseOnce() {
    StartConsole();
    BuildDriveList(FuzzCommandText, FuzzDriveCount);
    EndRun();
}

// The list holds distinct letters A to Z.
void CheckDriveList() {
    if (DriveList.length > 26) std::abort();
    uint32_t seen = 0;
    for (char letter : DriveList.View()) {
        if (letter < 'A' || letter > 'Z') std::abort();
        const uint32_t bit = 1u << (letter - 'A');
        if (seen & bit) std::abort();
        seen |= bit;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    FuzzDriveCount = data[0];
    FuzzCommandText = std::string_view(reinterpret_cast<const char*>(data + 1), size - 1);
    testing_support::RunBody(sim::Machine{}, ParseOnce);
    CheckDriveList();
    return 0;
}
