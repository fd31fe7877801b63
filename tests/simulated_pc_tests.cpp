// The simulated PC: the interrupt stub, the DOS services over described
// drives, critical errors through each kind of INT 24h handler, the
// compression driver, the video BIOS, code page 437 and the screen dump.
#include <gtest/gtest.h>
#include <stdio.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "dos/dos_services.h"
#include "dos/gateway.h"
#include "platform/sim/machine/cp437.h"
#include "platform/sim/machine/machine.h"
#include "platform/sim/pc/pc_state.h"
#include "platform/sim/pc/screen_dump.h"
#include "platform/sim/pc/simulated_pc.h"
#include "test_support.h"

namespace {

constexpr uint16_t kStatusFlags = 0x08D5;  // OF, SF, ZF, AF, PF, CF

// What a body saw: the bodies are plain functions, so they leave their
// findings here.
std::vector<RegisterSet> gSeen;
// Findings that are single words, such as memory contents and error codes, go here, apart from the
// register sets.
std::vector<uint16_t> gWords;
// Serves as the disk transfer area and as room for single bytes. RunClean does not clear it, so a
// test must write what it means to check.
uint8_t gArea[64];

using testing_support::BodyOptions;
using testing_support::ProgramRun;
using testing_support::Screen;

// A body on the machine, after clearing what the bodies before it saw.
ProgramRun RunClean(sim::Machine& machine, void (*body)(), const BodyOptions& options = {}) {
    // Clearing happens before the run and not after it, so the findings outlive the body and the
    // test can check them. The machine is passed by reference, which lets a test also look at what
    // the run changed in it.
    gSeen.clear();
    gWords.clear();
    return testing_support::RunBody(machine, body, options);
}

// The parameters stand in the order in which the free-space service returns them in AX, BX, CX and
// DX. Figures(4, 40000, 512, 50000) has 4 * 40000 * 512 = 81,920,000 bytes free of 102,400,000.
sim::Drive Figures(uint16_t spc, uint16_t free, uint16_t bps, uint16_t total) {
    sim::Drive drive;
    drive.kind = sim::DriveKind::Figures;
    drive.sectorsPerCluster = spc;
    drive.freeClusters = free;
    drive.bytesPerSector = bps;
    drive.totalClusters = total;
    return drive;
}

// The code is the one DOS hands to a critical error handler: 2 is "not ready" and 0 "write
// protect". The extended error code is 13h more, so 2 becomes 15h.
sim::Drive NotReady(uint8_t code) {
    sim::Drive drive;
    drive.kind = sim::DriveKind::CriticalError;
    drive.criticalError = code;
    return drive;
}

// A: not ready, C: and D: with figures, C: labelled.
sim::Machine SmallMachine() {
    sim::Machine machine;
    machine.drives[0] = NotReady(2);
    machine.drives[2] = Figures(4, 40000, 512, 50000);
    machine.drives[2].hasLabel = true;
    // The date word 1C67h is 7 March 1994: year 14 from 1980, month 3, day 7. The attribute 28h is
    // the volume label bit 08h with the archive bit 20h.
    machine.drives[2].label = sim::Label{{'D', 'O', 'S', '6', '2', '2'}, 0x1C67, 0x28};
    machine.drives[3] = Figures(16, 2560, 512, 25600);
    return machine;
}

// The registers are taken by value, so the caller's set stays as it was and can be changed in one
// field and sent again. This goes to the interrupt directly, while InvokeInterrupt, used in two
// tests below, is the program's own way in and deals with critical errors itself.
RegisterSet Call(uint8_t number, RegisterSet regs) {
    CallInterruptDirect(number, regs);
    return regs;
}

// The handler's address travels in DS:DX, as the DOS service takes it.
void SetCriticalVector(FarAddress handler) {
    RegisterSet regs = DosRequest(Service::kSetCriticalVector);
    regs.ds = handler.segment;
    regs.dx = handler.offset;
    Call(Service::kDos, regs);
}

// Drive 0 is the current drive, 1 is A:, 2 is B: and so on.
RegisterSet FreeSpace(uint8_t drive) {
    RegisterSet regs = DosRequest(Service::kGetDiskFreeSpace);
    regs.dx = drive;
    return Call(Service::kDos, regs);
}

// Find first for the volume label with `pattern`, into gArea.
RegisterSet FindLabel(const char* pattern) {
    // The transfer area has to be set before the search, because find first writes its entry
    // there. 43 bytes are the 30 before the name field and the 13 of the name.
    RegisterSet area = DosRequest(Service::kSetTransferArea);
    area.dx = PcNearOffset(gArea, 43);
    Call(Service::kDos, area);
    // The pattern is copied into a static buffer so that an object with a lasting place in the
    // data segment stands behind the offset given to DOS. It holds 15 characters and the closing
    // zero.
    static char copy[16];
    snprintf(copy, sizeof copy, "%s", pattern);
    RegisterSet find = DosRequest(Service::kFindFirst);
    find.cx = 0x28;
    find.dx = PcNearOffset(copy, sizeof copy);
    return Call(Service::kDos, find);
}

}  // namespace

