// The interrupt stub as the simulated PC runs it: the flags it hands back.
#include <gtest/gtest.h>

#include "pc_bodies.h"

using namespace testing_support;

TEST(InterruptStub, AbsoluteDiskReadLeavesTheStatusFlagsOfIncSp) {
    sim::Machine machine;
    RunClean(machine, [] {
        for (uint16_t flags : {uint16_t{0x0000}, uint16_t{0x08D4}}) {
            RegisterSet regs = DosRequest(0x0201);
            regs.flags = flags;
            gSeen.push_back(Call(Service::kAbsoluteDiskRead, regs));
        }
    });
    ASSERT_EQ(gSeen.size(), 2u);
    for (const RegisterSet& regs : gSeen) {
        EXPECT_EQ(regs.ax, 0x8002);  // no sectors to read
        // CF from the read; SF set and the rest clear, as INC SP to FF7Ch leaves them.
        EXPECT_EQ(regs.flags & kStatusFlags, 0x0081);
        EXPECT_EQ(regs.flags & 0x0200, 0x0200);  // STI
    }
}

TEST(InterruptStub, OtherInterruptsReturnTheFlagsOfTheService) {
    sim::Machine machine;
    RunClean(machine, [] {
        RegisterSet regs = DosRequest(0x0000);
        regs.flags = 0x08D5;
        regs.bx = 0x1234;
        gSeen.push_back(Call(0x60, regs));  // nobody's vector: the BIOS's IRET
        RegisterSet version = DosRequest(Service::kGetVersion);
        version.flags = 0x08D5;
        gSeen.push_back(Call(Service::kDos, version));
    });
    EXPECT_EQ(gSeen[0].bx, 0x1234);
    EXPECT_EQ(gSeen[0].flags, 0x08D7);  // bit 1 always reads 1
    EXPECT_EQ(gSeen[1].ax, 0x1606);     // 6.22
    EXPECT_EQ(gSeen[1].flags, 0x08D7);
}
