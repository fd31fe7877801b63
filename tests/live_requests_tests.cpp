// Live drives asked with a deadline, through a helper process where a drive
// may wait.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/sim/host/bounded_request.h"
#include "platform/sim/host/host_label.h"
#include "platform/sim/host/live_drive.h"
#include "platform/sim/host/live_request.h"
#include "platform/sim/host/live_request_hook.h"
#include "platform/sim/machine/machine.h"

namespace sim {

namespace {

// The test program's LiveRequestStarts, linked in place of the program's
// own: it counts the requests per path in memory shared with the helper
// processes that make them, notes the processes, makes one path wait for
// ever and another answer each system call after 400 ms.
struct RequestLog {
    struct Entry {
        char path[128];
        std::atomic<int> asked;
    } entries[16];
    std::atomic<int> used;
    std::atomic<pid_t> askers[8];
    std::atomic<int> askerCount;
    std::atomic_flag noting;  // the helper's threads note side by side
    char hangPaths[4][128];
    char slowPath[128];
};

RequestLog& Log() {
    static RequestLog* log = static_cast<RequestLog*>(mmap(
        nullptr, sizeof(RequestLog), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    return *log;
}

void Note(RequestLog& log, const char* path) {
    while (log.noting.test_and_set()) {
    }
    const pid_t me = getpid();
    bool known = false;
    for (int k = 0; k < log.askerCount; ++k) known = known || log.askers[k] == me;
    if (!known && log.askerCount < 8) log.askers[log.askerCount++] = me;
    bool counted = false;
    for (int k = 0; k < log.used && !counted; ++k)
        if (strcmp(log.entries[k].path, path) == 0) {
            ++log.entries[k].asked;
            counted = true;
        }
    if (!counted && log.used < 16 && strlen(path) < sizeof log.entries[0].path) {
        strcpy(log.entries[log.used].path, path);
        log.entries[log.used].asked = 1;
        ++log.used;
    }
    log.noting.clear();
}

bool Hangs(const RequestLog& log, const char* path) {
    for (const auto& hang : log.hangPaths)
        if (hang[0] != '\0' && strcmp(path, hang) == 0) return true;
    return false;
}

}  // namespace

void LiveRequestStarts(const char* path) {
    RequestLog& log = Log();
    Note(log, path);
    if (strcmp(path, log.slowPath) == 0) usleep(400 * 1000);
    while (Hangs(log, path)) pause();
}

namespace {

class LiveRequests : public ::testing::Test {
protected:
    void SetUp() override {
        RequestLog& log = Log();  // mapped before any helper is forked
        ASSERT_NE(&log, MAP_FAILED);
        memset(static_cast<void*>(&log), 0, sizeof log);
    }
    static void HangOn(const std::string& path) {
        for (auto& hang : Log().hangPaths)
            if (hang[0] == '\0') {
                snprintf(hang, sizeof hang, "%s", path.c_str());
                return;
            }
    }
    static void SlowOn(const std::string& path) {
        snprintf(Log().slowPath, sizeof Log().slowPath, "%s", path.c_str());
    }
    static int Asked(const std::string& path) {
        const RequestLog& log = Log();
        for (int k = 0; k < log.used; ++k)
            if (log.entries[k].path == path) return log.entries[k].asked;
        return 0;
    }
    static std::set<pid_t> Askers() {
        const RequestLog& log = Log();
        std::set<pid_t> askers;
        for (int k = 0; k < log.askerCount; ++k) askers.insert(log.askers[k]);
        return askers;
    }
    static Machine LiveMachine(const std::vector<std::string>& paths, int timeoutMs = 2000) {
        Machine machine;
        machine.liveTimeoutMs = timeoutMs;
        for (size_t i = 0; i < paths.size(); ++i) {
            machine.drives[2 + i].kind = DriveKind::Live;
            machine.drives[2 + i].path = paths[i];
        }
        return machine;
    }
    static bool IsHelper(pid_t pid) { return pid != getpid(); }
};

TEST_F(LiveRequests, AnswerWithTheFileSystemFiguresAndLabelFromAHelperProcess) {
    // /proc is of a kind that may wait: its helper asks it.
    struct statvfs s {};
    ASSERT_EQ(statvfs("/proc", &s), 0);
    LiveFigures expected = ScaleLiveFigures(s.f_frsize, s.f_blocks, s.f_bavail);
    Machine machine = LiveMachine({"/proc", "/no/such/path"});
    LiveFigures figures{};
    ASSERT_TRUE(QueryLiveDrive(machine, 2, figures));
    EXPECT_EQ(figures.sectorsPerCluster, expected.sectorsPerCluster);
    EXPECT_EQ(figures.totalClusters, expected.totalClusters);
    EXPECT_NEAR(figures.freeClusters, expected.freeClusters, 16);
    Label label;
    LiveDriveLabel(machine, 2, label);
    EXPECT_EQ(Asked("/proc"), 2);  // the figures and the label, asked together
    EXPECT_FALSE(QueryLiveDrive(machine, 3, figures));
    EXPECT_TRUE(machine.live[3].failed);
    EXPECT_FALSE(LiveDriveLabel(machine, 3, label));
    EXPECT_EQ(Asked("/no/such/path"), 0);  // it cannot be read: never asked
    const std::set<pid_t> askers = Askers();
    ASSERT_EQ(askers.size(), 1u);
    EXPECT_TRUE(IsHelper(*askers.begin()));
}

TEST_F(LiveRequests, OneHelperProcessServesEveryRequest) {
    LiveAnswer answer;
    for (int k = 0; k < 21; ++k) {
        ASSERT_EQ(
            AskWithin(AnswerLiveRequest, LiveRequest::Figures, k % 2 ? "/" : "/proc", 2000, answer),
            BoundedOutcome::Answered);
        EXPECT_TRUE(answer.found);
    }
    EXPECT_EQ(Asked("/") + Asked("/proc"), 21);
    const std::set<pid_t> askers = Askers();
    ASSERT_EQ(askers.size(), 1u);
    EXPECT_TRUE(IsHelper(*askers.begin()));
}

TEST_F(LiveRequests, ADriveThatCannotWaitIsAskedInTheRunsOwnProcess) {
    Machine machine = LiveMachine({"/"});
    machine.drives[2].mayWait = false;
    LiveFigures figures{};
    ASSERT_TRUE(QueryLiveDrive(machine, 2, figures));
    // Its label is read with its figures, by the one request, and is the
    // label the host tells.
    Label label, told;
    const bool found = LiveDriveLabel(machine, 2, label);
    EXPECT_EQ(Asked("/"), 1);
    EXPECT_EQ(found, HostLabel("/", told));
    EXPECT_EQ(memcmp(label.name, told.name, sizeof label.name), 0);
    EXPECT_EQ(label.dateWord, told.dateWord);
    // Asked again with no figures before it, the label is a request of its own.
    LiveDriveLabel(machine, 2, label);
    EXPECT_EQ(Asked("/"), 2);
    EXPECT_EQ(Askers(), std::set<pid_t>{getpid()});
}

TEST_F(LiveRequests, EachSystemCallOfARequestHasADeadlineOfItsOwn) {
    // Every figures and label request takes 400 ms, a deadline is 1 s (600 ms
    // to spare, for a loaded machine): the drive is reported all the same,
    // though the three take longer than one deadline.
    SlowOn("/proc");
    Machine machine = LiveMachine({"/proc"}, 1000);
    LiveFigures figures{};
    EXPECT_TRUE(QueryLiveDrive(machine, 2, figures));
    Label label;
    LiveDriveLabel(machine, 2, label);
    EXPECT_TRUE(QueryLiveDrive(machine, 2, figures));
    EXPECT_FALSE(machine.live[2].failed);
    EXPECT_EQ(Asked("/proc"), 3);
}

TEST_F(LiveRequests, ADeadFileSystemCostsOneWaitWhateverThePath) {
    // C: never answers; D: to F: are on its file system as the kernel
    // resolves their paths (by ".." through a link, a folder below it, and
    // the same path), and hang too. G: is the root, asked directly.
    for (const char* path : {"/proc", "/proc/self/../self", "/proc/sys/kernel"}) HangOn(path);
    Machine machine =
        LiveMachine({"/proc", "/proc/self/../self", "/proc/sys/kernel", "/proc", "/"}, 250);
    const auto start = std::chrono::steady_clock::now();
    LiveFigures figures{};
    EXPECT_FALSE(QueryLiveDrive(machine, 2, figures));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
    for (int drive : {3, 4, 5}) EXPECT_FALSE(QueryLiveDrive(machine, drive, figures)) << drive;
    Label label;
    EXPECT_FALSE(LiveDriveLabel(machine, 2, label));
    EXPECT_TRUE(QueryLiveDrive(machine, 6, figures));
    for (int drive : {2, 3, 4, 5}) EXPECT_TRUE(machine.live[drive].failed) << drive;
    EXPECT_FALSE(machine.live[6].failed);
    // One of them was asked, and no other waited after it.
    EXPECT_EQ(Asked("/proc") + Asked("/proc/self/../self") + Asked("/proc/sys/kernel"), 1);
    EXPECT_EQ(Asked("/"), 1);
    std::set<pid_t> askers = Askers();
    askers.erase(getpid());  // the root, asked directly
    EXPECT_EQ(askers.size(), 1u);
}

TEST_F(LiveRequests, DeadFileSystemsAreWaitedForSideBySide) {
    // Three file systems of kinds that may wait, none answering: together
    // they cost one deadline, not three, and one helper asks them all.
    const std::vector<std::string> paths = {"/proc", "/sys", "/dev"};
    for (const std::string& path : paths) HangOn(path);
    Machine machine = LiveMachine(paths, 1500);
    const auto start = std::chrono::steady_clock::now();
    LiveFigures figures{};
    for (int drive = 2; drive < 5; ++drive) EXPECT_FALSE(QueryLiveDrive(machine, drive, figures));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(3 * 1500));
    for (const std::string& path : paths) EXPECT_EQ(Asked(path), 1) << path;
    const std::set<pid_t> askers = Askers();
    ASSERT_EQ(askers.size(), 1u);
    EXPECT_TRUE(IsHelper(*askers.begin()));
}

TEST_F(LiveRequests, ALinkIntoADeadMountFailsOnlyTheDrivesOnThatMount) {
    // D: is a link to /proc, whose file system never answers: C: ("/", where
    // the link itself lies) answers, E: (/proc by its own name) is not asked.
    char folder[] = "/tmp/kobal-link-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string link = std::string(folder) + "/to-proc";
    ASSERT_EQ(symlink("/proc", link.c_str()), 0);
    HangOn(link);
    Machine machine = LiveMachine({"/", link, "/proc"}, 250);
    LiveFigures figures{};
    EXPECT_FALSE(QueryLiveDrive(machine, 3, figures));
    EXPECT_TRUE(QueryLiveDrive(machine, 2, figures));
    EXPECT_FALSE(QueryLiveDrive(machine, 4, figures));
    EXPECT_FALSE(machine.live[2].failed);
    EXPECT_TRUE(machine.live[4].failed);
    EXPECT_EQ(Asked("/proc"), 0);
    unlink(link.c_str());
    rmdir(folder);
}

TEST_F(LiveRequests, ADriveAskedDirectlyAnswersThoughADriveThatWaitsOnItsFileSystemDidNot) {
    // C: is the root, asked directly; D: a file on the root's file system,
    // asked by the helper as a file is, never answers. The root's figures
    // read memory: C: answers, before D: was asked and after.
    struct stat root {};
    ASSERT_EQ(stat("/", &root), 0);
    std::string folder;
    for (std::string parent : {"/tmp", "/var/tmp", "."}) {
        struct stat st {};
        if (stat(parent.c_str(), &st) != 0 || st.st_dev != root.st_dev) continue;
        char name[PATH_MAX];
        snprintf(name, sizeof name, "%s/kobal-root-XXXXXX", parent.c_str());
        if (mkdtemp(name) != nullptr) folder = name;
        break;
    }
    if (folder.empty()) GTEST_SKIP() << "no folder to write on the root's file system";
    const std::string file = folder + "/file";
    FILE* made = fopen(file.c_str(), "w");
    ASSERT_NE(made, nullptr);
    fclose(made);
    HangOn(file);
    Machine machine = LiveMachine({"/", file}, 250);
    LiveFigures figures{};
    EXPECT_FALSE(QueryLiveDrive(machine, 3, figures));
    EXPECT_TRUE(machine.live[3].failed);
    EXPECT_TRUE(QueryLiveDrive(machine, 2, figures));
    EXPECT_FALSE(machine.live[2].failed);
    Label label;
    LiveDriveLabel(machine, 2, label);
    EXPECT_TRUE(QueryLiveDrive(machine, 2, figures));
    EXPECT_EQ(Asked(file), 1);
    unlink(file.c_str());
    rmdir(folder.c_str());
}

}  // namespace

}  // namespace sim
