// Machine descriptions of any bytes: either one error line that names the
// file, or a machine whose values are all inside their limits; a machine
// without live drives then runs the whole program to its end, redirected or
// on the described screen.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/sim/machine.h"
#include "platform/sim/simulated_pc.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

void CheckError(const std::string& path, const std::string& error) {
    Check(error.rfind(path, 0) == 0);
    Check(error.find('\n') == std::string::npos);
    const std::string rest = error.substr(path.size());
    if (rest.rfind(": cannot be read: ", 0) == 0) return;
    // ":LINE: KEY: what", LINE from 1.
    const size_t lineEnd = rest.find(": ", 1);
    Check(rest[0] == ':' && lineEnd != std::string::npos && lineEnd > 1);
    Check(std::atoi(rest.substr(1, lineEnd - 1).c_str()) >= 1);
    Check(rest.find(": ", lineEnd + 2) != std::string::npos);
}

void CheckMachine(const sim::Machine& machine) {
    Check(machine.liveTimeoutMs >= 1 && machine.liveTimeoutMs <= 60000);
    Check(machine.currentDrive < 26);
    const sim::ScreenDescription& screen = machine.screen;
    Check(screen.columns >= 1 && screen.columns <= 255 && screen.rows >= 2 && screen.rows <= 255);
    Check(screen.cursorRow >= 1 && screen.cursorRow <= screen.rows);
    Check(screen.cursorColumn >= 1 && screen.cursorColumn <= screen.columns);
    for (const sim::Drive& drive : machine.drives) {
        Check(drive.criticalError <= 12);
        Check(drive.kind != sim::DriveKind::None || !drive.hasLabel);
        Check(drive.label.name[12] == 0);
    }
}

bool HasLiveDrive(const sim::Machine& machine) {
    for (const sim::Drive& drive : machine.drives) {
        if (drive.kind == sim::DriveKind::Live) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = "/tmp/kobal-description-fuzz-" + std::to_string(getpid()) + ".toml";
    FILE* file = fopen(path.c_str(), "wb");
    Check(file != nullptr);
    Check(fwrite(data, 1, size, file) == size);
    fclose(file);

    sim::Machine machine;
    std::string error;
    const bool ok = sim::ReadDescription(path, machine, error);
    unlink(path.c_str());
    if (!ok) {
        CheckError(path, error);
        return 0;
    }
    CheckMachine(machine);
    if (HasLiveDrive(machine)) return 0;

    sim::RunSetup setup;
    std::string output;
    setup.writeOutput = [&output](const uint8_t* bytes, size_t count) {
        output.append(reinterpret_cast<const char*>(bytes), count);
    };
    const sim::ScreenDescription& screen = machine.screen;
    if (screen.described) {
        setup.output = sim::OutputKind::Screen;
        setup.columns = screen.columns;
        setup.rows = screen.rows;
        setup.cursorRow = screen.cursorRow;
        setup.cursorColumn = screen.cursorColumn;
    }
    const sim::RunResult result = sim::RunProgram(machine, setup);
    Check(result.exitCode == 0);
    if (!screen.described) {
        Check(!output.empty());
        return 0;
    }
    // The console's cursor stays inside the print area, a wrap pending at most.
    Check(output.empty() && result.usedScreen);
    Check(result.cursorRow >= 1 && result.cursorRow <= screen.rows - 1);
    Check(result.cursorColumn >= 1 && result.cursorColumn <= screen.columns + 1);
    Check(!sim::ScreenDumpJson(result).empty());
    return 0;
}
