// STKUSE.COM: a resident meter of the stack depth of the programs of this
// build (see stkuse.S). STKUSE.COM /R writes the greatest depth seen since
// it was loaded as "stack=NNNN" (hexadecimal bytes) to standard output.
#include "resident.h"

[[noreturn]] void ProgramMain();

extern "C" {
void StackUseInt21();
extern uint16_t StackUseOldInt21[2];
}

void ProgramMain() {
    const PcText tail = PcCommandTail();
    if (tail.length == 0) {
        dostest::GetVector(0x21, StackUseOldInt21);
        dostest::SetVector(0x21, StackUseInt21);
        dostest::StayResident();
    }
    RegisterSet regs = DosRequest(0xCE5A);
    CallInterruptDirect(Service::kDos, regs);
    if (regs.ax != 0x5ACE) {
        dostest::Write(1, "not installed\r\n");
    } else {
        dostest::Write(1, "stack=");
        dostest::WriteHex(1, regs.bx);
        dostest::Write(1, "\r\n");
    }
    dostest::EndProgram();
}
