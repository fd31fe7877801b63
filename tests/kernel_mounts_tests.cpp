#include <gtest/gtest.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "platform/sim/host/kernel_mounts.h"
#include "platform/sim/host/mount_table.h"

namespace sim {
namespace {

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

}  // namespace
}  // namespace sim