TEST(InterruptStub, AbsoluteDiskReadLeavesTheStatusFlagsOfIncSp) {
    sim::Machine machine;
    RunClean(machine, [] {
        // One run goes in with all six status flags clear, the other with all but carry set. Equal
        // results show that nothing of the caller's flags comes through.
        for (uint16_t flags : {uint16_t{0x0000}, uint16_t{0x08D4}}) {
            RegisterSet regs = DosRequest(0x0201);
            regs.flags = flags;
            gSeen.push_back(Call(Service::kAbsoluteDiskRead, regs));
        }
    });
    ASSERT_EQ(gSeen.size(), 2u);
    // The absolute read leaves a word of flags on the stack, which INC SP drops. INC does not
    // touch carry, so the read's own survives. For FF7Ch the sign bit is 1, and the low byte 7Ch
    // has five one bits, so parity is clear: 80h + 01h = 81h.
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
        // All six status flags go in set, so a stub that changed any of them on the way back would
        // show. Get version leaves them alone too, carry included.
        regs.flags = 0x08D5;
        regs.bx = 0x1234;
        gSeen.push_back(Call(0x60, regs));  // nobody's vector: the BIOS's IRET
        RegisterSet version = DosRequest(Service::kGetVersion);
        version.flags = 0x08D5;
        gSeen.push_back(Call(Service::kDos, version));
    });
    EXPECT_EQ(gSeen[0].bx, 0x1234);
    EXPECT_EQ(gSeen[0].flags, 0x08D7);  // bit 1 always reads 1
    // The major number is in the low byte and the minor in the high byte, 16h = 22.
    EXPECT_EQ(gSeen[1].ax, 0x1606);     // 6.22
    EXPECT_EQ(gSeen[1].flags, 0x08D7);
}

TEST(SimulatedDos, DriveServicesAnswerFromTheMachine) {
    sim::Machine machine = SmallMachine();
    // Four logical drives are A: to D:, the count that select disk returns.
    machine.logicalDrives = 4;
    machine.dosMajor = 3;
    machine.dosMinor = 31;
    RunClean(machine, [] {
        gSeen.push_back(Call(Service::kDos, DosRequest(Service::kGetVersion)));
        gSeen.push_back(FreeSpace(3));  // C:
        gSeen.push_back(FreeSpace(0));  // the current drive, C:
        gSeen.push_back(FreeSpace(5));  // E: is no drive
        gSeen.push_back(FreeSpace(27));
        // The set is kept in a variable because it is sent twice with different drives. Here
        // drives count from 0, so 3 is D:, while FreeSpace(3) above meant C:.
        RegisterSet select = DosRequest(Service::kSelectDisk);
        select.dx = 3;  // D:
        gSeen.push_back(Call(Service::kDos, select));
        gSeen.push_back(Call(Service::kDos, DosRequest(Service::kGetCurrentDisk)));
        select.dx = 7;  // H: is no drive: D: stays current
        gSeen.push_back(Call(Service::kDos, select));
        gSeen.push_back(Call(Service::kDos, DosRequest(Service::kGetCurrentDisk)));
        gSeen.push_back(Call(Service::kDos, DosRequest(0x7700)));  // no such function
    });
    // The checks go by the order of the requests in the body, so the two have to be changed
    // together.
    EXPECT_EQ(gSeen[0].ax, Service::kVersion331);
    for (size_t i : {1u, 2u}) {
        EXPECT_EQ(gSeen[i].ax, 4);
        EXPECT_EQ(gSeen[i].bx, 40000);
        EXPECT_EQ(gSeen[i].cx, 512);
        EXPECT_EQ(gSeen[i].dx, 50000);
    }
    // FFFFh in AX is how the free-space service says that there is no such drive. It does so for
    // E: and for 27, one past Z:.
    EXPECT_EQ(gSeen[3].ax, 0xFFFF);
    EXPECT_EQ(gSeen[4].ax, 0xFFFF);
    EXPECT_EQ(gSeen[5].ax & 0xFF, 4);  // logical drives
    EXPECT_EQ(gSeen[6].ax & 0xFF, 3);
    EXPECT_EQ(gSeen[7].ax & 0xFF, 4);
    EXPECT_EQ(gSeen[8].ax & 0xFF, 3);
    // For a function it does not know, the simulated DOS is expected to leave AX as it came.
    EXPECT_EQ(gSeen[9].ax, 0x7700);
}

