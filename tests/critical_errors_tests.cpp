/*
 * Provokes critical errors inside simulated DOS calls and checks what the caller gets back and
 * what DOS prints. Each test sets up a machine and passes RunClean a body that runs as the
 * program. The body stores registers in gSeen and, in the first test, error codes in gWords. The
 * checks come after the run, so an entry that is absent also tells how far the body got.
 */
#include <gtest/gtest.h>

#include "pc_bodies.h"

using namespace testing_support;

// A critical error enters the program's trap, DOS's own handler (which asks)
// or any other handler (which fails the call).
TEST(CriticalErrors, TheTrapReturnsIntoTheProgramWithEveryRegisterAsItWentIn) {
    // The calls below name drive A:, which is not ready on this machine.
    sim::Machine machine = SmallMachine();
    ProgramRun outcome = RunClean(machine, [] {
        SetCriticalVector(PcCriticalErrorTrap());
        // The registers get distinct values, so one that is swapped or overwritten shows up in the
        // comparison.
        const RegisterSet regs{0x3600, 0x1111, 0x2222, 0x0001, 0x3333,
                               0x4444, 0x5555, 0x08D4, 0x0B3E, 0x0000};
        gSeen.push_back(regs);
        gSeen.push_back(Call(Service::kDos, regs));
        gWords.push_back(uint16_t{TrappedErrorCode});
        // Cleared so that the second 15h can only come from the label search.
        TrappedErrorCode = 0;
        gSeen.push_back(FindLabel("A:*.*"));
        gWords.push_back(uint16_t{TrappedErrorCode});
    });
    EXPECT_EQ(outcome.dosMessages, "");
    const RegisterSet& in = gSeen[0];
    const RegisterSet& out = gSeen[1];
    EXPECT_EQ(out.ax, in.ax);
    EXPECT_EQ(out.bx, in.bx);
    EXPECT_EQ(out.cx, in.cx);
    EXPECT_EQ(out.dx, in.dx);
    EXPECT_EQ(out.bp, in.bp);
    EXPECT_EQ(out.si, in.si);
    EXPECT_EQ(out.di, in.di);
    // Bit 1 of the x86 flags register reads as 1. Carry stays clear, so the error is visible in
    // TrappedErrorCode and not in the flags.
    EXPECT_EQ(out.flags, in.flags | 0x0002);
    EXPECT_EQ(gWords, (std::vector<uint16_t>{0x15, 0x15}));  // 13h + "not ready"
}

// Here the error comes back as a result: AX holds 13h + 2 = 15h and carry is set.
TEST(CriticalErrors, ThroughTheGatewayNoPromptIsShownAndTheVectorComesBack) {
    sim::Machine machine = SmallMachine();
    ProgramRun outcome = RunClean(machine, [] {
        RegisterSet regs = DosRequest(Service::kGetDiskFreeSpace);
        regs.dx = 1;
        // The same registers serve as input and output, so what is stored next is the answer.
        InvokeInterrupt(Service::kDos, regs, regs);
        gSeen.push_back(regs);
        gSeen.push_back(Call(Service::kDos, DosRequest(Service::kGetCriticalVector)));
    });
    EXPECT_EQ(outcome.dosMessages, "");
    EXPECT_EQ(gSeen[0].ax, 0x15);
    EXPECT_EQ(gSeen[0].flags & kCarryFlag, kCarryFlag);
    EXPECT_EQ(gSeen[1].es, 0x0A1C);  // DOS's own handler again
    EXPECT_EQ(gSeen[1].bx, 0x0142);
}

// Answers count in either case, and the end of the input counts as Fail. With "x\nR" the first
// prompt skips x and the line end and takes R; the retry fails, and the second prompt finds no
// more input, which makes two prompts.
TEST(CriticalErrors, DosOwnHandlerAsksAndActsOnTheAnswer) {
    struct Case {
        const char* answers;
        int prompts;
        bool ended;  // Abort ends the program inside the call
    };
    const Case cases[] = {
        {"f", 1, false}, {"", 1, false}, {"x\nR", 2, false}, {"rrF", 3, false}, {"a", 1, true},
    };
    for (const Case& c : cases) {
        sim::Machine machine = SmallMachine();
        machine.drives[0] = NotReady(2);
        BodyOptions options;
        options.answers = c.answers;
        ProgramRun outcome = RunClean(
            machine,
            [] {
                // Stored only once the call has returned, so Abort leaves gSeen empty.
                gSeen.push_back(FreeSpace(1));
                gSeen.push_back(FreeSpace(3));
            },
            options);
        std::string expected;
        for (int i = 0; i < c.prompts; ++i)
            expected += "Not ready reading drive A\nAbort, Retry, Fail?\n";
        EXPECT_EQ(outcome.dosMessages, expected) << c.answers;
        EXPECT_EQ(outcome.result.exitCode, 0);
        if (c.ended) {
            EXPECT_TRUE(gSeen.empty());
        } else {
            ASSERT_EQ(gSeen.size(), 2u) << c.answers;
            EXPECT_EQ(gSeen[0].ax, 0xFFFF);  // Fail: the call fails as for no drive
            // C: still answers after the failed call.
            EXPECT_EQ(gSeen[1].ax, 4);
        }
    }
}

// Only the first call prompts: once the vector points to an address that is neither the trap nor
// DOS's handler, the second fails without a message. The failure shows as carry for the label
// search and as AX = FFFFh for the free space.
TEST(CriticalErrors, PromptNamesTheErrorAndAnyOtherHandlerFailsTheCall) {
    sim::Machine machine = SmallMachine();
    machine.drives[1] = NotReady(0);
    ProgramRun outcome = RunClean(machine, [] {
        gSeen.push_back(FindLabel("B:*.*"));
        SetCriticalVector(FarAddress{0x1234, 0x0010});
        gSeen.push_back(FreeSpace(1));
    });
    EXPECT_EQ(outcome.dosMessages, "Write protect error reading drive B\nAbort, Retry, Fail?\n");
    EXPECT_EQ(gSeen[0].flags & kCarryFlag, kCarryFlag);
    EXPECT_EQ(gSeen[1].ax, 0xFFFF);
}

TEST(CriticalErrors, LiveDriveThatCannotBeReadIsNotReadyAndMarkedFailed) {
    sim::Machine machine;
    machine.drives[4].kind = sim::DriveKind::Live;
    machine.drives[4].path = "/nonexistent/kobal-test";
    RunClean(machine, [] {
        RegisterSet regs = DosRequest(Service::kGetDiskFreeSpace);
        regs.dx = 5;
        InvokeInterrupt(Service::kDos, regs, regs);
        gSeen.push_back(regs);
    });
    EXPECT_EQ(gSeen[0].ax, 0x15);
    // Read from the test's own machine, so the run has to work on that object and not on a copy.
    EXPECT_TRUE(machine.live[4].failed);
}
