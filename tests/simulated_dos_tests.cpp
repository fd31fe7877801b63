// The simulated DOS: its services over the described drives, the program's
// objects in its data segment and memory read and written as ranges.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "pc_bodies.h"
#include "platform/sim/pc/pc_state.h"

using namespace testing_support;

TEST(SimulatedDos, DriveServicesAnswerFromTheMachine) {
    // The body runs on this machine as DOS 3.31. Its answers are checked by their index in gSeen,
    // so a request added in the middle shifts all the checks after it.
    sim::Machine machine = SmallMachine();
    machine.logicalDrives = 4;
    machine.dosMajor = 3;
    machine.dosMinor = 31;
    RunClean(machine, [] {
        gSeen.push_back(Call(Service::kDos, DosRequest(Service::kGetVersion)));
        gSeen.push_back(FreeSpace(3));  // C:
        gSeen.push_back(FreeSpace(0));  // the current drive, C:
        gSeen.push_back(FreeSpace(5));  // E: is no drive
        // Drives count from 1 = A: here, so 27 is one past Z:.
        gSeen.push_back(FreeSpace(27));
        RegisterSet select = DosRequest(Service::kSelectDisk);
        // Select disk counts from 0 = A:, unlike the free-space request, so 3 is D: here but C:
        // above.
        select.dx = 3;  // D:
        gSeen.push_back(Call(Service::kDos, select));
        gSeen.push_back(Call(Service::kDos, DosRequest(Service::kGetCurrentDisk)));
        select.dx = 7;  // H: is no drive: D: stays current
        gSeen.push_back(Call(Service::kDos, select));
        gSeen.push_back(Call(Service::kDos, DosRequest(Service::kGetCurrentDisk)));
        gSeen.push_back(Call(Service::kDos, DosRequest(0x7700)));  // no such function
    });
    EXPECT_EQ(gSeen[0].ax, Service::kVersion331);
    for (size_t i : {1u, 2u}) {
        // The four registers are sectors per cluster, free clusters, bytes per sector and total
        // clusters. Drive 0 has to give the same answer as drive 3.
        EXPECT_EQ(gSeen[i].ax, 4);
        EXPECT_EQ(gSeen[i].bx, 40000);
        EXPECT_EQ(gSeen[i].cx, 512);
        EXPECT_EQ(gSeen[i].dx, 50000);
    }
    EXPECT_EQ(gSeen[3].ax, 0xFFFF);
    EXPECT_EQ(gSeen[4].ax, 0xFFFF);
    // Only the low byte, AL, carries the answer of these two services, so the high byte is masked
    // off.
    EXPECT_EQ(gSeen[5].ax & 0xFF, 4);  // logical drives
    EXPECT_EQ(gSeen[6].ax & 0xFF, 3);
    EXPECT_EQ(gSeen[7].ax & 0xFF, 4);
    EXPECT_EQ(gSeen[8].ax & 0xFF, 3);
    EXPECT_EQ(gSeen[9].ax, 0x7700);
}

TEST(SimulatedDos, FindFirstPutsTheLabelEntryIntoTheTransferArea) {
    sim::Machine machine = SmallMachine();
    RunClean(machine, [] {
        // Offset 38 lies inside the 13-byte name field that starts at 30, behind the six letters
        // of the label, so a search that copied only the letters would leave this byte standing.
        gArea[30 + 8] = 0xEE;  // the rest of the name field is written as zero
        gSeen.push_back(FindLabel("c:*.*"));
        gSeen.push_back(FindLabel("*.*"));  // the current drive
        gSeen.push_back(FindLabel("D:*.*"));
        gSeen.push_back(FindLabel("Q:*.*"));
    });
    EXPECT_EQ(gSeen[0].flags & kCarryFlag, 0);
    // The area is looked at after all four searches, so these checks also show that the two
    // failing ones left the found entry alone. The date word is stored low byte first.
    EXPECT_EQ(gArea[0x15], 0x28);
    EXPECT_EQ(gArea[0x18], 0x67);
    EXPECT_EQ(gArea[0x19], 0x1C);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(gArea + 0x1E), 13),
              std::string("DOS622\0\0\0\0\0\0\0", 13));
    EXPECT_EQ(gSeen[1].flags & kCarryFlag, 0);
    EXPECT_EQ(gSeen[2].flags & kCarryFlag, kCarryFlag);  // D: has no label
    EXPECT_EQ(gSeen[2].ax, 0x12);                        // no more files
    EXPECT_EQ(gSeen[3].flags & kCarryFlag, kCarryFlag);
}

