// The host machine: which mounts become drives, from mountinfo or the
// kernel's list, and which of them are asked directly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop_mounts.h"
#include "platform/sim/host/host_machine.h"
#include "platform/sim/host/mount_table.h"
#include "platform/sim/machine/machine.h"

namespace sim {
namespace {

TEST(HostMachine, ParsesMountInfoFields) {
    std::string text = kMountInfo;
    std::vector<MountEntry> mounts = ParseMountInfo(text);
    // An assertion, since the checks below index into the list. Dropped lines take up no index, so
    // the positions count well-formed lines only.
    ASSERT_EQ(mounts.size(), 20u);  // the two malformed lines are dropped
    EXPECT_EQ(mounts[4].mountPoint, "/");
    EXPECT_EQ(mounts[4].id, 28u);
    EXPECT_EQ(mounts[4].parent, 1u);
    EXPECT_EQ(mounts[4].major, 8u);
    EXPECT_EQ(mounts[4].minor, 2u);
    // The number of optional fields varies from line to line, so the type has to be found after
    // the lone dash that ends them, not at a fixed position.
    EXPECT_EQ(mounts[4].fsType, "ext4");  // past the optional fields
    EXPECT_EQ(mounts[4].source, "/dev/sda2");
    EXPECT_EQ(mounts[6].root, "/home");
    // The kernel writes a blank in a mount point as \040, which the parser has to turn back.
    EXPECT_EQ(mounts[11].mountPoint, "/media/usb stick");
    EXPECT_EQ(mounts[15].fsType, "fuse.sshfs");
}

TEST(HostMachine, PicksRealFileSystemsInMountOrder) {
    std::string text = kMountInfo;
    // FixtureRemovable decides which of the two lists a mount goes to. Both lists keep the order
    // of the table.
    HostDrivePlan plan = PlanHostDrives(ParseMountInfo(text), FixtureRemovable);
    EXPECT_EQ(plan.fixed, (std::vector<std::string>{"/", "/boot", "/data", "/mnt/old", "/srv/share",
                                                    "/media/card"}));
    EXPECT_EQ(plan.removable, (std::vector<std::string>{"/media/usb stick", "/media/cdrom"}));

    // Removable mounts start at A and fixed ones at C. The six fixed mounts take C to H, indexes 2
    // to 7, which makes the logical drive count 8.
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
    // The tmpfs mount gives no drive, so the root file system at C is the only live one.
    Machine machine = MachineFromPlan(PlanHostDrives(ParseMountInfo(rootOnly), FixtureRemovable));
    for (int letter : {0, 1}) {
        EXPECT_EQ(machine.drives[letter].kind, DriveKind::CriticalError);
        EXPECT_EQ(machine.drives[letter].criticalError, 2);
    }
    EXPECT_EQ(machine.drives[2].kind, DriveKind::Live);
    EXPECT_EQ(machine.drives[3].kind, DriveKind::None);
    // C alone would make the count 3, but it does not go below 5.
    EXPECT_EQ(machine.logicalDrives, 5);  // at least E:
}

TEST(HostMachine, StopsAtZ) {
    std::string text = "1 0 8:0 / / rw - ext4 /dev/sda rw\n";
    // Each mount gets its own folder, device number and source, so none covers or repeats another.
    for (int k = 1; k <= 30; ++k)
        text += std::to_string(k + 1) + " 1 9:" + std::to_string(k) + " / /m" + std::to_string(k) +
                " rw - ext4 /dev/md" + std::to_string(k) + " rw\n";
    Machine machine = MachineFromPlan(PlanHostDrives(ParseMountInfo(text), FixtureRemovable));
    // C to Z are 24 letters: the root takes C, and /m1 to /m23 take D to Z. The mounts from /m24
    // on get no letter, and the count stays at 26.
    EXPECT_EQ(machine.drives[25].path, "/m23");
    EXPECT_EQ(machine.logicalDrives, 26);
}

TEST(HostMachine, AMountHiddenByALaterMountOnItsFolderOrAboveIsNoDrive) {
    struct Case {
        const char* mounts;  // after the root file system
        std::vector<std::string> fixed;
    };
    // The first two cases hold the same two disks in opposite order: the inner mount is lost only
    // when the outer one comes later. In the third, /mnt/a is the beginning of the text /mnt/ab
    // but not a folder above it, so the comparison must respect the slash.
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
    // These lines add to the shared fixture text, with ids that the table of cases below refers
    // to.
    text +=
        "46 40 8:81 / /srv/share/disk rw - ext4 /dev/sdg1 rw\n"  // ext4 below a FUSE mount
        "47 26 8:97 / /dev/shm/disk rw - xfs /dev/sdh1 rw\n"     // xfs below tmpfs
        "48 28 0:60 / /net rw - nfs4 server:/ rw\n";
    const std::vector<MountEntry> mounts = ParseMountInfo(text);
    Machine machine = MachineFromPlan(PlanHostDrives(mounts, FixtureRemovable));
    // Runs after the letters are given out, because it works on the drives already in the machine,
    // noting each one's mount id and whether asking it may wait.
    NoteDriveMounts(machine, mounts);
    struct Case {
        const char* path;
        unsigned mountId;
        bool mayWait;
    };
    // A drive's own type is not enough. The ext4 disk below /srv/share may wait because the path
    // to it crosses the FUSE mount, while the xfs disk below /dev/shm crosses only memory. The
    // vfat and nfs4 mounts may wait because of their own type.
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
        // Looks the drive up by its path, so the cases do not depend on which letter it was given.
        while (letter < 26 && (machine.drives[letter].kind != DriveKind::Live ||
                               machine.drives[letter].path != c.path))
            ++letter;
        // Without this stop, a path that has no drive would index past the last letter.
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
    // Each entry gives id, parent, major, minor, root, mount point, type, source and whether it is
    // seen. Entries 41 and 42 share the path /old, so only the seen flag and the id tell them
    // apart.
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
    // C is the root, so the three other visible disks follow as D, E and F. These are assertions
    // because the later checks rely on the same letters.
    ASSERT_EQ(machine.drives[3].path, "/data");
    ASSERT_EQ(machine.drives[4].path, "/old");
    ASSERT_EQ(machine.drives[5].path, "/run/disk");
    // Eight mounts give four drives: the three without a mount point and the hidden disk take no
    // letter.
    EXPECT_EQ(machine.drives[6].kind, DriveKind::None);
    EXPECT_TRUE(machine.live[4].mountKnown);
    // The id of the xfs mount on top, not 41 of the disk hidden beneath it.
    EXPECT_EQ(machine.live[4].mountId, 42u);
    // Asked directly: the walk to /run/disk crosses the tmpfs, kept in memory.
    EXPECT_FALSE(machine.drives[5].mayWait);
}

TEST(HostMachine, WithoutAMountTableItSaysSoAndHasCAlone) {
    std::string problem;
    // Even with the list unreadable the caller gets a usable machine with the root as C, and the
    // reason comes back separately in problem.
    const Machine machine = HostMachineFrom("/nonexistent/mountinfo", problem);
    EXPECT_EQ(problem,
              "the host's drives could not be listed: /nonexistent/mountinfo: No such file or "
              "directory");
    EXPECT_EQ(machine.drives[2].path, "/");
    EXPECT_EQ(machine.drives[3].kind, DriveKind::None);
}

TEST(HostMachine, ThisHostHasItsRootAsC) {
    std::string problem;
    // Reads the mounts of the machine the test runs on. These differ from host to host, so only
    // the root at C and the lower limit of the drive count are checked.
    Machine machine = HostMachine(problem);
    EXPECT_EQ(problem, "");
    EXPECT_EQ(machine.drives[2].kind, DriveKind::Live);
    EXPECT_EQ(machine.drives[2].path, "/");
    EXPECT_GE(machine.logicalDrives, 5);
}

}  // namespace
}  // namespace sim
