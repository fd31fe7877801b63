#include "dos/gateway.h"

#include "dos/dos_services.h"

volatile uint16_t TrappedErrorCode;
FarAddress SavedCriticalVector;

namespace {

constexpr uint16_t kKeepDataSegment = 0xFFFF;

void SetCriticalVector(FarAddress handler) {
    RegisterSet regs = DosRequest(Service::kSetCriticalVector);
    regs.ds = handler.segment;
    regs.dx = handler.offset;
    CallInterruptDirect(Service::kDos, regs);
}

enum class Form : uint8_t { Short, Extended };

void RunGatewayCall(uint16_t number, const RegisterSet& in, RegisterSet& out, Form form) {
    if (number > 0xFF) return;

    TrappedErrorCode = 0;
    RegisterSet vector = DosRequest(Service::kGetCriticalVector);
    CallInterruptDirect(Service::kDos, vector);
    SavedCriticalVector = FarAddress{vector.es, vector.bx};
    SetCriticalVector(PcCriticalErrorTrap());

    // The private copy: `in` and `out` may be one record.
    RegisterSet copy = in;
    copy.flags = static_cast<uint16_t>(copy.flags & kLoadableFlags);
    const uint16_t dataSegment = PcDataSegment();
    if (form == Form::Short || copy.ds == kKeepDataSegment) copy.ds = dataSegment;
    if (form == Form::Short || copy.es == kKeepDataSegment) copy.es = dataSegment;
    PcRunInterruptStub(BuildInterruptStub(static_cast<uint8_t>(number)), copy);

    SetCriticalVector(SavedCriticalVector);

    if (TrappedErrorCode != 0) {
        // The trap returned to us instead of to DOS; a version request (a
        // function above 0Ch that changes nothing) makes DOS stable again.
        // Its answer stays in BX and CX; the other registers stay as the
        // failed call left them.
        copy.flags = static_cast<uint16_t>(copy.flags | kCarryFlag);
        RegisterSet version = DosRequest(Service::kGetVersion);
        CallInterruptDirect(Service::kDos, version);
        copy.bx = version.bx;
        copy.cx = version.cx;
        copy.ax = TrappedErrorCode;
    }

    out.ax = copy.ax;
    out.bx = copy.bx;
    out.cx = copy.cx;
    out.dx = copy.dx;
    out.bp = copy.bp;
    out.si = copy.si;
    out.di = copy.di;
    out.flags = copy.flags;
    if (form == Form::Extended) {
        out.ds = copy.ds;
        out.es = copy.es;
    }
}

}  // namespace

InterruptStub BuildInterruptStub(uint8_t number) {
    if (number == Service::kAbsoluteDiskRead || number == Service::kAbsoluteDiskWrite) {
        // INT n; CLI; INC SP; INC SP; STI; NOP; RETF 10.
        using namespace Opcode;
        return InterruptStub{
            {kInt, number, kCli, kIncSp, kIncSp, kSti, kNop, kRetfImmediate, 0x0A, 0x00}, 10};
    }
    // INT n; RETF 6; a filler byte.
    return InterruptStub{{Opcode::kInt, number, Opcode::kRetfImmediate, 0x06, 0x00, 0x00}, 6};
}

RegisterSet DosRequest(uint16_t ax) {
    RegisterSet regs{};
    regs.ax = ax;
    regs.ds = PcDataSegment();
    regs.es = regs.ds;
    return regs;
}

void CallInterruptDirect(uint8_t number, RegisterSet& regs) {
    PcRunInterruptStub(BuildInterruptStub(number), regs);
}

void InvokeInterrupt(uint16_t number, const RegisterSet& in, RegisterSet& out) {
    RunGatewayCall(number, in, out, Form::Short);
}

void InvokeInterruptExtended(uint16_t number, const RegisterSet& in, RegisterSet& out) {
    RunGatewayCall(number, in, out, Form::Extended);
}

void ResetGateway() {
    TrappedErrorCode = 0;
    SavedCriticalVector = FarAddress{};
}
