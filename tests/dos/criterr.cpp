// CRITERR.COM DRIVES: a resident stand-in for drives that are not ready
// (see criterr.S): the free-space and find-first requests for the drives
// named by letter raise a critical error. CRITERR.COM /R writes the
// resident copy's counters to standard output:
//   raised=NNNN returned=NNNN restored=NNNN   (hexadecimal)
#include "resident.h"

[[noreturn]] void ProgramMain();

extern "C" {
void CriticalInt21();
extern uint16_t CriticalOldInt21[2];
extern uint16_t CriticalHomeInt24[2];
extern uint32_t CriticalDrives;
}

namespace {

constexpr uint16_t kReportRequest = 0xCE24;
constexpr uint16_t kReportAnswer = 0x24CE;

[[noreturn]] void Report() {
    constexpr std::string_view kLabels[3] = {"raised=", " returned=", " restored="};
    dostest::ReportCounters(kReportRequest, kReportAnswer, kLabels);
}

}  // namespace

void ProgramMain() {
    const PcText tail = PcCommandTail();
    if (dostest::AsksForCounters(tail.bytes, tail.length)) Report();
    CriticalDrives = dostest::DriveMask(tail.bytes, tail.length);
    dostest::GetVector(0x24, CriticalHomeInt24);
    dostest::GetVector(0x21, CriticalOldInt21);
    dostest::SetVector(0x21, CriticalInt21);
    dostest::StayResident();
}
