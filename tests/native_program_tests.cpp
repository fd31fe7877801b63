// The native program as a user runs it: how it reacts to a bad description
// and to a described screen, and where it finds the user's description.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "description_file.h"

using testing_support::DescriptionFile;

namespace {

struct ProgramRun {
    int exitCode;
    std::string out;
    std::string err;
};

std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The native program (or `program`, a copy of it) with the environment
// settings `environment`.
ProgramRun RunProgram(const std::string& environment, const std::string& arguments = "",
                      const std::string& program = KOBAL_BINARY) {
    // Named after the process: ctest runs the tests of this file side by side.
    const std::string stem = "/tmp/kobal-description-" + std::to_string(getpid());
    const std::string out = stem + ".out", err = stem + ".err";
    const std::string command = "env -u KOBAL " + environment + " " + program + " " + arguments +
                                " >" + out + " 2>" + err + " </dev/null";
    const int status = system(command.c_str());
    ProgramRun run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, FileText(out), FileText(err)};
    unlink(out.c_str());
    unlink(err.c_str());
    return run;
}

}  // namespace

TEST(NativeProgram, BadDescriptionStopsTheRunWithExitCode2) {
    DescriptionFile file("[drives.C]\npath = \"/\"\nfigures = 4\n");
    const ProgramRun run = RunProgram("KOBAL_MACHINE=" + file.path);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "kobal: " + file.path + ":3: drives.C.figures: unknown key\n");
}

// A one-floppy PC whose current drive is the letter not in use is refused
// before any command line is looked at, the help screen's included.
TEST(NativeProgram, CurrentDriveOnThePhantomLetterIsABadDescription) {
    DescriptionFile file("current_drive = \"B\"\n[drives.B]\nphantom_of = \"A\"\n");
    for (const char* arguments : {"", "c", "/?", "a"}) {
        const ProgramRun run = RunProgram("KOBAL_MACHINE=" + file.path, arguments);
        EXPECT_EQ(run.exitCode, 2) << arguments;
        EXPECT_EQ(run.out, "") << arguments;
        EXPECT_EQ(run.err, "kobal: " + file.path +
                               ":1: current_drive: is a phantom_of letter: on a PC with one "
                               "floppy drive the current drive is the letter in use, \"A\"\n")
            << arguments;
    }
}

// DOS 3.10 has no logical drive map, so the report asks B: itself: where
// DOS would stop for a disk swap, the run ends with what was written so far.
TEST(NativeProgram, DiskSwapStopsTheRunWithExitCode3) {
    DescriptionFile file(
        "dos_version = \"3.10\"\n[drives.A]\ncritical_error = 2\n[drives.B]\nphantom_of = "
        "\"A\"\n");
    ProgramRun run = RunProgram("KOBAL_MACHINE=" + file.path, "b c");
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_EQ(run.err, "kobal: DOS would stop for a disk swap on drive B:\n");
    EXPECT_EQ(run.out.find("B:"), std::string::npos);
    EXPECT_NE(run.out.find("Free Space"), std::string::npos);

    run = RunProgram("KOBAL_MACHINE=" + file.path, "a c");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
}

TEST(NativeProgram, DescribedScreenWritesNothingToStandardOutputAndDumpsTheScreen) {
    DescriptionFile file(
        "[drives.C]\ncritical_error = 2\n[screen]\ncolumns = 80\nrows = 25\ncursor = [25, 1]\n");
    const std::string dump = "/tmp/kobal-description-" + std::to_string(getpid()) + ".json";
    const ProgramRun run =
        RunProgram("KOBAL_MACHINE=" + file.path + " KOBAL_SCREEN_DUMP=" + dump, "/?");
    const std::string json = FileText(dump);
    unlink(dump.c_str());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(json.rfind("{\"columns\": 80, \"rows\": 25, \"cursor\": [24, ", 0), 0u) << json;
}

TEST(NativeProgram, DescribedScreenWithoutADumpSaysWhereTheReportWent) {
    DescriptionFile file("[drives.C]\ncritical_error = 2\n[screen]\n");
    const ProgramRun run = RunProgram("KOBAL_MACHINE=" + file.path + " KOBAL_SCREEN_DUMP=");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "kobal: " + file.path +
                           " describes a screen, shown only by KOBAL_SCREEN_DUMP=FILE: nothing is "
                           "written here\n");
}

