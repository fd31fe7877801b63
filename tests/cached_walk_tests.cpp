// Paths resolved from the kernel's caches alone.
#include "platform/sim/host/cached_walk.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/sim/host/whole_file.h"

namespace sim {
namespace {

// Mounts and unmounts a tmpfs on `point` in a mount namespace of its own
// until killed: every mount anywhere disturbs the kernel's lockless path
// walks, which then fail RESOLVE_CACHED as a part that is not cached does.
pid_t StartMountChurn(const std::string& point) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr))
        _exit(1);
    for (;;) {
        if (mount("churn", point.c_str(), "tmpfs", 0, nullptr) != 0) _exit(1);
        umount2(point.c_str(), MNT_DETACH);
    }
}

TEST(CachedWalk, ALinkAndAFolderResolveThoughMountsElsewhereDisturbTheWalk) {
    // A walk stopped short of the link would tie the drive to the file
    // system the link lies on, not to /proc where it leads; a folder not
    // known as one would be asked through the helper.
    char folder[] = "/tmp/kobal-walk-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string link = std::string(folder) + "/to-proc";
    const std::string point = std::string(folder) + "/point";
    ASSERT_EQ(symlink("/proc", link.c_str()), 0);
    ASSERT_EQ(mkdir(point.c_str(), 0700), 0);
    std::string text;
    ASSERT_TRUE(ReadWholeFile("/proc/self/mountinfo", text));
    const std::vector<MountEntry> mounts = ParseMountInfo(text);
    const pid_t churn = StartMountChurn(point);
    ASSERT_GT(churn, 0);
    usleep(20 * 1000);
    // Each path as the walk must resolve it, however often it is disturbed:
    // the link to where it leads, and a folder as a folder (which decides
    // whether a drive there is asked directly).
    struct Case {
        std::string path, reached;
        bool folder;
    };
    const Case cases[] = {{link, "/proc", false}, {folder, folder, true}};
    int wrong[2] = {};
    for (int k = 0; k < 30000; ++k)
        for (int c = 0; c < 2; ++c) {
            std::string reached;
            bool directory = false;
            const Walk walk = WalkFromCache(cases[c].path, mounts, reached, directory);
            if (walk != Walk::Complete || reached != cases[c].reached ||
                (cases[c].folder && !directory))
                ++wrong[c];
        }
    kill(churn, SIGKILL);
    int status = 0;
    waitpid(churn, &status, 0);
    const bool churned = !WIFEXITED(status);  // it ran until killed
    unlink(link.c_str());
    rmdir(point.c_str());
    rmdir(folder);
    if (!churned) GTEST_SKIP() << "no mount namespace to mount in";
    for (int c = 0; c < 2; ++c) EXPECT_EQ(wrong[c], 0) << cases[c].path;
}

}  // namespace
}  // namespace sim