TEST(SimulatedDos, FindFirstPutsTheLabelEntryIntoTheTransferArea) {
    sim::Machine machine = SmallMachine();
    RunClean(machine, [] {
        // A byte behind the six letters of the label is spoiled first. Were the name field not
        // filled up with zeros, it would still be EEh in the 13-byte comparison.
        gArea[30 + 8] = 0xEE;  // the rest of the name field is written as zero
        gSeen.push_back(FindLabel("c:*.*"));
        gSeen.push_back(FindLabel("*.*"));  // the current drive
        gSeen.push_back(FindLabel("D:*.*"));
        gSeen.push_back(FindLabel("Q:*.*"));
    });
    EXPECT_EQ(gSeen[0].flags & kCarryFlag, 0);
    // The entry found on C: is checked only after the searches on D: and Q: have failed, so a
    // failing search must not write to the transfer area.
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
    // Static because the body, a lambda turned into a plain function pointer, cannot capture it.
    static uint16_t offsets[4];
    RunClean(machine, [] {
        static uint8_t first[10];
        static uint8_t second[10];
        offsets[0] = PcNearOffset(first, sizeof first);
        offsets[1] = PcNearOffset(second, sizeof second);
        offsets[2] = PcNearOffset(first, sizeof first);
        // Four bytes into the first array must answer with the array's own offset plus 4, without
        // being given a place of its own.
        offsets[3] = PcNearOffset(first + 4, 2);
        PcPokeByte(PcDataSegment(), static_cast<uint16_t>(offsets[1] + 9), 0x5A);
        // Reading once before first[0] changes makes the second read meaningful: memory has to
        // follow the object itself and not a copy taken at the first read.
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
        // Part of the verdict, since the first range crosses from one array into the next only if
        // they lie side by side.
        const bool together = PcNearOffset(second, sizeof second) == start + sizeof first;
        struct Range {
            uint16_t segment, offset, count;
        };
        // In order: 20 bytes from first[3], over the end of second; 12 bytes from FFFAh, of which
        // the last 6 wrap to offset 0; 16 bytes starting 8 below the data segment, so that half of
        // them fall inside it.
        const Range ranges[] = {
            {PcDataSegment(), static_cast<uint16_t>(start + 3), 20},
            {0x1000, 0xFFFA, 12},
            {static_cast<uint16_t>(PcDataSegment() - 1), 0x0008, 16},
        };
        same = together;
        uint8_t seed = 1;
        for (const Range& r : ranges) {
            uint8_t bytes[32];
            // Each byte gets a new value, 1 to 48 over the three ranges, so a byte left from an
            // earlier range or put in the wrong place is noticed.
            for (uint16_t at = 0; at < r.count; ++at) bytes[at] = seed++;
            sim::WriteMemory(r.segment, r.offset, bytes, r.count);
            for (uint16_t at = 0; at < r.count; ++at)
                same = same &&
                       PcPeekByte(r.segment, static_cast<uint16_t>(r.offset + at)) == bytes[at];
            // Changing the bytes singly between the block write and the block read makes each
            // direction prove itself: the read must return the inverted values, which the block
            // write never stored.
            for (uint16_t at = 0; at < r.count; ++at)
                PcPokeByte(r.segment, static_cast<uint16_t>(r.offset + at), bytes[at] ^= 0xFF);
            uint8_t back[32] = {};
            sim::ReadMemory(r.segment, r.offset, back, r.count);
            same = same && std::equal(bytes, bytes + r.count, back);
        }
        // The first range put 1 to 5 into first[3] to first[7] and 6 to 11 into second, all
        // inverted afterwards.
        same = same && first[3] == (1 ^ 0xFF) && second[5] == (11 ^ 0xFF);
    });
    EXPECT_TRUE(same);
}

