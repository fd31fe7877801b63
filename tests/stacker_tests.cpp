#include <gtest/gtest.h>

#include <string>

#include "dos/stacker.h"
#include "test_machines.h"
#include "test_support.h"

namespace {

using testing_support::ProgramRun;

// The shared machine with a compressed D:; drive E: is none at all.
sim::Machine WithCompressedD() {
    sim::Machine machine = testing_support::PlainMachine();
    machine.drives[3] = testing_support::CompressedD();
    return machine;
}

// The same machine with the driver of version 4.00 under DOS `major`.`minor`.
sim::Machine WithTheDriver(uint8_t major, uint8_t minor) {
    sim::Machine machine = testing_support::WithStacker(WithCompressedD(), 400);
    machine.dosMajor = major;
    machine.dosMinor = minor;
    return machine;
}

void RunOn(sim::Machine machine, void (*body)()) {
    ProgramRun run = testing_support::RunBody(machine, body);
    EXPECT_EQ(run.dosMessages, "");
}

uint16_t Versions[2];
int Stacked[4];
FarAddress RecordBefore, RecordAfter;

// The record is copied before the first question and after the last, to show that the questions
// themselves found it.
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
    RunOn(WithCompressedD(), AskEverything);
    EXPECT_EQ(Versions[0], 0);
    EXPECT_EQ(Versions[1], 0);
    for (int answer : Stacked) EXPECT_EQ(answer, 0);
    EXPECT_EQ(RecordAfter.segment, 0);
}

TEST(Stacker, WithTheDriver) {
    struct Version {
        uint8_t major, minor;
    };
    for (const Version version : {Version{6, 22}, Version{3, 31}, Version{3, 30}}) {
        SCOPED_TRACE(testing::Message() << int{version.major} << "." << int{version.minor});
        RunOn(WithTheDriver(version.major, version.minor), AskEverything);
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
    RunOn(testing_support::WithStacker(WithCompressedD(), 0), AskEverything);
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
