// The native program: KOBAL on the simulated PC. The machine is the one
// described by $KOBAL_MACHINE, else ~/.config/kobal/machine.toml when it
// exists, else the host's own; the screen is the described one, else the
// terminal, else the output is redirected to standard output.
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "platform/sim/machine.h"
#include "platform/sim/simulated_pc.h"
#include "platform/sim/terminal.h"

extern char** environ;

namespace {

std::string EnvironmentText(const char* name) {
    const char* value = getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

// The user's own description, when there is one.
std::string ConfiguredDescription() {
    std::string base = EnvironmentText("XDG_CONFIG_HOME");
    if (base.empty()) {
        const std::string home = EnvironmentText("HOME");
        if (home.empty()) return {};
        base = home + "/.config";
    }
    const std::string path = base + "/kobal/machine.toml";
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? path : std::string();
}

// Standard output when it is redirected: buffered, every failed write
// ignored (a closed pipe included).
std::string pendingOutput;

void FlushOutput() {
    size_t written = 0;
    while (written < pendingOutput.size()) {
        const ssize_t n = write(1, pendingOutput.data() + written, pendingOutput.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        written += static_cast<size_t>(n);
    }
    pendingOutput.clear();
}

void WriteOutput(const uint8_t* bytes, size_t count) {
    pendingOutput.append(reinterpret_cast<const char*>(bytes), count);
    if (pendingOutput.size() >= 65536) FlushOutput();
}

void WriteDosMessage(const std::string& text) {
    FlushOutput();
    fputs(text.c_str(), stderr);
    fflush(stderr);
}

int ReadAnswer() {
    unsigned char key;
    for (;;) {
        const ssize_t n = read(0, &key, 1);
        if (n == 1) return key;
        if (n < 0 && errno == EINTR) continue;
        return -1;
    }
}

}  // namespace

int main(int argc, char** argv) {
    signal(SIGPIPE, SIG_IGN);

    sim::RunSetup setup;
    for (int at = 1; at < argc; ++at) {
        if (at > 1) setup.commandTail += ' ';
        setup.commandTail += argv[at];
    }
    for (char** entry = environ; *entry != nullptr; ++entry) setup.environment.emplace_back(*entry);
    setup.writeOutput = WriteOutput;
    setup.writeDosMessage = WriteDosMessage;
    setup.readAnswer = ReadAnswer;

    sim::Machine machine;
    std::string description = EnvironmentText("KOBAL_MACHINE");
    if (description.empty()) description = ConfiguredDescription();
    if (description.empty()) {
        machine = sim::HostMachine();
    } else {
        std::string error;
        if (!sim::ReadDescription(description, machine, error)) {
            fprintf(stderr, "kobal: %s\n", error.c_str());
            return 2;
        }
    }

    bool terminal = false;
    if (machine.screen.described) {
        setup.output = sim::OutputKind::Screen;
        setup.columns = machine.screen.columns;
        setup.rows = machine.screen.rows;
        setup.cursorRow = machine.screen.cursorRow;
        setup.cursorColumn = machine.screen.cursorColumn;
    } else if (sim::ScreenObserver* observer = sim::OpenTerminal(setup)) {
        setup.output = sim::OutputKind::Screen;
        setup.observer = observer;
        terminal = true;
    }

    const sim::RunResult result = sim::RunProgram(machine, setup);
    FlushOutput();
    if (terminal) sim::CloseTerminal();

    const std::string dumpPath = EnvironmentText("KOBAL_SCREEN_DUMP");
    if (!dumpPath.empty() && result.usedScreen) {
        std::ofstream dump(dumpPath, std::ios::binary | std::ios::trunc);
        dump << sim::ScreenDumpJson(result);
        if (!dump.flush())
            fprintf(stderr, "kobal: cannot write the screen dump to %s\n", dumpPath.c_str());
    }
    return result.exitCode;
}