TEST(SimulatedDos, TheProgramsObjectsKeepTheirPlaceInTheDataSegment) {
    sim::Machine machine;
    // The body is a plain function and cannot capture locals, so what it shares with the test has
    // to be static.
    static uint16_t offsets[4];
    RunClean(machine, [] {
        static uint8_t first[10];
        static uint8_t second[10];
        offsets[0] = PcNearOffset(first, sizeof first);
        offsets[1] = PcNearOffset(second, sizeof second);
        offsets[2] = PcNearOffset(first, sizeof first);
        // An address inside an object already placed must give the offset within that object, not
        // a new place.
        offsets[3] = PcNearOffset(first + 4, 2);
        // The last byte of the second array is written through the segment and read back below as
        // an ordinary array element.
        PcPokeByte(PcDataSegment(), static_cast<uint16_t>(offsets[1] + 9), 0x5A);
        // This read comes before the change to first[0], so a copy of the object kept from it
        // would show up as a stale value in the next read.
        gArea[0] = PcPeekByte(PcDataSegment(), static_cast<uint16_t>(offsets[0]));
        first[0] = 0x77;
        gArea[1] = PcPeekByte(PcDataSegment(), static_cast<uint16_t>(offsets[0]));
        gArea[2] = second[9];
    });
    EXPECT_NE(offsets[0], offsets[1]);
    EXPECT_EQ(offsets[2], offsets[0]);
    EXPECT_EQ(offsets[3], offsets[0] + 4);
    EXPECT_EQ(gArea[1], 0x77);
    EXPECT_EQ(gArea[2], 0x5A);
}

// A range of memory, read or written at once, is the bytes one at a time:
// across two of the program's objects and the memory after them, across the
// segment's wrap and across the data segment's start.
TEST(SimulatedDos, RangesOfMemoryAreTheBytesOneAtATime) {
    sim::Machine machine;
    static bool same;
    RunClean(machine, [] {
        static uint8_t first[8];
        static uint8_t second[6];
        const uint16_t start = PcNearOffset(first, sizeof first);
        // The first range is meant to run from one array straight into the other, which holds only
        // if they were placed side by side.
        const bool together = PcNearOffset(second, sizeof second) == start + sizeof first;
        struct Range {
            uint16_t segment, offset, count;
        };
        // The first range covers 5 bytes of first, 6 of second and 9 beyond. The second has 6
        // bytes up to FFFFh and 6 from offset 0 of the same segment. The third starts 8 bytes
        // below the data segment and ends 8 bytes into it.
        const Range ranges[] = {
            {PcDataSegment(), static_cast<uint16_t>(start + 3), 20},
            {0x1000, 0xFFFA, 12},
            {static_cast<uint16_t>(PcDataSegment() - 1), 0x0008, 16},
        };
        same = together;
        uint8_t seed = 1;
        for (const Range& r : ranges) {
            uint8_t bytes[32];
            // The seed runs on from range to range, so the 48 bytes are all different and none can
            // pass for one left by an earlier range.
            for (uint16_t at = 0; at < r.count; ++at) bytes[at] = seed++;
            sim::WriteMemory(r.segment, r.offset, bytes, r.count);
            for (uint16_t at = 0; at < r.count; ++at)
                same = same &&
                       PcPeekByte(r.segment, static_cast<uint16_t>(r.offset + at)) == bytes[at];
            // The bytes are inverted one at a time before the block is read back, so the read
            // cannot succeed on what the block write left.
            for (uint16_t at = 0; at < r.count; ++at)
                PcPokeByte(r.segment, static_cast<uint16_t>(r.offset + at), bytes[at] ^= 0xFF);
            uint8_t back[32] = {};
            sim::ReadMemory(r.segment, r.offset, back, r.count);
            same = same && std::equal(bytes, bytes + r.count, back);
        }
        // The arrays themselves must show the change: first[3] got seed 1, and second[5], the 11th
        // byte of the range, got 11, both then inverted.
        same = same && first[3] == (1 ^ 0xFF) && second[5] == (11 ^ 0xFF);
    });
    EXPECT_TRUE(same);
}

TEST(SimulatedDos, StandardOutputRedirectedOrOnTheScreen) {
    sim::Machine machine;
    for (sim::OutputKind kind : {sim::OutputKind::Redirected, sim::OutputKind::Screen}) {
        BodyOptions options;
        if (kind == sim::OutputKind::Screen) options.screen = Screen{10, 3};
        ProgramRun outcome = RunClean(
            machine,
            [] {
                RegisterSet info = DosRequest(Service::kIoctlDeviceInformation);
                info.bx = 1;
                gSeen.push_back(Call(Service::kDos, info));
                static const char text[] = "Hi\r\n";
                RegisterSet write = DosRequest(Service::kWriteToHandle);
                write.bx = 1;
                write.cx = 4;
                write.dx = PcNearOffset(text, 4);
                gSeen.push_back(Call(Service::kDos, write));
                // The low byte of the request is the exit code, 3. The request does not return,
                // which the two entries left in gSeen prove.
                RegisterSet end = DosRequest(Service::kEndProgram | 3);
                Call(Service::kDos, end);
                gSeen.clear();  // never reached
            },
            options);
        ASSERT_EQ(gSeen.size(), 2u);
        EXPECT_EQ(gSeen[1].ax, 4);
        EXPECT_EQ(outcome.result.exitCode, 3);
        if (kind == sim::OutputKind::Redirected) {
            // Bit 7 of the answer tells a character device from a file: it is clear in 0002h and
            // set in 80D3h.
            EXPECT_EQ(gSeen[0].dx, 0x0002);
            EXPECT_EQ(outcome.output, "Hi\r\n");
            EXPECT_FALSE(outcome.result.usedScreen);
        } else {
            EXPECT_EQ(gSeen[0].dx, 0x80D3);
            EXPECT_EQ(outcome.output, "");
            EXPECT_EQ(outcome.result.cells[0].byte, 'H');
            EXPECT_EQ(outcome.result.cells[1].byte, 'i');
        }
    }
}