// A critical error enters the program's trap, DOS's own handler (which asks)
// or any other handler (which fails the call).
TEST(CriticalErrors, TheTrapReturnsIntoTheProgramWithEveryRegisterAsItWentIn) {
    sim::Machine machine = SmallMachine();
    ProgramRun outcome = RunClean(machine, [] {
        SetCriticalVector(PcCriticalErrorTrap());
        // The request is free space for drive 1, A:, which is not ready. The other registers hold
        // values that all differ, so a register restored from the wrong place would be seen.
        const RegisterSet regs{0x3600, 0x1111, 0x2222, 0x0001, 0x3333,
                               0x4444, 0x5555, 0x08D4, 0x0B3E, 0x0000};
        gSeen.push_back(regs);
        gSeen.push_back(Call(Service::kDos, regs));
        // The trap leaves the error here and nothing in AX, which comes back as the request it
        // was. A caller has to look at this variable to learn that the call failed.
        gWords.push_back(uint16_t{TrappedErrorCode});
        // Reset so that the second 15h can only come from the search below.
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
    // Even the flags return as they went in, with bit 1, which reads as 1, added. Carry stays
    // clear although the call failed.
    EXPECT_EQ(out.flags, in.flags | 0x0002);
    EXPECT_EQ(gWords, (std::vector<uint16_t>{0x15, 0x15}));  // 13h + "not ready"
}

TEST(CriticalErrors, ThroughTheGatewayNoPromptIsShownAndTheVectorComesBack) {
    sim::Machine machine = SmallMachine();
    ProgramRun outcome = RunClean(machine, [] {
        RegisterSet regs = DosRequest(Service::kGetDiskFreeSpace);
        regs.dx = 1;
        // The same set is request and answer. Unlike a direct call with the trap set, a failure
        // comes back here as the error code in AX with carry set.
        InvokeInterrupt(Service::kDos, regs, regs);
        gSeen.push_back(regs);
        gSeen.push_back(Call(Service::kDos, DosRequest(Service::kGetCriticalVector)));
    });
    EXPECT_EQ(outcome.dosMessages, "");
    EXPECT_EQ(gSeen[0].ax, 0x15);
    EXPECT_EQ(gSeen[0].flags & kCarryFlag, kCarryFlag);
    // The vector is asked for after the call, so this shows that whatever handler stood there
    // during it has been taken out again.
    EXPECT_EQ(gSeen[1].es, 0x0A1C);  // DOS's own handler again
    EXPECT_EQ(gSeen[1].bx, 0x0142);
}

TEST(CriticalErrors, DosOwnHandlerAsksAndActsOnTheAnswer) {
    struct Case {
        const char* answers;
        int prompts;
        bool ended;  // Abort ends the program inside the call
    };
    // Characters that are no answer are passed over without a new prompt, and when the answers run
    // out the call fails. So "x\nR" asks once, takes R as Retry, asks again and fails: two
    // prompts. "rrF" asks three times, and capitals count as small letters do.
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
                gSeen.push_back(FreeSpace(1));
                // C: is asked as well, to show that the program goes on normally after a failed
                // call.
                gSeen.push_back(FreeSpace(3));
            },
            options);
        std::string expected;
        // The whole prompt is repeated for each retry, so the text also counts how often the drive
        // was tried.
        for (int i = 0; i < c.prompts; ++i)
            expected += "Not ready reading drive A\nAbort, Retry, Fail?\n";
        EXPECT_EQ(outcome.dosMessages, expected) << c.answers;
        EXPECT_EQ(outcome.result.exitCode, 0);
        // After Abort neither request has left an answer: the first never returns and the second
        // is not reached. The exit code is still 0.
        if (c.ended) {
            EXPECT_TRUE(gSeen.empty());
        } else {
            ASSERT_EQ(gSeen.size(), 2u) << c.answers;
            EXPECT_EQ(gSeen[0].ax, 0xFFFF);  // Fail: the call fails as for no drive
            EXPECT_EQ(gSeen[1].ax, 4);
        }
    }
}

TEST(CriticalErrors, PromptNamesTheErrorAndAnyOtherHandlerFailsTheCall) {
    sim::Machine machine = SmallMachine();
    machine.drives[1] = NotReady(0);
    ProgramRun outcome = RunClean(machine, [] {
        // DOS's own handler is still in place and no answers are given, so it prompts once and
        // then fails the call.
        gSeen.push_back(FindLabel("B:*.*"));
        // An address that is neither the trap nor DOS's handler. A: is not ready either, yet the
        // messages hold only the prompt for B:, so this handler fails the call without asking.
        SetCriticalVector(FarAddress{0x1234, 0x0010});
        gSeen.push_back(FreeSpace(1));
    });
    EXPECT_EQ(outcome.dosMessages, "Write protect error reading drive B\nAbort, Retry, Fail?\n");
    EXPECT_EQ(gSeen[0].flags & kCarryFlag, kCarryFlag);
    EXPECT_EQ(gSeen[1].ax, 0xFFFF);
}

TEST(CriticalErrors, LiveDriveThatCannotBeReadIsNotReadyAndMarkedFailed) {
    sim::Machine machine;
    // Index 4 is E:, which the request below names as 5. A live drive takes its figures from a
    // path on the host, and this one does not exist.
    machine.drives[4].kind = sim::DriveKind::Live;
    machine.drives[4].path = "/nonexistent/kobal-test";
    RunClean(machine, [] {
        RegisterSet regs = DosRequest(Service::kGetDiskFreeSpace);
        regs.dx = 5;
        InvokeInterrupt(Service::kDos, regs, regs);
        gSeen.push_back(regs);
    });
    EXPECT_EQ(gSeen[0].ax, 0x15);
    // The mark is set in the test's own machine, which it can read because the run works on a
    // reference.
    EXPECT_TRUE(machine.live[4].failed);
}

