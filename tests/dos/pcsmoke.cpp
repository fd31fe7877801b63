// PCSMOKE.COM: the real-DOS side of the PC boundary, one line per fact, on
// standard output. The DOSBox suite runs it with a known command tail and
// environment and compares the lines with what DOSBox answers.
#include "dos/gateway.h"
#include "dos_test_io.h"

[[noreturn]] void ProgramMain();

namespace {

constexpr uint16_t kOut = 1;
constexpr uint16_t kDirection = 0x0400;

void Line(std::string_view label, uint16_t value) {
    dostest::Write(kOut, label);
    dostest::WriteHex(kOut, value);
    dostest::Write(kOut, "\r\n");
}

void TextLine(std::string_view label, PcText text) {
    dostest::Write(kOut, label);
    if (text.bytes == nullptr) {
        dostest::Write(kOut, "(unset)\r\n");
        return;
    }
    dostest::Write(kOut, "[");
    dostest::WriteHandle(kOut, text.bytes, static_cast<uint16_t>(text.length));
    dostest::Write(kOut, "]\r\n");
}

// The version request with every other register set to a pattern that DOS
// hands back unchanged: shows that each one is loaded and stored. DS and ES
// are loaded as given (0040h), and the direction flag goes in set; the
// caller's own direction flag must be clear afterwards (the block copy
// below would run backwards otherwise).
void VersionCall() {
    RegisterSet regs{0x3000, 0x1111, 0x2222,     0x3333, 0x4444,
                     0x5555, 0x6666, kDirection, 0x0040, 0x0040};
    CallInterruptDirect(Service::kDos, regs);
    Line("version ax=", regs.ax);
    Line("dx=", regs.dx);
    Line("bp=", regs.bp);
    Line("si=", regs.si);
    Line("di=", regs.di);
    Line("ds=", regs.ds);
    Line("es=", regs.es);
    Line("df=", regs.flags & kDirection);
    char copy[8] = {};
    volatile uint16_t length = 8;  // a run-time count: a string copy, not moves
    __builtin_memcpy(copy, "forward", length);
    dostest::Write(kOut, copy);
    dostest::Write(kOut, "\r\n");
}

// INT 25h with AL = CDh, through the longer stub that drops the flags word
// the interrupt leaves on the stack. Returning here at all shows that SP
// came back right.
uint8_t ProbeBuffer[1024];
void DiskReadProbe() {
    ProbeBuffer[0] = 0;
    ProbeBuffer[1] = 0;
    RegisterSet regs = DosRequest(Service::kStackerProbe);
    regs.cx = 1;
    regs.bx = PcNearOffset(ProbeBuffer, sizeof ProbeBuffer);
    regs.bp = regs.bx;
    CallInterruptDirect(Service::kAbsoluteDiskRead, regs);
    Line("probe ax=", regs.ax);
    Line("cf=", regs.flags & kCarryFlag);
    Line("word0=", static_cast<uint16_t>(ProbeBuffer[0] | ProbeBuffer[1] << 8));
}

// Requests through the gateway, which installs and removes the
// critical-error handler around each.
void GatewayCall() {
    RegisterSet regs = DosRequest(Service::kGetCurrentDisk);
    InvokeInterrupt(Service::kDos, regs, regs);
    Line("current ax=", regs.ax);
    RegisterSet vector = DosRequest(Service::kGetCriticalVector);
    CallInterruptDirect(Service::kDos, vector);
    const FarAddress trap = PcCriticalErrorTrap();
    Line("vector back=", vector.es != trap.segment || vector.bx != trap.offset);

    // A: raises a critical error (CRITERR.COM): carry and 13h + code 2.
    // A second failure, then a good request: no trace of the errors.
    for (int i = 0; i < 2; ++i) {
        RegisterSet notReady = DosRequest(Service::kGetDiskFreeSpace);
        notReady.dx = 1;
        InvokeInterrupt(Service::kDos, notReady, notReady);
        Line("not ready ax=", notReady.ax);
        Line("cf=", notReady.flags & kCarryFlag);
    }
    RegisterSet good = DosRequest(Service::kGetCurrentDisk);
    InvokeInterrupt(Service::kDos, good, good);
    Line("after errors ax=", good.ax);
    Line("cf=", good.flags & kCarryFlag);

    // The extended form: DS = FFFFh stands for the program's segment, ES = 0
    // is loaded as it is.
    RegisterSet in = DosRequest(Service::kGetVersion);
    in.ds = 0xFFFF;
    in.es = 0;
    RegisterSet out{};
    InvokeInterruptExtended(Service::kDos, in, out);
    Line("extended ds is ours=", out.ds == PcDataSegment());
    Line("es=", out.es);

    // INT 25h through the gateway: the flags word it leaves is dropped.
    RegisterSet probe = DosRequest(Service::kStackerProbe);
    probe.cx = 1;
    probe.bx = PcNearOffset(ProbeBuffer, sizeof ProbeBuffer);
    probe.bp = probe.bx;
    InvokeInterrupt(Service::kAbsoluteDiskRead, probe, probe);
    Line("gateway probe ax=", probe.ax);
    Line("cf=", probe.flags & kCarryFlag);
}

uint16_t PokeTarget = 0x1234;

// A global object with a constructor that runs code: the start-up calls it
// before ProgramMain.
struct Constructed {
    uint16_t segment;
    Constructed() : segment(PcDataSegment()) {}
};
Constructed GlobalObject;

void FarMemory() {
    Line("columns=", PcPeekWord(Service::kBiosDataSegment, Service::kBiosColumns));
    Line("mode=", PcPeekByte(Service::kBiosDataSegment, Service::kBiosVideoMode));
    const uint16_t segment = PcDataSegment();
    const uint16_t offset = PcNearOffset(&PokeTarget, sizeof PokeTarget);
    PcPokeWord(segment, offset, 0xBEEF);
    PcPokeByte(segment, static_cast<uint16_t>(offset + 1), 0xAB);
    Line("poked=", PokeTarget);
    Line("peeked=", PcPeekWord(segment, offset));
    // A COM program's segment starts with its PSP: INT 20h at offset 0.
    Line("psp=", PcPeekWord(segment, 0));
}

}  // namespace

void ProgramMain() {
    Line("constructed=", GlobalObject.segment == PcDataSegment());
    VersionCall();
    DiskReadProbe();
    GatewayCall();
    FarMemory();
    TextLine("tail=", PcCommandTail());
    TextLine("env=", PcEnvironmentValue("KOBALTEST"));
    TextLine("prefix=", PcEnvironmentValue("KOBALTES"));
    TextLine("longer=", PcEnvironmentValue("KOBALTESTX"));
    TextLine("lower=", PcEnvironmentValue("kobaltest"));
    TextLine("empty=", PcEnvironmentValue("KOBALEMPTY"));
    TextLine("long=", PcEnvironmentValue("KOBALLONG"));
    dostest::EndProgram();
}
