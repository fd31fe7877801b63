// Machine descriptions: either one error line that names the file, or a
// machine whose values are all inside their limits; a machine whose live
// drives have no file system behind them then runs the whole program to its
// end, redirected or on the described screen. An input starting with 'M'
// mutates one value of a valid description instead: its second byte picks
// the line, the rest is the new value, and an error must name that line and
// that key.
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
    // A phantom letter is A: or B:, with nothing else.
    for (int letter = 0; letter < 26; ++letter) {
        const sim::Drive& drive = machine.drives[letter];
        if (drive.kind != sim::DriveKind::Phantom) continue;
        Check(letter < 2 && !drive.hasLabel && !drive.stacked);
    }
}

bool OpensMoreLines(const uint8_t* data, size_t size) {
    const std::string_view value(reinterpret_cast<const char*>(data), size);
    return value.find('[') != std::string_view::npos ||
           value.find("\"\"\"") != std::string_view::npos ||
           value.find("'''") != std::string_view::npos;
}

// Live drives that answer at once: their paths do not exist.
bool LiveDrivesAreMissing(const sim::Machine& machine) {
    for (const sim::Drive& drive : machine.drives) {
        if (drive.kind == sim::DriveKind::Live && drive.path.rfind("/nonexistent/", 0) != 0)
            return false;
    }
    return true;
}

// Every key once, and live drives that are not there.
constexpr const char* kValidLines[] = {
    "dos_version = \"6.22\"",
    "logical_drives = 6",
    "current_drive = \"C\"",
    "live_timeout_ms = 5",
    "[stacker]",
    "version = 400",
    "[drives.A]",
    "critical_error = 2",
    "[drives.B]",
    "phantom_of = \"A\"",
    "[drives.C]",
    "sectors_per_cluster = 4",
    "free_clusters = 6029",
    "bytes_per_sector = 512",
    "total_clusters = 51712",
    "stacked = false",
    "[drives.C.label]",
    "name = \"DOS622\"",
    "date = 1994-03-07",
    "attribute = 8",
    "[drives.D]",
    "path = \"/nonexistent/d\"",
    "stacked = true",
    "[drives.E.label]",
    "name = \"E\"",
    "date_word = 7",
    "[drives.E]",
    "path = \"/nonexistent/e\"",
    "[screen]",
    "columns = 80",
    "rows = 25",
};

// The valid description with the value on one line replaced; `line` (from
// 1) and `keys` (the key as written, and as a dotted path) say which.
std::string Mutated(const uint8_t* data, size_t size, size_t& line, std::string keys[2]) {
    constexpr size_t kLines = sizeof kValidLines / sizeof kValidLines[0];
    std::string value(reinterpret_cast<const char*>(data + 1), size - 1);
    for (char& c : value) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    std::string text, table;
    line = 0;
    size_t valueLines = 0;
    for (size_t i = 0; i < kLines; ++i) {
        std::string current = kValidLines[i];
        const size_t equals = current.find(" = ");
        if (current[0] == '[') {
            table = current.substr(1, current.size() - 2) + ".";
        } else if (valueLines++ == data[0] % 22) {
            line = i + 1;
            keys[0] = current.substr(0, equals);
            keys[1] = table + keys[0];
            current = keys[0] + " = " + value;
        }
        text += current + "\n";
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = "/tmp/kobal-description-fuzz-" + std::to_string(getpid()) + ".toml";
    const bool mutation = size >= 2 && data[0] == 'M';
    size_t mutatedLine = 0;
    std::string keys[2];
    const std::string text = mutation ? Mutated(data + 1, size - 1, mutatedLine, keys)
                                      : std::string(reinterpret_cast<const char*>(data), size);
    FILE* file = fopen(path.c_str(), "wb");
    Check(file != nullptr);
    Check(fwrite(text.data(), 1, text.size(), file) == text.size());
    fclose(file);

    sim::Machine machine;
    std::string error;
    const bool ok = sim::ReadDescription(path, machine, error);
    unlink(path.c_str());
    if (!ok) {
        CheckError(path, error);
        // A value that opens an array or a multi-line string may run on
        // into the lines after it.
        if (mutation && !OpensMoreLines(data + 2, size - 2)) {
            const std::string at = path + ":" + std::to_string(mutatedLine) + ": ";
            Check(error.rfind(at + keys[0] + ": ", 0) == 0 ||
                  error.rfind(at + keys[1] + ": ", 0) == 0);
        }
        return 0;
    }
    CheckMachine(machine);
    if (!LiveDrivesAreMissing(machine)) return 0;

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
    // Only a DOS without the drive map asks a phantom letter, where the run
    // stops for a disk swap.
    const bool phantom = machine.drives[0].kind == sim::DriveKind::Phantom ||
                         machine.drives[1].kind == sim::DriveKind::Phantom;
    const bool mayStop = phantom && !sim::HasDriveMap(machine);
    Check(result.exitCode == 0 || (result.exitCode == 3 && mayStop));
    Check((result.exitCode == 3) == !result.stopReason.empty());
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