TEST(CompressionDriver, ProbeAnswerAndMarkerChangeForStackedDrives) {
    static uint8_t buffer[1024];
    static uint8_t markers[3];
    for (bool loaded : {true, false}) {
        sim::Machine machine = SmallMachine();
        machine.stackerLoaded = loaded;
        machine.stackerVersion = 400;
        machine.drives[3].stacked = true;
        // A known filling shows whether the probe wrote to the buffer. It is renewed for each run
        // because the buffer is static.
        std::fill(std::begin(buffer), std::end(buffer), 0x99);
        RunClean(machine, [] {
            // One sector is asked for, and the buffer's offset is given in both BX and BP.
            RegisterSet probe = DosRequest(Service::kStackerProbe);
            probe.cx = 1;
            probe.bx = PcNearOffset(buffer, sizeof buffer);
            probe.bp = probe.bx;
            gSeen.push_back(Call(Service::kAbsoluteDiskRead, probe));
            // Bytes 4 to 7 of the answer are a far pointer, offset first, each word low byte
            // first. Without the driver they still hold 99h, so the steps below then work on
            // 9999h:9999h, and the test does not look at what they give.
            const uint16_t offset = static_cast<uint16_t>(buffer[4] | buffer[5] << 8);
            const uint16_t segment = static_cast<uint16_t>(buffer[6] | buffer[7] << 8);
            for (uint8_t drive :
                 {uint8_t{3}, uint8_t{4}, uint8_t{9}}) {  // C:, D: (stacked), I: (no drive)
                // The marker is set to FFh before each request, so a change can only come from
                // that one request.
                PcPokeByte(segment, static_cast<uint16_t>(offset + 0x3E), 0xFF);
                RegisterSet ioctl = DosRequest(Service::kIoctlIsRemovable);
                ioctl.bx = drive;
                Call(Service::kDos, ioctl);
                // The drive numbers 3, 4 and 9 are turned into the places 0, 1 and 2 of the array.
                markers[drive == 3   ? 0
                        : drive == 4 ? 1
                                     : 2] =
                    PcPeekByte(segment, static_cast<uint16_t>(offset + 0x3E));
            }
            // The pointer leads to the driver's own data: a signature word and then the version,
            // 400 for 4.00.
            gWords.push_back(PcPeekWord(segment, offset));
            gWords.push_back(PcPeekWord(segment, static_cast<uint16_t>(offset + 2)));
        });
        if (loaded) {
            EXPECT_EQ(gSeen[0].flags & kCarryFlag, 0);
            EXPECT_EQ(buffer[0] | buffer[1] << 8, 0xCDCD);
            EXPECT_EQ(buffer[2] | buffer[3] << 8, 1);
            EXPECT_EQ(gWords, (std::vector<uint16_t>{0xA55A, 400}));
            EXPECT_EQ(markers[0], 0xFF);
            // Only the change from FFh is asked for, not a certain value.
            EXPECT_NE(markers[1], 0xFF);
            EXPECT_EQ(markers[2], 0xFF);
        } else {
            // The same error as a direct absolute read gives without any driver, with the buffer
            // untouched.
            EXPECT_EQ(gSeen[0].ax, 0x8002);
            EXPECT_EQ(gSeen[0].flags & kCarryFlag, kCarryFlag);
            EXPECT_EQ(buffer[0], 0x99);  // left as it was
        }
    }
}

// A PC with one floppy drive: `phantom` (0 = A, 1 = B) is the letter not in
// use, the other floppy letter is an empty drive.
sim::Machine OneFloppy(int phantom, uint8_t major, uint8_t minor) {
    sim::Machine machine = SmallMachine();
    machine.dosMajor = major;
    machine.dosMinor = minor;
    // 1 - phantom is the other of the two floppy letters: 0 gives B: and 1 gives A:.
    machine.drives[1 - phantom] = NotReady(2);
    // The entry starts afresh, since SmallMachine had already described A: as not ready.
    machine.drives[phantom] = sim::Drive{};
    machine.drives[phantom].kind = sim::DriveKind::Phantom;
    return machine;
}

// Drives count from 1 = A:, and 0 is the current drive.
RegisterSet DriveMap(uint8_t drive) {
    RegisterSet regs = DosRequest(Service::kIoctlGetDriveMap);
    regs.bx = drive;
    return Call(Service::kDos, regs);
}

