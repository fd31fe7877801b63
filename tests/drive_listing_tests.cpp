// What `kobal --drives` lists: sizes in df -h's units, and a described
// machine's drives by their kind.
#include <gtest/gtest.h>

#include <string>

#include "description_file.h"
#include "platform/sim/host/host_drive_listing.h"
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

}  // namespace
