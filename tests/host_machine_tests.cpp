// The host machine: which mounts become drives, how live figures are scaled
// into DOS's registers, how host labels are packed, and the bounded requests.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/sim/host/bounded_request.h"
#include "platform/sim/host/host_drive_plan.h"
#include "platform/sim/host/host_label.h"
#include "platform/sim/host/live_drive.h"
#include "platform/sim/host/mount_table.h"
#include "platform/sim/machine/machine.h"
#include "platform/sim/terminal/terminal_colours.h"

namespace sim {
namespace {

// A desktop's mount table in mount order, with every kind of entry the rule
// has to sort out.
constexpr const char* kMountInfo =
    "22 28 0:21 / /proc rw,relatime - proc proc rw\n"
    "23 28 0:22 / /sys rw,relatime - sysfs sysfs rw\n"
    "24 28 0:6 / /dev rw - devtmpfs udev rw,size=8000k\n"
    "26 24 0:24 / /dev/shm rw - tmpfs tmpfs rw\n"
    "28 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw\n"
    "30 28 8:1 / /boot rw,relatime shared:5 - vfat /dev/sda1 rw\n"
    "31 28 8:2 /home /home rw,relatime shared:1 - ext4 /dev/sda2 rw\n"  // bind of C:'s tree
    "32 28 0:45 /@snap /data/snap rw shared:7 - btrfs /dev/sdb1 rw\n"   // subvolume first,
    "33 28 0:45 / /data rw shared:8 - btrfs /dev/sdb1 rw\n"             // then the whole tree
    "34 28 7:3 / /snap/core/1 ro - squashfs /dev/loop3 ro\n"
    "35 28 0:50 / /var/lib/docker/overlay2/x/merged rw - overlay overlay rw\n"
    "36 28 8:17 / /media/usb\\040stick rw - vfat /dev/sdc1 rw\n"  // removable
    "37 28 8:33 / /mnt/old rw - ext4 /dev/sdd1 rw\n"              // hidden by 38
    "38 28 8:49 / /mnt/old rw - ext4 /dev/sde1 rw\n"
    "39 28 8:1 / /mnt/boot2 rw - vfat /dev/sda1 rw\n"  // second mount of D:
    "40 28 0:51 / /srv/share rw - fuse.sshfs host:/srv rw\n"
    "41 28 11:0 / /media/cdrom ro - iso9660 /dev/sr0 ro\n"  // removable
    "42 28 8:65 / /media/card rw - exfat /dev/sdf1 rw\n"    // removable, third
    "43 28 0:52 / /run/user/1000/gvfs rw - fuse.gvfsd-fuse gvfsd-fuse rw\n"
    "44 32 0:39 / /sys/fs/cgroup/unified rw - cgroup2 cgroup2 rw\n"
    "garbage line\n"
    "45 28 8:97 / /broken rw - \n";

bool FixtureRemovable(unsigned major, unsigned minor) {
    return (major == 8 && (minor == 17 || minor == 65)) || major == 11;
}

TEST(HostMachine, ParsesMountInfoFields) {
    std::string text = kMountInfo;
    std::vector<MountEntry> mounts = ParseMountInfo(text);
    ASSERT_EQ(mounts.size(), 20u);  // the two malformed lines are dropped
    EXPECT_EQ(mounts[4].mountPoint, "/");
    EXPECT_EQ(mounts[4].id, 28u);
    EXPECT_EQ(mounts[4].parent, 1u);
    EXPECT_EQ(mounts[4].major, 8u);
    EXPECT_EQ(mounts[4].minor, 2u);
    EXPECT_EQ(mounts[4].fsType, "ext4");  // past the optional fields
    EXPECT_EQ(mounts[4].source, "/dev/sda2");
    EXPECT_EQ(mounts[6].root, "/home");
    EXPECT_EQ(mounts[11].mountPoint, "/media/usb stick");
    EXPECT_EQ(mounts[15].fsType, "fuse.sshfs");
}

TEST(HostMachine, PicksRealFileSystemsInMountOrder) {
    std::string text = kMountInfo;
    HostDrivePlan plan = PlanHostDrives(ParseMountInfo(text), FixtureRemovable);
    EXPECT_EQ(plan.fixed, (std::vector<std::string>{"/", "/boot", "/data", "/mnt/old", "/srv/share",
                                                    "/media/card"}));
    EXPECT_EQ(plan.removable, (std::vector<std::string>{"/media/usb stick", "/media/cdrom"}));

    Machine machine = MachineFromPlan(plan);
    EXPECT_EQ(machine.drives[0].kind, DriveKind::Live);
    EXPECT_EQ(machine.drives[0].path, "/media/usb stick");
    EXPECT_EQ(machine.drives[2].path, "/");
    EXPECT_EQ(machine.drives[7].path, "/media/card");
    EXPECT_EQ(machine.drives[8].kind, DriveKind::None);
    EXPECT_EQ(machine.logicalDrives, 8);  // H:
    EXPECT_EQ(machine.currentDrive, 2);
    EXPECT_EQ(machine.dosMajor, 6);
    EXPECT_EQ(machine.dosMinor, 22);
    EXPECT_FALSE(machine.stackerLoaded);
}

TEST(HostMachine, WithoutRemovableMediaAAndBAreEmptyFloppyDrives) {
    std::string rootOnly =
        "28 1 254:0 / / rw - ext4 /dev/vda rw\n"
        "29 28 0:26 / /tmp rw - tmpfs tmpfs rw\n";
    Machine machine = MachineFromPlan(PlanHostDrives(ParseMountInfo(rootOnly), FixtureRemovable));
    for (int letter : {0, 1}) {
        EXPECT_EQ(machine.drives[letter].kind, DriveKind::CriticalError);
        EXPECT_EQ(machine.drives[letter].criticalError, 2);
    }
    EXPECT_EQ(machine.drives[2].kind, DriveKind::Live);
    EXPECT_EQ(machine.drives[3].kind, DriveKind::None);
    EXPECT_EQ(machine.logicalDrives, 5);  // at least E:
}

TEST(HostMachine, StopsAtZ) {
    std::string text = "1 0 8:0 / / rw - ext4 /dev/sda rw\n";
    for (int k = 1; k <= 30; ++k)
        text += std::to_string(k + 1) + " 1 9:" + std::to_string(k) + " / /m" + std::to_string(k) +
                " rw - ext4 /dev/md" + std::to_string(k) + " rw\n";
    Machine machine = MachineFromPlan(PlanHostDrives(ParseMountInfo(text), FixtureRemovable));
    EXPECT_EQ(machine.drives[25].path, "/m23");
    EXPECT_EQ(machine.logicalDrives, 26);
}

TEST(HostMachine, AMountHiddenByALaterMountOnItsFolderOrAboveIsNoDrive) {
    struct Case {
        const char* mounts;  // after the root file system
        std::vector<std::string> fixed;
    };
    const Case cases[] = {
        {"2 1 8:1 / /mnt/a/b rw - ext4 /dev/sda1 rw\n"
         "3 1 8:2 / /mnt/a rw - ext4 /dev/sda2 rw\n",
         {"/", "/mnt/a"}},
        {"2 1 8:2 / /mnt/a rw - ext4 /dev/sda2 rw\n"
         "3 2 8:1 / /mnt/a/b rw - ext4 /dev/sda1 rw\n",
         {"/", "/mnt/a", "/mnt/a/b"}},
        {"2 1 8:1 / /mnt/ab rw - ext4 /dev/sda1 rw\n"  // a sibling, not a parent
         "3 1 8:2 / /mnt/a rw - ext4 /dev/sda2 rw\n",
         {"/", "/mnt/ab", "/mnt/a"}},
        {"2 1 8:1 / /srv/x rw - ext4 /dev/sda1 rw\n"  // a later root hides everything
         "3 1 8:2 / / rw - ext4 /dev/sda2 rw\n",
         {"/"}},
    };
    for (const Case& c : cases) {
        std::string text = std::string("1 0 8:0 / / rw - ext4 /dev/sda rw\n") + c.mounts;
        EXPECT_EQ(PlanHostDrives(ParseMountInfo(text), FixtureRemovable).fixed, c.fixed)
            << c.mounts;
    }
}

TEST(HostMachine, OnlyDrivesOnLocalDiskKindsReachedThroughMemoryAreAskedDirectly) {
    std::string text = kMountInfo;
    text +=
        "46 40 8:81 / /srv/share/disk rw - ext4 /dev/sdg1 rw\n"  // ext4 below a FUSE mount
        "47 26 8:97 / /dev/shm/disk rw - xfs /dev/sdh1 rw\n"     // xfs below tmpfs
        "48 28 0:60 / /net rw - nfs4 server:/ rw\n";
    const std::vector<MountEntry> mounts = ParseMountInfo(text);
    Machine machine = MachineFromPlan(PlanHostDrives(mounts, FixtureRemovable));
    NoteDriveMounts(machine, mounts);
    struct Case {
        const char* path;
        unsigned mountId;
        bool mayWait;
    };
    const Case cases[] = {
        {"/", 28, false},
        {"/boot", 30, true},  // vfat
        {"/data", 33, false},
        {"/mnt/old", 38, false},
        {"/srv/share", 40, true},
        {"/media/usb stick", 36, true},
        {"/media/cdrom", 41, true},
        {"/srv/share/disk", 46, true},
        {"/dev/shm/disk", 47, false},
        {"/net", 48, true},
    };
    for (const Case& c : cases) {
        int letter = 0;
        while (letter < 26 && (machine.drives[letter].kind != DriveKind::Live ||
                               machine.drives[letter].path != c.path))
            ++letter;
        ASSERT_LT(letter, 26) << c.path;
        EXPECT_TRUE(machine.live[letter].mountKnown) << c.path;
        EXPECT_EQ(machine.live[letter].mountId, c.mountId) << c.path;
        EXPECT_EQ(machine.drives[letter].mayWait, c.mayWait) << c.path;
    }
}

// The kernel's list: the quiet mounts have no mount point, and whether a
// disk is seen was told. A quiet mount's empty point hides nothing, a disk
// told hidden is no drive, and a drive's mount is the one seen on its path.
TEST(HostMachine, KernelListedMountsAreJudgedByWhatTheKernelSaid) {
    using Seen = MountEntry::Seen;
    const std::vector<MountEntry> mounts = {
        {26, 32, 0, 24, "", "", "proc", "", Seen::No},
        {32, 2, 8, 2, "/", "/", "ext4", "/dev/sda2", Seen::Yes},
        {40, 32, 8, 17, "/", "/data", "ext4", "/dev/sdb1", Seen::Yes},
        {41, 32, 8, 33, "/", "/old", "ext4", "/dev/sdc1", Seen::No},        // hidden, as told
        {42, 32, 8, 49, "/", "/old", "xfs", "/dev/sdd1", Seen::Yes},        // over it
        {43, 32, 0, 50, "", "", "tmpfs", "", Seen::No},                     // no point
        {44, 43, 8, 65, "/", "/run/disk", "ext4", "/dev/sde1", Seen::Yes},  // on the tmpfs
        {45, 32, 0, 51, "", "", "tmpfs", "", Seen::No},                     // later, no point
    };
    Machine machine = MachineFromMounts(mounts);
    ASSERT_EQ(machine.drives[3].path, "/data");
    ASSERT_EQ(machine.drives[4].path, "/old");
    ASSERT_EQ(machine.drives[5].path, "/run/disk");
    EXPECT_EQ(machine.drives[6].kind, DriveKind::None);
    EXPECT_TRUE(machine.live[4].mountKnown);
    EXPECT_EQ(machine.live[4].mountId, 42u);
    // Asked directly: the walk to /run/disk crosses the tmpfs, kept in memory.
    EXPECT_FALSE(machine.drives[5].mayWait);
}

// statmount's records: numbers at their places, texts by their offsets
// after the 512-byte fixed part; a record cut short, a mask without what
// was asked, or a text that leads out of the record is refused.
TEST(KernelMounts, DecodesStatmountRecords) {
    std::vector<uint8_t> record(512);
    const auto put = [&](size_t at, uint64_t value, size_t width) {
        for (size_t i = 0; i < width; ++i) record[at + i] = static_cast<uint8_t>(value >> (8 * i));
    };
    const std::string texts = std::string("/\0/data\0ext4\0", 13);
    record.insert(record.end(), texts.begin(), texts.end());
    put(0, record.size(), 4);  // size
    put(8, 0x003B, 8);         // numbers, root, mount point, type
    put(16, 8, 4);             // major
    put(20, 17, 4);            // minor
    put(24, 0xEF53, 8);        // magic
    put(56, 40, 4);            // mount ID
    put(60, 32, 4);            // its parent's
    put(104, 0, 4);            // root at 0
    put(108, 2, 4);            // mount point at 2
    put(36, 8, 4);             // type at 8
    constexpr uint64_t kTexts = 0x003B;
    StatmountRecord got;
    ASSERT_TRUE(DecodeStatmount(record.data(), record.size(), kTexts, got));
    EXPECT_EQ(got.major, 8u);
    EXPECT_EQ(got.minor, 17u);
    EXPECT_EQ(got.magic, 0xEF53u);
    EXPECT_EQ(got.id, 40u);
    EXPECT_EQ(got.parent, 32u);
    EXPECT_EQ(got.root, "/");
    EXPECT_EQ(got.mountPoint, "/data");
    EXPECT_EQ(got.fsType, "ext4");
    EXPECT_EQ(got.source, "");  // not told

    EXPECT_FALSE(DecodeStatmount(record.data(), 511, kTexts, got));                // no fixed part
    EXPECT_FALSE(DecodeStatmount(record.data(), record.size() - 1, kTexts, got));  // size beyond
    EXPECT_FALSE(DecodeStatmount(record.data(), record.size(), kTexts | 0x0200, got));
    std::vector<uint8_t> outside = record;
    outside[108] = 13;  // the mount point at the record's end
    EXPECT_FALSE(DecodeStatmount(outside.data(), outside.size(), kTexts, got));
    std::vector<uint8_t> unended = record;
    unended.back() = 'x';  // the type runs to the end with no NUL
    EXPECT_FALSE(DecodeStatmount(unended.data(), unended.size(), kTexts, got));
}

TEST(HostMachine, WithoutAMountTableItSaysSoAndHasCAlone) {
    std::string problem;
    const Machine machine = HostMachineFrom("/nonexistent/mountinfo", problem);
    EXPECT_EQ(problem,
              "the host's drives could not be listed: /nonexistent/mountinfo: No such file or "
              "directory");
    EXPECT_EQ(machine.drives[2].path, "/");
    EXPECT_EQ(machine.drives[3].kind, DriveKind::None);
}

TEST(HostMachine, ThisHostHasItsRootAsC) {
    std::string problem;
    Machine machine = HostMachine(problem);
    EXPECT_EQ(problem, "");
    EXPECT_EQ(machine.drives[2].kind, DriveKind::Live);
    EXPECT_EQ(machine.drives[2].path, "/");
    EXPECT_GE(machine.logicalDrives, 5);
}

struct ScaleCase {
    const char* name;
    uint64_t fragmentSize, totalFragments, availableFragments;
    uint16_t sectorsPerCluster, totalClusters, freeClusters;
};

TEST(LiveFigures, ScaleIntoDosRegisters) {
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

struct LabelCase {
    const char* name;
    std::string host;
    std::string packed;  // the name field up to its first zero
};

TEST(HostLabel, PacksAsDosDoes) {
    const LabelCase cases[] = {
        {"upper-cased", "home", "HOME"},
        {"eight stay without dot", "ABCDEFGH", "ABCDEFGH"},
        {"dot after the eighth", "abcdefghijk", "ABCDEFGH.IJK"},
        {"cut at eleven", "ABCDEFGHIJKLMNOP", "ABCDEFGH.IJK"},
        {"inner blanks kept", "my disk lab", "MY DISK .LAB"},
        {"trailing blanks dropped", "AB   ", "AB"},
        {"control byte",
         "ab\x01"
         "c",
         "AB_C"},
        {"DEL", "x\x7Fy", "X_Y"},
        {"tab and newline", "a\tb\nc", "A_B_C"},
        {"code page 437 letter", "caf\xC3\xA9", "CAF\x82"},
        {"sharp s",
         "stra\xC3\x9F"
         "e",
         "STRA\xE1"
         "E"},
        {"not in code page 437",
         "\xE2\x82\xAC"
         "uro",
         "_URO"},
        {"glyph of a control byte", "\xE2\x98\xBA", "_"},  // U+263A shows byte 1
        {"glyph of DEL", "\xE2\x8C\x82", "_"},             // U+2302 shows byte 127
        {"ill-formed UTF-8",
         "a\xFF\xC3"
         "b",
         "A__B"},
        {"emoji counts once", "\xF0\x9F\x98\x80ok", "_OK"},
        // Forms UTF-8 does not allow: each of their bytes is one '_'.
        {"overlong", "\xC1\x9A\xE0\x81\x81", "_____"},
        {"surrogate", "\xED\xA0\x80", "___"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", "____"},
    };
    for (const LabelCase& c : cases) {
        Label label;
        label.dateWord = 0x1234;
        PackHostLabel(c.host, label);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(label.name)), c.packed) << c.name;
        EXPECT_EQ(label.name[12], 0) << c.name;
        EXPECT_EQ(label.attribute, 0x28) << c.name;
        EXPECT_EQ(label.dateWord, 0) << c.name;
    }
}

TEST(HostLabel, DateWordInLocalTime) {
    const char* saved = std::getenv("TZ");
    std::string before = saved != nullptr ? saved : "";
    setenv("TZ", "UTC", 1);
    tzset();
    EXPECT_EQ(DosDateWord(762998400), 0x1C67);   // 1994-03-07
    EXPECT_EQ(DosDateWord(315532800), 0x0021);   // 1980-01-01
    EXPECT_EQ(DosDateWord(315532799), 0);        // 1979-12-31: before DOS dates
    EXPECT_EQ(DosDateWord(4354819199), 0xFF9F);  // 2107-12-31
    EXPECT_EQ(DosDateWord(4354819200), 0);       // 2108-01-01
    EXPECT_EQ(DosDateWord(0), 0);
    setenv("TZ", "JST-9", 1);
    tzset();
    EXPECT_EQ(DosDateWord(762998400 - 3600), 0x1C67);  // 1994-03-06 23:00 UTC is the 7th there
    if (saved != nullptr)
        setenv("TZ", before.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST(HostLabel, UdevNamesAndTheirDevice) {
    EXPECT_EQ(DecodeUdevName("my\\x20disk"), "my disk");
    EXPECT_EQ(DecodeUdevName("a\\x2fb\\x5C"), "a/b\\");
    EXPECT_EQ(DecodeUdevName("odd\\x01\\x7f"), "odd\x01\x7f");
    EXPECT_EQ(DecodeUdevName("short\\x2"), "short\\x2");

    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("kobal-by-label-" + std::to_string(getpid()));
    fs::create_directories(dir / "by-label");
    std::ofstream(dir / "dev-a") << "a";
    std::ofstream(dir / "dev-b") << "b";
    fs::create_symlink("../dev-b", dir / "by-label" / "OTHER");
    fs::create_symlink("../dev-a", dir / "by-label" / "DATA\\x20ONE\\x01");
    std::string name;
    EXPECT_TRUE(LabelFromByLabel((dir / "by-label").string(), (dir / "dev-a").string(), name));
    EXPECT_EQ(name, "DATA ONE\x01");
    Label label;
    PackHostLabel(name, label);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(label.name)), "DATA ONE._");
    EXPECT_FALSE(LabelFromByLabel((dir / "by-label").string(), (dir / "missing").string(), name));
    EXPECT_FALSE(LabelFromByLabel((dir / "none").string(), (dir / "dev-a").string(), name));
    fs::remove_all(dir);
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

// The test program's LiveRequestStarts, linked in place of the program's
// own: it counts the requests per path in memory shared with the helper
// processes that make them, notes the processes, makes one path wait for
// ever and another answer each system call after 150 ms.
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
    if (strcmp(path, log.slowPath) == 0) usleep(150 * 1000);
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
        ASSERT_EQ(AskWithin(LiveRequest::Figures, k % 2 ? "/" : "/proc", 2000, answer),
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
    // Every figures and label request takes 150 ms, a deadline is 200 ms:
    // the drive is reported all the same.
    SlowOn("/proc");
    Machine machine = LiveMachine({"/proc"}, 200);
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

TEST(Terminal, AttributesAsSgrColours) {
    EXPECT_EQ(SgrParameters(0x07), "");  // the terminal's own colours
    EXPECT_EQ(SgrParameters(0x0F), "97;40");
    EXPECT_EQ(SgrParameters(0x1F), "97;44");
    EXPECT_EQ(SgrParameters(0x4F), "97;41");
    EXPECT_EQ(SgrParameters(0x6F), "97;43");  // brown
    EXPECT_EQ(SgrParameters(0x71), "34;47");
    EXPECT_EQ(SgrParameters(0x00), "30;40");
    EXPECT_EQ(SgrParameters(0x8F), "97;40;5");
    EXPECT_EQ(SgrParameters(0x87), "37;40;5");
}

}  // namespace
}  // namespace sim
