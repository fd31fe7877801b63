#include <gtest/gtest.h>

#include <string>

#include "dos/stacker.h"
#include "test_support.h"

namespace {

using testing_support::ProgramRun;

// C: ordinary, D: compressed; drive E: is none at all.
const char* const kDrives = R"(
[drives.C]
sectors_per_cluster = 4
free_clusters = 6029
bytes_per_sector = 512
total_clusters = 51712
[drives.D]
sectors_per_cluster = 16
free_clusters = 2560
bytes_per_sector = 512
total_clusters = 25600
stacked = true
)";

void RunOn(const std::string& description, void (*body)()) {
    ProgramRun run = testing_support::RunBody(testing_support::MachineFrom(description), body);
    EXPECT_EQ(run.dosMessages, "");
}

uint16_t Versions[2];
int Stacked[4];
FarAddress RecordBefore, RecordAfter;

void AskEverything() {
    RecordBefore = StackerRecord;
    // Asked first: the per-drive test probes by itself.
    Stacked[0] = IsStackedDrive(3);
    Versions[0] = StackerVersion();
    Versions[1] = StackerVersion();
    Stacked[1] = IsStackedDrive(2);
    Stacked[2] = IsStackedDrive(3);
    Stacked[3] = IsStackedDrive(4);
    RecordAfter = StackerRecord;
}

TEST(Stacker, WithoutTheDriver) {
    RunOn(kDrives, AskEverything);
    EXPECT_EQ(Versions[0], 0);
    EXPECT_EQ(Versions[1], 0);
    for (int answer : Stacked) EXPECT_EQ(answer, 0);
    EXPECT_EQ(RecordAfter.segment, 0);
}

TEST(Stacker, WithTheDriver) {
    for (const char* version : {"6.22", "3.31", "3.30"}) {
        SCOPED_TRACE(version);
        RunOn(
            std::string("dos_version = \"") + version + "\"\n[stacker]\nversion = 400\n" + kDrives,
            AskEverything);
        EXPECT_EQ(RecordBefore.segment, 0);
        EXPECT_NE(RecordAfter.segment, 0);
        EXPECT_EQ(Versions[0], 400);
        EXPECT_EQ(Versions[1], 400);
        EXPECT_EQ(Stacked[0], 1) << "D: compressed, asked before any probe";
        EXPECT_EQ(Stacked[1], 0) << "C: ordinary";
        EXPECT_EQ(Stacked[2], 1) << "D: compressed";
        EXPECT_EQ(Stacked[3], 0) << "E: no drive";
    }
}

// A version word of 0 reads as no driver, but the record is known.
TEST(Stacker, VersionZero) {
    RunOn(std::string("[stacker]\nversion = 0\n") + kDrives, AskEverything);
    EXPECT_EQ(Versions[0], 0);
    EXPECT_NE(RecordAfter.segment, 0);
    EXPECT_EQ(Stacked[2], 1);
}

// Only DOS 3.31 (major 3 in AL, minor 31 in AH) takes the drive-map request.
TEST(Stacker, RequestByDosVersion) {
    EXPECT_EQ(StackedDriveRequest(0x1F03), 0x440E);
    EXPECT_EQ(StackedDriveRequest(0x1E03), 0x4408);  // 3.30
    EXPECT_EQ(StackedDriveRequest(0x031F), 0x4408);  // 31.3
    EXPECT_EQ(StackedDriveRequest(0x1606), 0x4408);  // 6.22
    EXPECT_EQ(StackedDriveRequest(0x0005), 0x4408);
}

}  // namespace
