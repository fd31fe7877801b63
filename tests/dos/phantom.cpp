// PHANTOM.COM LETTER: a resident stand-in for a PC with one floppy drive
// (see phantom.S): LETTER (A or B) is the phantom letter, the other floppy
// letter the one in use. PHANTOM.COM /R writes the resident copy's
// counters to standard output:
//   maps=NNNN swaps=NNNN   (hexadecimal)
#include "resident.h"

[[noreturn]] void ProgramMain();

extern "C" {
void PhantomInt21();
extern uint16_t PhantomOldInt21[2];
extern uint8_t PhantomLetter, PhantomInUse, PhantomNoMap;
}

namespace {

constexpr uint16_t kReportRequest = 0xCE0E;
constexpr uint16_t kReportAnswer = 0x0ECE;

[[noreturn]] void Report() {
    constexpr std::string_view kLabels[2] = {"maps=", " swaps="};
    dostest::ReportCounters(kReportRequest, kReportAnswer, kLabels);
}

}  // namespace

void ProgramMain() {
    const PcText tail = PcCommandTail();
    if (dostest::AsksForCounters(tail.bytes, tail.length)) Report();
    // Bit 0: A:, bit 1: B:.
    const uint32_t letters = dostest::DriveMask(tail.bytes, tail.length) & 3;
    if (letters != 1 && letters != 2) {
        dostest::Write(1, "usage: PHANTOM.COM A|B, or PHANTOM.COM /R\r\n");
        dostest::EndProgram();
    }
    PhantomLetter = static_cast<uint8_t>(letters);  // 1 = A
    PhantomInUse = static_cast<uint8_t>(3 - letters);
    RegisterSet version = DosRequest(Service::kGetVersion);
    CallInterruptDirect(Service::kDos, version);
    const uint8_t major = static_cast<uint8_t>(version.ax & 0xFF);
    const uint8_t minor = static_cast<uint8_t>(version.ax >> 8);
    PhantomNoMap = major < 3 || (major == 3 && minor < 20) ? 1 : 0;

    dostest::GetVector(0x21, PhantomOldInt21);
    dostest::SetVector(0x21, PhantomInt21);
    dostest::StayResident();
}