TEST(OneFloppyPc, DriveMapNamesTheLetterInUseFromDos320On) {
    struct Row {
        uint8_t major, minor;
        bool known;
    };
    // 3.20 is the first version that knows the request, so 3.20 and 3.10 stand on either side of
    // the boundary.
    for (const Row row : {Row{6, 22, true}, Row{3, 20, true}, Row{3, 10, false}}) {
        for (int phantom : {0, 1}) {
            SCOPED_TRACE(testing::Message() << int{row.major} << "." << int{row.minor}
                                            << ", phantom " << char('A' + phantom));
            sim::Machine machine = OneFloppy(phantom, row.major, row.minor);
            const ProgramRun run = RunClean(machine, [] {
                for (int drive : {1, 2, 3, 0, 9})
                    gSeen.push_back(DriveMap(static_cast<uint8_t>(drive)));
            });
            EXPECT_EQ(run.result.exitCode, 0);
            // Asking which letter is in use does not itself stop the run, even when the phantom
            // letter is the one named.
            EXPECT_EQ(run.result.stopReason, "");
            ASSERT_EQ(gSeen.size(), 5u);
            if (!row.known) {
                // Before 3.20 each of the five requests fails alike, drive 9 included: the
                // function is refused before the drive is looked at.
                for (const RegisterSet& answer : gSeen) {
                    EXPECT_EQ(answer.ax, Service::kErrorInvalidFunction);
                    EXPECT_EQ(answer.flags & kCarryFlag, kCarryFlag);
                }
                continue;
            }
            // With phantom 0, A:, the letter in use is 2, B:; with phantom 1 it is 1, A:. Both
            // floppy letters must give the same answer, as they share one drive.
            const uint16_t inUse = static_cast<uint16_t>(2 - phantom);  // 1 = A
            EXPECT_EQ(gSeen[0].ax, inUse);
            EXPECT_EQ(gSeen[1].ax, inUse);
            EXPECT_EQ(gSeen[2].ax, 0);  // C: has one letter
            EXPECT_EQ(gSeen[3].ax, 0);  // the current drive, C:
            for (size_t i = 0; i < 4; ++i) EXPECT_EQ(gSeen[i].flags & kCarryFlag, 0) << i;
            EXPECT_EQ(gSeen[4].ax, Service::kErrorInvalidDrive);
            EXPECT_EQ(gSeen[4].flags & kCarryFlag, kCarryFlag);
        }
    }
}

// Every other request that names the phantom letter is where DOS would
// stop for a disk swap: the run ends there. The same requests on the letter
// in use are answered.
int gLetter;  // 0 = A
// The body handed to RunClean cannot capture the loop's variables, so the request and its letter
// reach it through these two globals, which must be set before the run.
void (*gRequest)();
// Each lambda captures nothing and so converts to a plain function pointer. Select disk and the
// absolute read take the letter counted from 0, while the free-space and removable requests count
// from 1 and add one.
const std::pair<const char*, void (*)()> kLetterRequests[] = {
    {"free space", [] { FreeSpace(static_cast<uint8_t>(gLetter + 1)); }},
    {"find first", [] { FindLabel(gLetter == 0 ? "A:*.*" : "B:*.*"); }},
    {"removable",
     [] {
         RegisterSet regs = DosRequest(Service::kIoctlIsRemovable);
         regs.bx = static_cast<uint16_t>(gLetter + 1);
         Call(Service::kDos, regs);
     }},
    {"select disk",
     [] {
         RegisterSet regs = DosRequest(Service::kSelectDisk);
         regs.dx = static_cast<uint16_t>(gLetter);
         Call(Service::kDos, regs);
     }},
    {"absolute disk read",
     [] {
         static uint8_t sector[512];
         RegisterSet regs = DosRequest(static_cast<uint16_t>(gLetter));
         regs.cx = 1;
         regs.bx = PcNearOffset(sector, sizeof sector);
         Call(Service::kAbsoluteDiskRead, regs);
     }},
};

TEST(OneFloppyPc, AnyOtherRequestOnThePhantomLetterEndsTheRun) {
    for (int phantom : {0, 1}) {
        for (const auto& [name, request] : kLetterRequests) {
            // The letter in use is tried as well, to show that the stop comes from the phantom
            // letter and not from the request.
            for (int letter : {phantom, 1 - phantom}) {
                SCOPED_TRACE(testing::Message() << name << " on " << char('A' + letter)
                                                << ", phantom " << char('A' + phantom));
                sim::Machine machine = OneFloppy(phantom, 6, 22);
                gLetter = letter;
                gRequest = request;
                const ProgramRun run = RunClean(machine, [] {
                    gRequest();
                    // Reached only if the request returns, so an empty gWords proves that the run
                    // ended inside it.
                    gWords.push_back(1);  // the program went on
                });
                if (letter == phantom) {
                    EXPECT_EQ(run.result.exitCode, 3);
                    EXPECT_EQ(run.result.stopReason,
                              std::string("DOS would stop for a disk swap on drive ") +
                                  char('A' + phantom) + ":");
                    EXPECT_TRUE(gWords.empty());
                } else {
                    // The letter in use is an empty drive, so the request itself may well fail.
                    // What counts is that the program went on and ended normally.
                    EXPECT_EQ(run.result.exitCode, 0);
                    EXPECT_EQ(run.result.stopReason, "");
                    EXPECT_EQ(gWords.size(), 1u);
                }
            }
        }
    }
}

