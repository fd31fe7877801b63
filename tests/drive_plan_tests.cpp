// The drive plan's account of the mounts that got no letter: every mount of
// a real file system that is not a drive is listed, in mount order, with
// why.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sim/host/host_machine.h"
#include "platform/sim/host/mount_table.h"

namespace sim {
namespace {

using Why = UnletteredMount::Why;

struct Unlettered {
    std::string mountPoint;
    Why why;
    bool operator==(const Unlettered&) const = default;
};

std::vector<Unlettered> Reasons(const HostDrivePlan& plan) {
    std::vector<Unlettered> out;
    for (const UnletteredMount& m : plan.unlettered) out.push_back({m.mountPoint, m.why});
    return out;
}

bool NoneRemovable(unsigned, unsigned) { return false; }
bool Major11Removable(unsigned major, unsigned) { return major == 11; }

// `count` ext4 file systems of devices 9:first..., each on /mPOINT.
std::string Disks(int first, int count) {
    std::string text;
    for (int k = first; k < first + count; ++k)
        text += std::to_string(100 + k) + " 1 9:" + std::to_string(k) + " / /m" +
                std::to_string(k) + " rw - ext4 /dev/md" + std::to_string(k) + " rw\n";
    return text;
}

TEST(DrivePlan, EveryRealFileSystemWithoutALetterSaysWhy) {
    struct Case {
        const char* what;
        std::string mounts;  // after the root file system, 8:0 on "/"
        bool (*removable)(unsigned, unsigned);
        std::vector<Unlettered> unlettered;
    };
    const Case cases[] = {
        {"bind mounts and pseudo file systems",
         "2 1 8:0 /home /home rw - ext4 /dev/sda rw\n"  // C:'s tree again
         "3 1 0:20 / /tmp rw - tmpfs tmpfs rw\n"        // pseudo: not listed
         "4 1 8:1 / /data rw - xfs /dev/sdb rw\n"
         "5 1 8:1 /sub /srv rw - xfs /dev/sdb rw\n"  // D:'s tree again
         "6 1 7:0 / /snap/x ro - squashfs /dev/loop0 ro\n"
         "7 1 0:30 / /ov rw - overlay overlay rw\n",
         NoneRemovable,
         {{"/home", Why::SameFileSystem}, {"/srv", Why::SameFileSystem}}},
        {"a subvolume before the whole tree of its file system",
         "2 1 0:45 /@snap /data/snap rw - btrfs /dev/sdb1 rw\n"
         "3 1 0:45 / /data rw - btrfs /dev/sdb1 rw\n",
         NoneRemovable,
         {{"/data/snap", Why::SameFileSystem}}},
        {"hidden on its own point, below a later mount, and under a later root",
         "2 1 8:1 / /old rw - ext4 /dev/sdb rw\n"
         "3 1 8:2 / /old rw - ext4 /dev/sdc rw\n"
         "4 1 8:3 / /a/b rw - ext4 /dev/sdd rw\n"
         "5 1 0:21 / /a rw - tmpfs tmpfs rw\n"  // a pseudo file system hides too
         "6 1 8:4 / /ab rw - ext4 /dev/sde rw\n",
         NoneRemovable,
         {{"/old", Why::Hidden}, {"/a/b", Why::Hidden}}},
        {"a hidden mount of a file system that is a drive elsewhere",
         "2 1 8:1 / /x rw - ext4 /dev/sdb rw\n"
         "3 1 8:1 / /y rw - ext4 /dev/sdb rw\n"
         "4 1 0:21 / /y rw - tmpfs tmpfs rw\n",
         NoneRemovable,
         {{"/y", Why::SameFileSystem}}},
        {"an earlier root",
         "2 1 8:5 / / rw - ext4 /dev/sdf rw\n",  // C: is this one
         NoneRemovable,
         {{"/", Why::Hidden}}},
        {"past Z:, and a hidden mount of a file system that came past Z:",
         Disks(1, 25) + "200 1 9:25 / /again rw - ext4 /dev/md25 rw\n" +
             "201 1 9:24 / /hid rw - ext4 /dev/md24 rw\n201 1 0:22 / /hid rw - tmpfs t rw\n",
         NoneRemovable,
         {{"/m24", Why::PastZ},
          {"/m25", Why::PastZ},
          {"/again", Why::PastZ},
          {"/hid", Why::Hidden}}},
        {"removable media past B: take ordinary letters, then none",
         Disks(1, 22) + "300 1 11:0 / /cd0 ro - iso9660 /dev/sr0 ro\n"
                        "301 1 11:1 / /cd1 ro - iso9660 /dev/sr1 ro\n"
                        "302 1 11:2 / /cd2 ro - iso9660 /dev/sr2 ro\n"
                        "303 1 11:3 / /cd3 ro - iso9660 /dev/sr3 ro\n",
         Major11Removable,
         {{"/cd3", Why::PastZ}}},
    };
    for (const Case& c : cases) {
        std::string text = "1 0 8:0 / / rw - ext4 /dev/sda rw\n" + c.mounts;
        EXPECT_EQ(Reasons(PlanHostDrives(ParseMountInfo(text), c.removable)), c.unlettered)
            << c.what;
    }
}

// What a listed mount tells: its point, type, source and device as the
// table has them; and a disk the kernel told hidden is hidden whatever the
// points after it say.
TEST(DrivePlan, AnUnletteredMountTellsItsFileSystem) {
    std::string text =
        "1 0 8:0 / / rw - ext4 /dev/sda rw\n"
        "2 1 8:0 /srv /mnt/with\\040blank rw - ext4 /dev/sda rw\n";
    const HostDrivePlan plan = PlanHostDrives(ParseMountInfo(text), NoneRemovable);
    ASSERT_EQ(plan.unlettered.size(), 1u);
    EXPECT_EQ(plan.unlettered[0],
              (UnletteredMount{"/mnt/with blank", "ext4", "/dev/sda", 8, 0, Why::SameFileSystem}));

    using Seen = MountEntry::Seen;
    const std::vector<MountEntry> listed = {
        {20, 1, 8, 0, "/", "/", "ext4", "/dev/sda", Seen::Yes},
        {21, 20, 8, 1, "/", "/data", "ext4", "/dev/sdb", Seen::No},
        {22, 20, 0, 30, "", "", "tmpfs", "", Seen::No},
    };
    EXPECT_EQ(Reasons(PlanHostDrives(listed, NoneRemovable)),
              (std::vector<Unlettered>{{"/data", Why::Hidden}}));
}

}  // namespace
}  // namespace sim
