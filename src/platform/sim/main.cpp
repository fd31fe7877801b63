// The native program: KOBAL on the simulated PC. The machine is the one
// described by $KOBAL_MACHINE, else ~/.config/kobal/machine.toml when it
// exists, else the host's own; the screen is the described one, else the
// terminal, else the output is redirected to standard output, as text of
// the locale unless the DOS bytes are asked for. The program's own options
// (command_line.h) are answered before any of that.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/sim/command_line.h"
#include "platform/sim/host/bounded_request.h"
#include "platform/sim/host/host_drive_listing.h"
#include "platform/sim/host/host_machine.h"
#include "platform/sim/host/live_drive.h"
#include "platform/sim/machine/described_drive_listing.h"
#include "platform/sim/machine/description.h"
#include "platform/sim/machine/printable_text.h"
#include "platform/sim/pc/screen_dump.h"
#include "platform/sim/pc/simulated_pc.h"
#include "platform/sim/terminal/locale_text.h"
#include "platform/sim/terminal/terminal.h"

extern char** environ;

namespace {

std::string EnvironmentText(const char* name) {
    const char* value = getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

// The user's own description, when there is one. A relative
// XDG_CONFIG_HOME is ignored, as the XDG rules say. A folder on the way that
// this user may not search (another user's HOME, kept by sudo) holds no
// description of theirs: one line says so and the host's drives are used.
// A file that may exist but cannot be looked at for another reason (a loop
// of links) is taken, so that reading it says why it cannot be read.
std::string ConfiguredDescription() {
    std::string base = EnvironmentText("XDG_CONFIG_HOME");
    if (base.empty() || base[0] != '/') {
        const std::string home = EnvironmentText("HOME");
        if (home.empty()) return {};
        base = home + "/.config";
    }
    const std::string path = base + "/kobal/machine.toml";
    struct stat info;
    if (stat(path.c_str(), &info) == 0) return path;
    if (errno == ENOENT || errno == ENOTDIR) return {};
    if (errno == EACCES) {
        fprintf(stderr, "kobal: %s: cannot be searched for (%s); the host's drives are used\n",
                sim::PrintablePath(path).c_str(), strerror(errno));
        return {};
    }
    return path;
}

// Standard output when it is redirected: buffered. A closed pipe ends the
// output quietly; any other failed write is kept, to be reported at the end.
std::string pendingOutput;
bool pipeClosed = false;
int outputError = 0;  // errno of the first failed write

void FlushOutput() {
    size_t written = 0;
    while (written < pendingOutput.size() && !pipeClosed && outputError == 0) {
        const ssize_t n = write(1, pendingOutput.data() + written, pendingOutput.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {  // a non-blocking output: wait until it takes more
            pollfd ready{1, POLLOUT, 0};
            poll(&ready, 1, -1);
            continue;
        }
        if (n < 0 && errno == EPIPE) {
            pipeClosed = true;
        } else if (n <= 0) {
            outputError = n < 0 ? errno : EIO;
        } else {
            written += static_cast<size_t>(n);
        }
    }
    pendingOutput.clear();
}

// The redirected report as text of the locale; none when the DOS bytes are
// written as they are.
sim::RedirectedText* redirectedText = nullptr;

void WriteOutput(const uint8_t* bytes, size_t count) {
    if (redirectedText != nullptr)
        redirectedText->Convert(bytes, count, pendingOutput);
    else
        pendingOutput.append(reinterpret_cast<const char*>(bytes), count);
    if (pendingOutput.size() >= 65536) FlushOutput();
}

void WriteDosMessage(const std::string& text) {
    FlushOutput();
    fputs(text.c_str(), stderr);
    fflush(stderr);
}

// Writes `text` to the file at `path`; the cause when that fails.
std::string WriteFile(const std::string& path, const std::string& text) {
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr) return strerror(errno);
    errno = 0;
    const bool written = fwrite(text.data(), 1, text.size(), file) == text.size();
    const int writeError = errno;
    const bool closed = fclose(file) == 0;
    if (written && closed) return {};
    const int error = written ? errno : writeError;
    return strerror(error != 0 ? error : EIO);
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
    "Usage: kobal [--cp437] [/K] [DRIVES]\n"
    "  or:  kobal /?\n"
    "  or:  kobal --drives\n"
    "Report the free space of the drives, one coloured row per drive, as the DOS\n"
    "program KOBAL.COM does, on a simulated PC whose drives are this machine's\n"
    "file systems or those of a DOS machine described in a file.\n"
    "\n"
    "  DRIVES     letters (c), runs of letters (cdf) or ranges (c-f, f-c, d-, -d);\n"
    "             without them every drive from A: to the last\n"
    "  /K         the drives' sizes in kilobytes; the totals too when a\n"
    "             compression driver is loaded, else they stay in bytes\n"
    "  /?         the program's own help screen\n"
    "  --cp437    write exactly the bytes KOBAL.COM writes (code page 437, lines\n"
    "             ended by CR LF) when the output is not a terminal\n"
    "  --drives   list what stands behind each drive letter and exit\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "  --         end the options: what follows is for DOS, also words with --\n"
    "\n"
    "Every other argument is for DOS: they are joined by single spaces into one\n"
    "DOS command line; letters may be in either case and colons are ignored.\n"
    "Written to a pipe or a file, the report is text of the locale: UTF-8 where\n"
    "its character set is UTF-8, else ASCII look-alikes of the rules and marks.\n"
    "\n"
    "Environment:\n"
    "  KOBAL          the command used when there are no DOS arguments (KOBAL=/k)\n"
    "  KOBAL_CP437    1: as --cp437\n"
    "  KOBAL_MACHINE  a TOML file that describes the DOS machine to run on\n"
    "  LC_ALL, LC_CTYPE, LANG\n"
    "                 the first set and not empty names the locale\n"
    "  NO_COLOR       set and not empty: no colours on the terminal\n"
    "\n"
    "Without KOBAL_MACHINE the machine is described by\n"
    "$XDG_CONFIG_HOME/kobal/machine.toml (default ~/.config/kobal/machine.toml)\n"
    "when that file exists, else the drives are this machine's mounted file\n"
    "systems.\n"
    "\n"
    "Exit status: 0, as on DOS; 1 when the output could not be written; 2 for a\n"
    "wrong option or a machine description that cannot be read; 3 where DOS\n"
    "would stop for a disk swap.\n"
    "\n"
    "The manual: man kobal.\n";

constexpr char kVersion[] = "kobal " KOBAL_VERSION
                            "\n"
                            "Copyright (C) 2026 the KOBAL authors\n"
                            "License MIT: <https://opensource.org/license/mit>\n"
                            "There is NO WARRANTY, to the extent permitted by law.\n";

// Writes --help's or --version's text; the exit code.
int WriteText(const char* text) {
    if (fputs(text, stdout) < 0 || fflush(stdout) != 0) {
        fprintf(stderr, "kobal: write error: %s\n", strerror(errno));
        return 1;
    }
    return 0;
}

// Whether the environment asks for the DOS bytes: KOBAL_CP437 set, and
// neither empty nor 0.
bool Cp437Asked() {
    const std::string value = EnvironmentText("KOBAL_CP437");
    return !value.empty() && value != "0";
}

// Tells on standard error each described live drive whose path does not
// lead to a file system now, naming its key and the reason; the run goes on
// with the drive not ready, as DOS would. Letters past DOS's last drive are
// never asked.
void TellUnreadablePaths(sim::Machine& machine, const std::string& description) {
    std::string reasons[kDriveLetters];
    sim::CheckLivePaths(machine, reasons);
    for (int letter = 0; letter < kDriveLetters; ++letter)
        if (!reasons[letter].empty())
            fprintf(stderr, "kobal: %s: drives.%c.path: %s: %s\n",
                    sim::PrintablePath(description).c_str(), 'A' + letter,
                    sim::PrintablePath(machine.drives[letter].path).c_str(),
                    reasons[letter].c_str());
}

// Writes `text` to standard output; the exit code: 0 also when the pipe
// was closed, 1 (with the cause on standard error) when a write failed.
int WriteListing(const std::string& text) {
    pendingOutput += text;
    FlushOutput();
    if (outputError == 0) return 0;
    fprintf(stderr, "kobal: write error: %s\n", strerror(outputError));
    return 1;
}

// Reads the description at `description` into `machine` and tells which
// of its paths cannot be read; false (after one line on standard error) when
// the description itself cannot be read.
bool ReadDescribedMachine(const std::string& description, sim::Machine& machine) {
    std::string error;
    if (!sim::ReadDescription(description, machine, error)) {
        fprintf(stderr, "kobal: %s\n", error.c_str());
        return false;
    }
    TellUnreadablePaths(machine, description);
    return true;
}

// --drives: what stands behind each drive letter; the exit code.
int ListDrives(const std::string& description) {
    if (description.empty()) {
        std::string problem;
        sim::HostDrives drives = sim::ReadHostDrives(problem);
        if (!problem.empty()) fprintf(stderr, "kobal: %s\n", problem.c_str());
        return WriteListing(sim::HostDriveListing(drives));
    }
    sim::Machine machine;
    if (!ReadDescribedMachine(description, machine)) return 2;
    std::string notes[kDriveLetters];
    bool cut = false;
    for (int letter = 0; letter < kDriveLetters && letter < machine.logicalDrives; ++letter)
        if (machine.drives[letter].kind == sim::DriveKind::Live)
            notes[letter] = sim::LiveDriveSpaceText(machine, letter, cut);
    return WriteListing(sim::DescribedDriveListing(machine, notes) + (cut ? sim::kCutNote : ""));
}

}  // namespace

int main(int argc, char** argv) {
    const sim::CommandLine line = sim::ReadCommandLine(argc, argv);
    switch (line.action) {
    case sim::CommandLine::Action::Error:
        fprintf(stderr, "kobal: %s\nTry 'kobal --help' for more information.\n",
                line.error.c_str());
        return 2;
    case sim::CommandLine::Action::Help: return WriteText(kUsage);
    case sim::CommandLine::Action::Version: return WriteText(kVersion);
    case sim::CommandLine::Action::Drives:
    case sim::CommandLine::Action::Run: break;
    }
    signal(SIGPIPE, SIG_IGN);
    // Started with standard output closed: the report cannot be written.
    // Descriptor 1 is held by /dev/null, so no file opened later takes its
    // place and receives the report.
    if (fcntl(1, F_GETFD) < 0 && errno == EBADF) {
        outputError = EBADF;
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0 && null != 1) close(null);
    }

    std::string description = EnvironmentText("KOBAL_MACHINE");
    if (description.empty()) description = ConfiguredDescription();
    if (line.action == sim::CommandLine::Action::Drives) return ListDrives(description);

    sim::RunSetup setup;
    setup.commandTail = line.commandTail;
    setup.environment = sim::EnvironmentStrings(environ);
    setup.writeOutput = WriteOutput;
    setup.outputLost = [] { return outputError != 0; };
    setup.writeDosMessage = WriteDosMessage;
    setup.readAnswer = ReadAnswer;
    setup.liveFigures = sim::QueryLiveDrive;
    setup.liveLabel = sim::LiveDriveLabel;

    // A request to a slow file system shows first what was written so far.
    sim::SetSlowAnswerHook(sim::FlushTerminal);

    sim::Machine machine;
    if (description.empty()) {
        std::string problem;
        machine = sim::HostMachine(problem);
        if (!problem.empty()) fprintf(stderr, "kobal: %s\n", problem.c_str());
    } else if (!ReadDescribedMachine(description, machine)) {
        return 2;
    }

    const std::string dumpPath = EnvironmentText("KOBAL_SCREEN_DUMP");
    bool terminal = false;
    if (machine.screen.described) {
        // Such a screen is seen only in the dump.
        if (dumpPath.empty())
            fprintf(stderr,
                    "kobal: %s describes a screen, shown only by KOBAL_SCREEN_DUMP=FILE: "
                    "nothing is written here\n",
                    sim::PrintablePath(description).c_str());
        setup.output = sim::OutputKind::Screen;
        setup.columns = machine.screen.columns;
        setup.rows = machine.screen.rows;
        setup.cursorRow = machine.screen.cursorRow;
        setup.cursorColumn = machine.screen.cursorColumn;
    } else if (sim::OpenTerminal(setup) != nullptr) {
        terminal = true;
    }
    sim::RedirectedText text(sim::LocaleCharset());
    if (!terminal && !machine.screen.described && !line.cp437 && !Cp437Asked())
        redirectedText = &text;

    const sim::RunResult result = sim::RunProgram(machine, setup);
    int status = result.exitCode;
    if (redirectedText != nullptr) redirectedText->Finish(pendingOutput);
    FlushOutput();
    const int terminalError = terminal ? sim::CloseTerminal() : 0;
    if (!result.stopReason.empty()) fprintf(stderr, "kobal: %s\n", result.stopReason.c_str());
    if (outputError != 0 || terminalError != 0) {
        fprintf(stderr, "kobal: write error: %s\n",
                strerror(outputError != 0 ? outputError : terminalError));
        status = 1;
    }

    if (!dumpPath.empty() && result.usedScreen) {
        const std::string error = WriteFile(dumpPath, sim::ScreenDumpJson(result));
        if (!error.empty()) {
            fprintf(stderr, "kobal: cannot write the screen dump to %s: %s\n", dumpPath.c_str(),
                    error.c_str());
            status = 1;
        }
    }
    return status;
}
