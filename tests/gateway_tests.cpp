#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dos/dos_services.h"
#include "dos/gateway.h"
#include "platform/sim/pc/pc_state.h"
#include "test_machines.h"
#include "test_support.h"

namespace {

using testing_support::ProgramRun;

// The shared machine, where A and B raise critical errors (drive not
// ready, general failure) and C answers.
sim::Machine FailingFloppies() {
    sim::Machine machine = testing_support::PlainMachine();
    machine.drives[0] = testing_support::NotReady(2);
    machine.drives[1] = testing_support::NotReady(12);
    return machine;
}

// An interrupt nobody took over: the BIOS's bare IRET hands every register
// back as it was loaded.
constexpr uint8_t kUnusedInterrupt = 0x60;

ProgramRun RunOnMachine(void (*body)()) {
    return testing_support::RunBody(FailingFloppies(), body);
}

FarAddress CriticalVector() {
    RegisterSet regs = DosRequest(Service::kGetCriticalVector);
    CallInterruptDirect(Service::kDos, regs);
    return FarAddress{regs.es, regs.bx};
}

void ExpectVector(FarAddress actual, FarAddress expected) {
    EXPECT_EQ(actual.segment, expected.segment);
    EXPECT_EQ(actual.offset, expected.offset);
}

RegisterSet FreeSpaceRequest(uint16_t drive) {
    RegisterSet regs{};
    regs.ax = Service::kGetDiskFreeSpace;
    regs.dx = drive;
    return regs;
}

RegisterSet Filled(uint16_t word) {
    RegisterSet regs;
    regs.ax = regs.bx = regs.cx = regs.dx = regs.bp = regs.si = regs.di = regs.flags = regs.ds =
        regs.es = word;
    return regs;
}

bool SameRecord(const RegisterSet& a, const RegisterSet& b) {
    return a.ax == b.ax && a.bx == b.bx && a.cx == b.cx && a.dx == b.dx && a.bp == b.bp &&
           a.si == b.si && a.di == b.di && a.flags == b.flags && a.ds == b.ds && a.es == b.es;
}

TEST(Gateway, InterruptStubBytes) {
    const std::vector<uint8_t> shortStub = {0xCD, 0x21, 0xCA, 0x06, 0x00, 0x00};
    const std::vector<uint8_t> diskStub = {0xCD, 0x25, 0xFA, 0x44, 0x44,
                                           0xFB, 0x90, 0xCA, 0x0A, 0x00};
    struct Row {
        uint8_t number;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> writeStub = diskStub;
    writeStub[1] = 0x26;
    std::vector<uint8_t> zeroStub = shortStub;
    zeroStub[1] = 0x00;
    std::vector<uint8_t> lastStub = shortStub;
    lastStub[1] = 0xFF;
    std::vector<uint8_t> videoStub = shortStub;
    videoStub[1] = 0x10;
    const Row rows[] = {{0x21, shortStub}, {0x25, diskStub}, {0x26, writeStub},
                        {0x00, zeroStub},  {0xFF, lastStub}, {0x10, videoStub}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.number);
        const InterruptStub stub = BuildInterruptStub(row.number);
        EXPECT_EQ(std::vector<uint8_t>(stub.bytes, stub.bytes + stub.length), row.bytes);
    }
}

// 121h would be INT 21h select disk A: if its high byte were dropped, and
// the current drive would move to A.
void NumbersOutsideAByte() {
    const FarAddress before = CriticalVector();
    for (uint16_t number : {uint16_t{0x0100}, uint16_t{0x0121}, uint16_t{0xFFFF}}) {
        SCOPED_TRACE(number);
        RegisterSet in{};
        in.ax = Service::kSelectDisk;
        in.dx = 0;
        RegisterSet out = Filled(0xA5A5);
        TrappedErrorCode = 0x77;
        InvokeInterrupt(number, in, out);
        EXPECT_TRUE(SameRecord(out, Filled(0xA5A5)));
        InvokeInterruptExtended(number, in, out);
        EXPECT_TRUE(SameRecord(out, Filled(0xA5A5)));
        EXPECT_EQ(TrappedErrorCode, 0x77) << "no trap was installed";
    }
    ExpectVector(CriticalVector(), before);
    RegisterSet current = DosRequest(Service::kGetCurrentDisk);
    CallInterruptDirect(Service::kDos, current);
    EXPECT_EQ(current.ax & 0xFF, 2) << "C: is still the current drive";
}

TEST(Gateway, NumbersOutsideAByteDoNothing) { RunOnMachine(NumbersOutsideAByte); }

void SegmentRules() {
    const uint16_t data = PcDataSegment();
    struct Row {
        uint16_t ds, es, seenDs, seenEs;
    };
    const Row rows[] = {{0xFFFF, 0xFFFF, data, data},
                        {0x0000, 0x0000, 0x0000, 0x0000},
                        {0x1234, 0xFFFF, 0x1234, data},
                        {0xFFFF, 0xB800, data, 0xB800}};
    for (const Row& row : rows) {
        RegisterSet in{};
        in.ds = row.ds;
        in.es = row.es;
        RegisterSet out{};
        InvokeInterruptExtended(kUnusedInterrupt, in, out);
        EXPECT_EQ(out.ds, row.seenDs);
        EXPECT_EQ(out.es, row.seenEs);
    }

    // The short form loads the data segment whatever ds holds, and leaves
    // ds and es of the out record alone.
    RegisterSet in{};
    in.ax = Service::kSetTransferArea;
    in.dx = 0x1234;
    in.ds = 0x4321;
    in.es = 0x4321;
    RegisterSet out = Filled(0xA5A5);
    InvokeInterrupt(Service::kDos, in, out);
    EXPECT_EQ(sim::ActivePc().transferArea.segment, data);
    EXPECT_EQ(sim::ActivePc().transferArea.offset, 0x1234);
    EXPECT_EQ(out.ds, 0xA5A5);
    EXPECT_EQ(out.es, 0xA5A5);
}

TEST(Gateway, SegmentRegisterRules) { RunOnMachine(SegmentRules); }

// Only CF, PF, AF, ZF, SF, TF, IF, DF and OF are loaded (bit 1 is always
// set in the FLAGS register); every general register passes unchanged.
void FlagsMaskAndRegisters() {
    RegisterSet in{};
    in.ax = 0x1111;
    in.bx = 0x2222;
    in.cx = 0x3333;
    in.dx = 0x4444;
    in.bp = 0x5555;
    in.si = 0x6666;
    in.di = 0x7777;
    in.flags = 0xFFFF;
    RegisterSet out{};
    InvokeInterrupt(kUnusedInterrupt, in, out);
    EXPECT_EQ(out.flags & ~0x0002, 0x0FD5);
    EXPECT_EQ(out.ax, 0x1111);
    EXPECT_EQ(out.bx, 0x2222);
    EXPECT_EQ(out.cx, 0x3333);
    EXPECT_EQ(out.dx, 0x4444);
    EXPECT_EQ(out.bp, 0x5555);
    EXPECT_EQ(out.si, 0x6666);
    EXPECT_EQ(out.di, 0x7777);
    in.flags = 0;
    InvokeInterrupt(kUnusedInterrupt, in, out);
    EXPECT_EQ(out.flags & ~0x0002, 0);
}

TEST(Gateway, FlagsMaskAndRegisters) { RunOnMachine(FlagsMaskAndRegisters); }

// The critical error comes back as an error result, the vector as it was
// before, and DOS's prompt never appears.
void TrappedErrors() {
    const FarAddress before = CriticalVector();

    RegisterSet in = FreeSpaceRequest(1);  // A: not ready
    in.bx = 0x1111;
    in.cx = 0x2222;
    in.bp = 0x5555;
    in.si = 0x6666;
    in.di = 0x7777;
    RegisterSet out{};
    InvokeInterrupt(Service::kDos, in, out);
    EXPECT_EQ(out.ax, 0x15);
    EXPECT_EQ(out.flags & 1, 1);
    EXPECT_EQ(out.dx, 1);
    EXPECT_EQ(out.bp, 0x5555);
    EXPECT_EQ(out.si, 0x6666);
    EXPECT_EQ(out.di, 0x7777);
    // BX and CX are what the version request answers.
    RegisterSet version = DosRequest(Service::kGetVersion);
    CallInterruptDirect(Service::kDos, version);
    EXPECT_EQ(out.bx, version.bx);
    EXPECT_EQ(out.cx, version.cx);
    ExpectVector(CriticalVector(), before);

    // Another failure, in place (in and out one record), extended form.
    RegisterSet same = FreeSpaceRequest(2);  // B: general failure
    same.ds = same.es = 0xFFFF;
    InvokeInterruptExtended(Service::kDos, same, same);
    EXPECT_EQ(same.ax, 0x1F);
    EXPECT_EQ(same.flags & 1, 1);
    EXPECT_EQ(same.ds, PcDataSegment());
    ExpectVector(CriticalVector(), before);

    // Then a good call shows no trace of them.
    RegisterSet good = FreeSpaceRequest(3);
    InvokeInterrupt(Service::kDos, good, good);
    EXPECT_EQ(TrappedErrorCode, 0);
    EXPECT_EQ(good.flags & 1, 0);
    EXPECT_EQ(good.ax, 4);
    EXPECT_EQ(good.bx, 6029);
    EXPECT_EQ(good.cx, 512);
    EXPECT_EQ(good.dx, 51712);
    ExpectVector(CriticalVector(), before);

    // A handler of someone else's is put back exactly.
    RegisterSet set = DosRequest(Service::kSetCriticalVector);
    set.ds = 0x1234;
    set.dx = 0x5678;
    CallInterruptDirect(Service::kDos, set);
    InvokeInterrupt(Service::kDos, FreeSpaceRequest(3), out);
    ExpectVector(CriticalVector(), FarAddress{0x1234, 0x5678});
}

TEST(Gateway, CriticalErrorsAreTrapped) {
    ProgramRun run = RunOnMachine(TrappedErrors);
    EXPECT_EQ(run.dosMessages, "");
}

// A drive that is not ready, asked without the gateway, brings up DOS's
// prompt: the test above would see it.
void UntrappedError() {
    RegisterSet regs = FreeSpaceRequest(1);
    regs.ds = regs.es = PcDataSegment();
    CallInterruptDirect(Service::kDos, regs);
}

TEST(Gateway, WithoutTheGatewayDosPrompts) {
    ProgramRun run = RunOnMachine(UntrappedError);
    EXPECT_NE(run.dosMessages.find("Abort, Retry, Fail?"), std::string::npos) << run.dosMessages;
}

// INT 25h returns with a flags word on the stack; the longer stub drops it
// and the gateway still returns. Without a driver the read of drive CDh fails.
void DiskReadThroughTheGateway() {
    uint8_t buffer[1024] = {};
    RegisterSet in = DosRequest(Service::kStackerProbe);
    in.cx = 1;
    in.bx = in.bp = PcNearOffset(buffer, sizeof buffer);
    RegisterSet out{};
    InvokeInterrupt(Service::kAbsoluteDiskRead, in, out);
    EXPECT_EQ(out.flags & 1, 1);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(TrappedErrorCode, 0);
}

TEST(Gateway, AbsoluteDiskReadThroughTheGateway) { RunOnMachine(DiskReadThroughTheGateway); }

}  // namespace