TEST(NativeProgram, FindsTheUsersDescriptionByTheXdgRules) {
    char home[] = "/tmp/kobal-home-XXXXXX";
    ASSERT_NE(mkdtemp(home), nullptr);
    const std::string config = std::string(home) + "/.config";
    const std::string file = config + "/kobal/machine.toml";
    ASSERT_EQ(mkdir(config.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((config + "/kobal").c_str(), 0700), 0);
    std::ofstream(file) << "colour = 1\n";
    // A relative XDG_CONFIG_HOME is ignored: ~/.config is used.
    ProgramRun run = RunProgram("HOME=" + std::string(home) + " XDG_CONFIG_HOME=.");
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err, "kobal: " + file + ":1: colour: unknown key\n");
    // A folder on the way that cannot be looked into is reported, not
    // taken for a missing file.
    const std::string loop = std::string(home) + "/loop";
    ASSERT_EQ(symlink("loop", loop.c_str()), 0);
    run = RunProgram("HOME=/nonexistent XDG_CONFIG_HOME=" + loop);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err,
              "kobal: " + loop +
                  "/kobal/machine.toml: cannot be read: Too many levels of symbolic links\n");
    unlink(loop.c_str());
    unlink(file.c_str());
    rmdir((config + "/kobal").c_str());
    rmdir(config.c_str());
    rmdir(home);
}

// Another user's HOME, as sudo keeps it: a folder on the way to the user's
// description that this user may not search holds no description of theirs,
// so the run is on the host's drives, with one line saying why; a file that
// exists but cannot be read stays an error.
TEST(NativeProgram, AConfigurationThisUserMayNotSeeIsNoConfiguration) {
    // Permissions do not hold for root: the program then runs as nobody
    // (env runs setpriv, which runs the program), from a copy in a folder
    // that nobody may enter wherever the build is.
    const bool root = getuid() == 0;
    const std::string asOther = root ? " setpriv --reuid=65534 --regid=65534 --clear-groups" : "";
    char programFolder[] = "/tmp/kobal-program-XXXXXX";
    ASSERT_NE(mkdtemp(programFolder), nullptr);
    ASSERT_EQ(chmod(programFolder, 0755), 0);
    const std::string program = std::string(programFolder) + "/kobal";
    std::filesystem::copy_file(KOBAL_BINARY, program);
    ASSERT_EQ(chmod(program.c_str(), 0755), 0);
    if (root && system(("env" + asOther + " test -x " + program + " 2>/dev/null").c_str()) != 0) {
        unlink(program.c_str());
        rmdir(programFolder);
        GTEST_SKIP() << "nobody cannot run " << program << " here (setpriv)";
    }
    char home[] = "/tmp/kobal-home-XXXXXX";
    ASSERT_NE(mkdtemp(home), nullptr);
    const std::string config = std::string(home) + "/.config";
    const std::string file = config + "/kobal/machine.toml";
    ASSERT_EQ(mkdir(config.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((config + "/kobal").c_str(), 0755), 0);
    std::ofstream(file) << "[drives.C]\ncritical_error = 2\n";
    const std::string environment = "HOME=" + std::string(home) + " XDG_CONFIG_HOME=" + asOther;

    struct Case {
        const char* denied;  // the one entry without any permission
        int exitCode;
        std::string err;
    };
    const Case cases[] = {
        {home, 0,
         "kobal: " + file +
             ": cannot be searched for (Permission denied); the host's drives are used\n"},
        {".config/kobal", 0,
         "kobal: " + file +
             ": cannot be searched for (Permission denied); the host's drives are used\n"},
        {".config/kobal/machine.toml", 2,
         "kobal: " + file + ": cannot be read: Permission denied\n"},
    };
    for (const Case& c : cases) {
        const std::string denied =
            c.denied[0] == '/' ? c.denied : std::string(home) + "/" + c.denied;
        const mode_t mode = denied == file ? 0644 : 0755;
        ASSERT_EQ(chmod(home, 0755), 0);
        ASSERT_EQ(chmod(denied.c_str(), 0), 0);
        const ProgramRun run = RunProgram(environment, "c", program);
        chmod(denied.c_str(), mode);
        SCOPED_TRACE(c.denied);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.err, c.err);
        // The host's C: answers (the described one would not).
        if (c.exitCode == 0) {
            EXPECT_NE(run.out.find("C:"), std::string::npos) << run.out;
        } else {
            EXPECT_EQ(run.out, "");
        }
    }
    unlink(file.c_str());
    rmdir((config + "/kobal").c_str());
    rmdir(config.c_str());
    rmdir(home);
    unlink(program.c_str());
    rmdir(programFolder);
}