TEST(SimulatedDos, StandardOutputRedirectedOrOnTheScreen) {
    sim::Machine machine;
    for (sim::OutputKind kind : {sim::OutputKind::Redirected, sim::OutputKind::Screen}) {
        BodyOptions options;
        // A screen is given only for the second kind; otherwise the options stay at their
        // defaults, with output redirected.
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
                // The exit code goes in the low byte of the end request.
                RegisterSet end = DosRequest(Service::kEndProgram | 3);
                Call(Service::kDos, end);
                gSeen.clear();  // never reached
            },
            options);
        // Both entries are still there, so the end request did not return to the line that clears
        // them.
        ASSERT_EQ(gSeen.size(), 2u);
        EXPECT_EQ(gSeen[1].ax, 4);
        EXPECT_EQ(outcome.result.exitCode, 3);
        if (kind == sim::OutputKind::Redirected) {
            // Bit 7 set in the answer means a character device. That is how a program can tell the
            // screen, 80D3h, from a file, 0002h.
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

namespace {

// Turns each call into a line of text in one list, so a test can compare the order of different
// kinds of events as well as their values. Rows and columns count from 0 here, while the cursor in
// a RunResult counts from 1.
struct RecordingObserver : sim::ScreenObserver {
    std::vector<std::string> events;
    void CellsChanged(int row, int column, int count) override {
        events.push_back("cells " + std::to_string(row) + "," + std::to_string(column) + "+" +
                         std::to_string(count));
    }
    void ScrolledUp(int top, int bottom, int lines, uint8_t attribute) override {
        events.push_back("scroll " + std::to_string(top) + "-" + std::to_string(bottom) + " by " +
                         std::to_string(lines) + " in " + std::to_string(attribute));
    }
    void CursorChanged(int row, int column, bool visible) override {
        events.push_back("cursor " + std::to_string(row) + "," + std::to_string(column) +
                         (visible ? " shown" : " hidden"));
    }
    void Bell() override { events.push_back("bell"); }
};

}  // namespace

// A run that DOS stops inside a request leaves the cursor where the
// console stands, as the program's own end does, so that what a terminal
// writes next comes below the report instead of over it.
TEST(OneFloppyPc, StoppedRunLeavesTheCursorBelowTheReport) {
    // The whole program runs here, not a body. B: is the phantom letter and DOS 3.10 refuses the
    // drive-map request, so the program cannot learn from it that B: is not in use, and the run
    // stops with exit code 3.
    sim::Machine machine = OneFloppy(1, 3, 10);
    RecordingObserver observer;
    testing_support::ProgramRun run;
    sim::RunSetup setup = testing_support::Setup("", {}, run);
    testing_support::ShowOn(setup, Screen{80, 25, 1, 1});
    setup.observer = &observer;
    const sim::RunResult result = sim::RunProgram(machine, setup);
    ASSERT_EQ(result.exitCode, 3);
    EXPECT_GT(result.cursorRow, 5);
    std::string last;
    // Only the last cursor event matters, as it is where a terminal following the events would be
    // left.
    for (const std::string& event : observer.events) {
        if (event.rfind("cursor ", 0) == 0) last = event;
    }
    // The cut at the last space removes "shown" or "hidden", and the 1 taken off row and column
    // turns the result's counting from 1 into the observer's from 0.
    EXPECT_EQ(last.substr(0, last.rfind(' ')), "cursor " + std::to_string(result.cursorRow - 1) +
                                                   "," + std::to_string(result.cursorColumn - 1));
}

TEST(VideoBios, ScreenCellsCursorAndScrollReachTheObserver) {
    sim::Machine machine;
    RecordingObserver observer;
    BodyOptions options = testing_support::ScreenOptions(Screen{4, 3});
    options.observer = &observer;
    ProgramRun outcome = RunClean(
        machine,
        [] {
            // The BIOS keeps the number of columns but the index of the last row, so a screen of 4
            // by 3 reads as 4 and 2.
            gWords.push_back(PcPeekWord(Service::kBiosDataSegment, Service::kBiosColumns));
            gWords.push_back(PcPeekByte(Service::kBiosDataSegment, Service::kBiosLastRow));
            // Each cell is two bytes, and with 4 columns cell 5 is row 1, column 1. The word's low
            // byte 41h is 'A' and its high byte 1Fh the attribute.
            PcPokeWord(Service::kColourTextSegment, 2 * 5, 0x1F41);  // row 1, column 1: 'A'
            RegisterSet regs = DosRequest(Service::kSetCursorShape);
            // Bit 5 of CH hides the cursor, which is why both cursor events below say "hidden".
            regs.cx = 0x2000;
            Call(Service::kVideoBios, regs);
            regs = DosRequest(Service::kSetCursorPosition);
            regs.dx = 0x0203;
            Call(Service::kVideoBios, regs);
            gSeen.push_back(Call(Service::kVideoBios, DosRequest(Service::kGetCursorPosition)));
            // AL is the number of lines to scroll and BH the attribute of the rows brought in,
            // 4Fh, which the observer's text shows as 79.
            regs = DosRequest(Service::kScrollUp | 1);
            regs.bx = 0x4F00;
            regs.dx = 0x0203;  // rows 0-2, all columns
            Call(Service::kVideoBios, regs);
            // Call worked on a copy, so the scroll request and its attribute are still in regs and
            // only the window changes.
            regs.cx = 0x0002;  // a window of columns 2-3: cells of each row
            regs.dx = 0x0103;
            Call(Service::kVideoBios, regs);
            RegisterSet beep = DosRequest(Service::kDirectConsoleOutput);
            beep.dx = 7;
            Call(Service::kDos, beep);
        },
        options);
    EXPECT_EQ(gWords, (std::vector<uint16_t>{4, 2}));
    EXPECT_EQ(gSeen[0].dx, 0x0203);
    EXPECT_EQ(gSeen[0].cx, 0x2000);
    // A scroll over the full width is reported as a scroll. A narrower window cannot be, so it
    // arrives as changed cells, one event for each row. Poking video memory is reported in the
    // same way.
    const std::vector<std::string> expected = {
        "cells 1,1+1",
        "cursor 0,0 hidden",
        "cursor 2,3 hidden",
        "scroll 0-2 by 1 in 79",
        "cells 0,2+2",
        "cells 1,2+2",
        "bell",
    };
    EXPECT_EQ(observer.events, expected);
    const sim::RunResult& screen = outcome.result;
    // With 4 columns, cell 1 is row 0, column 1, straight above the cell that was written.
    EXPECT_EQ(screen.cells[1].byte, 'A');  // moved up a row
    EXPECT_EQ(screen.cells[1].attribute, 0x1F);
    EXPECT_EQ(screen.cells[8].attribute, 0x4F);  // the rows brought in
    // Cell 6 is row 1, column 2, the bottom row of the narrow window, which the second scroll
    // filled.
    EXPECT_EQ(screen.cells[6].attribute, 0x4F);
    EXPECT_EQ(screen.cells[4].attribute, 0x07);  // outside the second window
    EXPECT_EQ(screen.cursorRow, 3);              // no console: the BIOS's cursor
    EXPECT_EQ(screen.cursorColumn, 4);
}

TEST(CodePage437, GlyphsAndBytesMatch) {
    // The first function goes from byte to UTF-8 text, and the second from a Unicode code point
    // back to the byte. Bytes below 20h have glyphs too, except 0, which shows as a space.
    EXPECT_STREQ(sim::Cp437Glyph(0), " ");
    EXPECT_STREQ(sim::Cp437Glyph(1), "\u263A");
    EXPECT_STREQ(sim::Cp437Glyph(31), "\u25BC");
    EXPECT_STREQ(sim::Cp437Glyph('A'), "A");
    EXPECT_STREQ(sim::Cp437Glyph(127), "\u2302");
    EXPECT_STREQ(sim::Cp437Glyph(0xC4), "\u2500");
    EXPECT_STREQ(sim::Cp437Glyph(0xE1), "\u00DF");
    EXPECT_STREQ(sim::Cp437Glyph(0xFF), "\u00A0");
    EXPECT_EQ(sim::Cp437ByteOf(0x2500), 0xC4);
    EXPECT_EQ(sim::Cp437ByteOf(0x20), 0x20);
    EXPECT_EQ(sim::Cp437ByteOf(0x20AC), -1);  // the euro sign
    // Byte 7Fh shows as the house, U+2302, so code point 7Fh, a control character, has no byte.
    EXPECT_EQ(sim::Cp437ByteOf(0x7F), -1);
}

TEST(ScreenDump, JsonForm) {
    sim::RunResult result;
    result.usedScreen = true;
    result.columns = 3;
    result.rows = 2;
    result.cursorRow = 2;
    result.cursorColumn = 4;
    // The six cells fill two rows of three. Byte 0 is written as an escape here, not as the space
    // that its glyph would be, and each attribute is two hex digits with nothing between cells.
    // The cursor's column 4, one past the last, is written as it stands.
    result.cells = {{0, 0x07}, {'"', 0x1F}, {'\\', 0x71}, {1, 0x4F}, {0xC4, 0x8A}, {'a', 0x00}};
    EXPECT_EQ(sim::ScreenDumpJson(result),
              "{\"columns\": 3, \"rows\": 2, \"cursor\": [2, 4],\n"
              " \"text\": [\n"
              "  \"\\u0000\\\"\\\\\",\n"
              "  \"\u263A\u2500a\"],\n"
              " \"attributes\": [\n"
              "  \"071F71\",\n"
              "  \"4F8A00\"]}\n");
}
