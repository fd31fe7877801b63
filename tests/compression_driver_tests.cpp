// The simulated compression driver's answers: its probe and its marker.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "pc_bodies.h"

using namespace testing_support;

// Runs the same probe with and without the driver. The version and the stacked drive are set both
// times, so the loaded flag alone makes the difference.
TEST(CompressionDriver, ProbeAnswerAndMarkerChangeForStackedDrives) {
    // Static, because the body below captures nothing and can still reach these.
    static uint8_t buffer[1024];
    static uint8_t markers[3];
    for (bool loaded : {true, false}) {
        sim::Machine machine = SmallMachine();
        machine.stackerLoaded = loaded;
        machine.stackerVersion = 400;
        // The drives array counts from 0 but the DOS call below counts from 1, so D: is index 3
        // here and number 4 there.
        machine.drives[3].stacked = true;
        // A known filler shows whether the probe wrote to the buffer.
        std::fill(std::begin(buffer), std::end(buffer), 0x99);
        RunClean(machine, [] {
            RegisterSet probe = DosRequest(Service::kStackerProbe);
            probe.cx = 1;
            probe.bx = PcNearOffset(buffer, sizeof buffer);
            probe.bp = probe.bx;
            gSeen.push_back(Call(Service::kAbsoluteDiskRead, probe));
            // The answer holds a far address, low byte first: bytes 34h 12h at 4 and 5 give offset
            // 1234h, and bytes 6 and 7 give the segment.
            const uint16_t offset = static_cast<uint16_t>(buffer[4] | buffer[5] << 8);
            const uint16_t segment = static_cast<uint16_t>(buffer[6] | buffer[7] << 8);
            for (uint8_t drive :
                 {uint8_t{3}, uint8_t{4}, uint8_t{9}}) {  // C:, D: (stacked), I: (no drive)
                // Set again before every call, so that a change made for one drive cannot be taken
                // for the answer about the next.
                PcPokeByte(segment, static_cast<uint16_t>(offset + 0x3E), 0xFF);
                RegisterSet ioctl = DosRequest(Service::kIoctlIsRemovable);
                ioctl.bx = drive;
                Call(Service::kDos, ioctl);
                markers[drive == 3   ? 0
                        : drive == 4 ? 1
                                     : 2] =
                    PcPeekByte(segment, static_cast<uint16_t>(offset + 0x3E));
            }
            gWords.push_back(PcPeekWord(segment, offset));
            gWords.push_back(PcPeekWord(segment, static_cast<uint16_t>(offset + 2)));
        });
        // The checks start at index 0 in both passes, which needs gSeen and gWords to be emptied
        // between runs.
        if (loaded) {
            EXPECT_EQ(gSeen[0].flags & kCarryFlag, 0);
            EXPECT_EQ(buffer[0] | buffer[1] << 8, 0xCDCD);
            EXPECT_EQ(buffer[2] | buffer[3] << 8, 1);
            EXPECT_EQ(gWords, (std::vector<uint16_t>{0xA55A, 400}));
            EXPECT_EQ(markers[0], 0xFF);
            EXPECT_NE(markers[1], 0xFF);
            EXPECT_EQ(markers[2], 0xFF);
        } else {
            EXPECT_EQ(gSeen[0].ax, 0x8002);
            EXPECT_EQ(gSeen[0].flags & kCarryFlag, kCarryFlag);
            EXPECT_EQ(buffer[0], 0x99);  // left as it was
        }
    }
}
