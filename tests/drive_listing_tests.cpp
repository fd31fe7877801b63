// What `kobal --drives` lists: sizes in df -h's units, and a described
// machine's drives by their kind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "description_file.h"
#include "platform/sim/host/host_drive_listing.h"
#include "platform/sim/host/host_machine.h"
#include "platform/sim/machine/described_drive_listing.h"
#include "platform/sim/machine/description.h"

namespace {

TEST(DriveListing, SizesInTheUnitsOfDf) {
    const struct {
        uint64_t bytes;
        const char* shown;
    } cases[] = {
        {0, "0"},
        {1023, "1023"},
        {1024, "1.0K"},
        {1025, "1.1K"},  // rounded up, as df does
        {10239, "10K"},  // 9.999K: one decimal only below 10
        {10240, "10K"},
        {1048575, "1.0M"},  // 1023.999K
        {1048576, "1.0M"},
        {1610612736, "1.5G"},
        {2147450880, "2.0G"},  // the most the report shows
        {107374182400, "100G"},
        {1099511627775, "1.0T"},
        {18446744073709551615u, "16E"},
    };
    for (const auto& c : cases) EXPECT_EQ(sim::HumanSize(c.bytes), c.shown) << c.bytes;
}

TEST(DriveListing, DescribedDrivesByTheirKind) {
    testing_support::DescriptionFile file(R"(logical_drives = 8
dos_version = "6.22"
[stacker]
version = 400
[drives.A]
critical_error = 2
[drives.B]
phantom_of = "A"
[drives.C]
sectors_per_cluster = 4
free_clusters = 6029
bytes_per_sector = 512
total_clusters = 51712
[drives.D]
sectors_per_cluster = 1
free_clusters = 0
bytes_per_sector = 128
total_clusters = 65535
stacked = true
[drives.E]
critical_error = 12
[drives.G]
path = "/srv/data"
[drives.J]
path = "/"
)");
    sim::Machine machine;
    std::string error;
    ASSERT_TRUE(sim::ReadDescription(file.path, machine, error)) << error;
    std::string notes[26];
    notes[6] = "not ready: No such file or directory";
    EXPECT_EQ(sim::DescribedDriveListing(machine, notes),
              "A:  critical error 2 (drive not ready)\n"
              "B:  phantom: A:'s floppy drive under a second letter\n"
              "C:  figures: 105,906,176 bytes, 12,347,392 free (51,712 clusters of 2K, 6,029 "
              "free)\n"
              "D:  figures: 8,388,480 bytes, 0 free (65,535 clusters of 128 bytes, 0 free), "
              "stacked\n"
              "E:  critical error 12 (general failure)\n"
              "F:  no drive\n"
              "G:  path /srv/data  not ready: No such file or directory\n"
              "H:  no drive\n"
              "I:  no drive\n"
              "J:  path /, past DOS's last drive\n");
}

// The host's listing of a machine made here: the floppy drives, C: on "/"
// (asked of the host, as the report asks it), and a mount for each reason a
// file system gets no letter, the columns lined up.
TEST(DriveListing, HostDrivesAndTheMountsWithoutALetter) {
    sim::HostDrives drives;
    drives.plan.fixed = {"/"};
    drives.machine = sim::MachineFromPlan(drives.plan);
    drives.mounts[2] = {"ext4", "/dev/vda1", 254, 1};
    using Why = sim::UnletteredMount::Why;
    drives.plan.unlettered = {
        {"/home", "ext4", "/dev/vda1", 254, 1, Why::SameFileSystem},
        {"/srv/old", "xfs", "/dev/sdb1", 8, 17, Why::Hidden},
        {"/mnt/z26", "ext4", "/dev/loop30", 7, 30, Why::PastZ},
        {"/mnt/b\nx", "btrfs", "/dev/sdc", 0, 44, Why::SameFileSystem},
    };
    const std::string text = sim::HostDriveListing(drives);
    std::vector<std::string> lines;
    for (size_t at = 0, end; at < text.size(); at = end + 1) {
        end = text.find('\n', at);
        lines.push_back(text.substr(at, end - at));
    }
    ASSERT_GE(lines.size(), 9u) << text;
    EXPECT_EQ(lines[0], "A:  empty floppy drive, not ready");
    EXPECT_EQ(lines[1], "B:  empty floppy drive, not ready");
    EXPECT_EQ(lines[2].rfind("C:  /          ext4   /dev/vda1    size ", 0), 0u) << lines[2];
    EXPECT_EQ(lines[3], "D:  no drive");
    EXPECT_EQ(lines[4], "E:  no drive");
    EXPECT_EQ(lines[5], "-   /home      ext4   /dev/vda1    no letter: the same file system as C:");
    EXPECT_EQ(lines[6], "-   /srv/old   xfs    /dev/sdb1    no letter: hidden by a later mount");
    EXPECT_EQ(lines[7], "-   /mnt/z26   ext4   /dev/loop30  no letter: past Z:");
    EXPECT_EQ(
        lines[8],
        "-   /mnt/b\\nx  btrfs  /dev/sdc     no letter: the same file system as another drive");
    // C:'s figures are the root's: "*" where the report shows 2 GB, and then
    // the line that says what it means.
    const bool marked = lines[2].find('*') != std::string::npos;
    EXPECT_EQ(lines.size(), marked ? 10u : 9u) << text;
    if (marked) {
        EXPECT_EQ(lines[9].rfind("* the report shows 2,147,450,880 bytes", 0), 0u);
    }
}

}  // namespace
