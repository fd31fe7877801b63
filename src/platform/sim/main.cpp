// The native program: KOBAL on the simulated PC. The machine is the one
// described by $KOBAL_MACHINE, else ~/.config/kobal/machine.toml when it
// exists, else the host's own; the screen is the described one, else the
// terminal, else the output is redirected to standard output. A lone
// --help or --version is answered before any of that.
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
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

constexpr char kUsage[] =
    "Usage: kobal [/K] [DRIVES]\n"
    "  or:  kobal /?\n"
    "Report the free space of the drives, one coloured row per drive, as the DOS\n"
    "program KOBAL.COM does, on a simulated PC whose drives are this machine's\n"
    "file systems or those of a DOS machine described in a file.\n"
    "\n"
    "  DRIVES     letters (c), runs of letters (cdf) or ranges (c-f, f-c, d-, -d);\n"
    "             without them every drive from A: to the last\n"
    "  /K         sizes in kilobytes instead of bytes\n"
    "  /?         the program's own help screen\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "The arguments are joined by single spaces into one DOS command line; letters\n"
    "may be in either case and colons are ignored.\n"
    "\n"
    "Environment:\n"
    "  KOBAL          the command used when there are no arguments (KOBAL=/k)\n"
    "  KOBAL_MACHINE  a TOML file that describes the DOS machine to run on\n"
    "  NO_COLOR       set and not empty: no colours on the terminal\n"
    "\n"
    "Without KOBAL_MACHINE the machine is described by\n"
    "$XDG_CONFIG_HOME/kobal/machine.toml (default ~/.config/kobal/machine.toml)\n"
    "when that file exists, else the drives are this machine's mounted file\n"
    "systems.\n"
    "\n"
    "The manual: man kobal.\n";

constexpr char kVersion[] =
    "kobal " KOBAL_VERSION
    "\n"
    "Copyright (C) 2026 the KOBAL authors; MIT licence, without any warranty.\n";

// A host's conventions come before DOS: exactly one argument "--help" or
// "--version" is answered here; any other command line, these words in a
// longer one included, is the DOS command tail. Returns the exit code, or
// -1 when the command line is for DOS.
int AnswerHostOption(int argc, char** argv) {
    if (argc != 2) return -1;
    const std::string argument = argv[1];
    const char* text = argument == "--help" ? kUsage : argument == "--version" ? kVersion : nullptr;
    if (text == nullptr) return -1;
    if (fputs(text, stdout) < 0 || fflush(stdout) != 0) {
        fprintf(stderr, "kobal: cannot write to standard output: %s\n", strerror(errno));
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const int answered = AnswerHostOption(argc, argv);
    if (answered >= 0) return answered;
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
