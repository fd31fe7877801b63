// Live drives: their figures scaled into DOS's registers, their paths, and
// the mount each is on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "desktop_mounts.h"
#include "platform/sim/host/live_drive.h"
#include "platform/sim/host/live_request.h"
#include "platform/sim/host/mount_table.h"
#include "platform/sim/machine/machine.h"

namespace sim {
namespace {

struct ScaleCase {
    const char* name;
    uint64_t fragmentSize, totalFragments, availableFragments;
    uint16_t sectorsPerCluster, totalClusters, freeClusters;
};

TEST(LiveDrive, FiguresScaleIntoDosRegisters) {
    const ScaleCase cases[] = {
        {"small ext4", 4096, 1000, 500, 8, 1000, 500},
        {"65535 clusters stay", 512, 65535, 10, 1, 65535, 10},
        {"65536 clusters double", 512, 65536, 65536, 2, 32768, 32768},
        {"doubled twice", 1024, 200000, 1, 8, 50000, 0},
        {"free rounded down", 4096, 200000, 99999, 32, 50000, 24999},
        {"large drive cut at 64 sectors", 4096, 10000000, 9000000, 64, 65535, 65535},
        {"tiny fragments", 1, 1000, 1000, 1, 1, 1},
        {"64 KB blocks held at 32 KB clusters", 65536, 10, 5, 64, 20, 10},
        {"empty", 4096, 0, 0, 8, 0, 0},
        {"huge fragment count", 4096, uint64_t{1} << 50, uint64_t{1} << 49, 64, 65535, 65535},
    };
    for (const ScaleCase& c : cases) {
        LiveFigures f = ScaleLiveFigures(c.fragmentSize, c.totalFragments, c.availableFragments);
        EXPECT_EQ(f.bytesPerSector, 512) << c.name;
        EXPECT_EQ(f.sectorsPerCluster, c.sectorsPerCluster) << c.name;
        EXPECT_EQ(f.totalClusters, c.totalClusters) << c.name;
        EXPECT_EQ(f.freeClusters, c.freeClusters) << c.name;
    }
    LiveFigures big = ScaleLiveFigures(4096, 1u << 30, 1u << 30);
    EXPECT_EQ(uint64_t{big.sectorsPerCluster} * big.bytesPerSector * big.totalClusters,
              2147450880u);
}

TEST(LiveDrive, PathsAreMadeAbsoluteAndCleanedByTheirTextAlone) {
    struct Case {
        const char* path;
        const char* cwd;
        const char* expected;
    };
    const Case cases[] = {
        {"/srv/data", "/x", "/srv/data"},
        {"/srv/data/", "/x", "/srv/data"},
        {"//srv///data", "/x", "/srv/data"},
        {"/srv/./data/.", "/x", "/srv/data"},
        {"/srv/a/../data", "/x", "/srv/data"},
        {"/../..", "/x", "/"},
        {"data", "/srv", "/srv/data"},
        {"../data", "/srv/x", "/srv/data"},
        {"", "/srv", "/srv"},
        {".", "/", "/"},
    };
    for (const Case& c : cases) EXPECT_EQ(LexicalPath(c.path, c.cwd), c.expected) << c.path;
}

TEST(LiveDrive, MountTableAloneTellsWhichMountAPathIsIn) {
    std::string text = kMountInfo;
    const std::vector<MountEntry> mounts = ParseMountInfo(text);
    struct Case {
        const char* path;
        const char* mountPoint;
        const char* source;
    };
    const Case cases[] = {
        {"/", "/", "/dev/sda2"},
        {"/etc/passwd", "/", "/dev/sda2"},
        {"/data", "/data", "/dev/sdb1"},
        {"/data/snap/x", "/data/snap", "/dev/sdb1"},  // the longer mount point leads
        {"/database", "/", "/dev/sda2"},              // a prefix, but not of a whole name
        {"/mnt/old/a", "/mnt/old", "/dev/sde1"},      // the later mount hides the earlier
        {"/media/usb stick/DCIM", "/media/usb stick", "/dev/sdc1"},
        {"/srv/share", "/srv/share", "host:/srv"},
    };
    for (const Case& c : cases) {
        const MountEntry* m = MountHolding(c.path, mounts);
        ASSERT_NE(m, nullptr) << c.path;
        EXPECT_EQ(m->mountPoint, c.mountPoint) << c.path;
        EXPECT_EQ(m->source, c.source) << c.path;
    }
    std::string noRoot = "30 28 8:1 / /boot rw - vfat /dev/sda1 rw\n";
    EXPECT_EQ(MountHolding("/etc", ParseMountInfo(noRoot)), nullptr);
}

// Where statx does not tell a path's mount, the mount table and the file's
// device do; a hidden mount on the same point is told by its device, and a
// device no mount holds (a btrfs subvolume's) falls back to the text.
TEST(LiveDrive, MountTableAndDeviceTellAFilesMount) {
    std::string text = kMountInfo;
    const std::vector<MountEntry> mounts = ParseMountInfo(text);
    struct Case {
        const char* path;
        unsigned major, minor;
        unsigned mountId;  // 0: none
    };
    const Case cases[] = {
        {"/etc/passwd", 8, 2, 28},
        {"/home/user", 8, 2, 31},     // the bind leads, and holds the device
        {"/mnt/old/a", 8, 49, 38},    // the mount on top
        {"/mnt/old/a", 8, 33, 37},    // the hidden one, which the file is on
        {"/data/snap/x", 0, 45, 32},  // the longer point of the device
        {"/data/snap/x", 0, 99, 32},  // a subvolume's own device: by the text
        {"/data/x", 0, 99, 33},       // likewise
        {"/boot/x", 8, 2, 28},        // the device of / under /boot: only / holds it
        {"/media/usb stick/a", 8, 17, 36},
    };
    for (const Case& c : cases) {
        const MountEntry* m = MountOfFile(c.path, c.major, c.minor, mounts);
        ASSERT_NE(m, nullptr) << c.path;
        EXPECT_EQ(m->id, c.mountId) << c.path << " " << c.major << ":" << c.minor;
    }
    std::string noRoot = "30 28 8:1 / /boot rw - vfat /dev/sda1 rw\n";
    EXPECT_EQ(MountOfFile("/etc", 8, 1, ParseMountInfo(noRoot)), nullptr);
}

// On this machine's own mounts, links among the paths, the mount table
// gives the mount statx gives.
TEST(LiveDrive, MountTableAgreesWithStatx) {
    for (const char* path : {"/", "/proc/self", "/proc/self/cwd", "/dev/null", "/dev/shm", "/tmp",
                             "/sys/kernel", "."}) {
        struct statx sx {};
        if (statx(AT_FDCWD, path, 0, STATX_MNT_ID, &sx) != 0 || (sx.stx_mask & STATX_MNT_ID) == 0)
            continue;
        uint64_t mountId = 0;
        ASSERT_TRUE(MountFromTable(path, mountId)) << path;
        EXPECT_EQ(mountId, sx.stx_mnt_id) << path;
    }
    uint64_t mountId = 0;
    EXPECT_FALSE(MountFromTable("/nonexistent/kobal", mountId));
}

}  // namespace
}  // namespace sim
