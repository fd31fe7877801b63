// SETCUR.COM ROW COLUMN: puts the cursor of the text screen at ROW, COLUMN
// (from 1), so a following program starts there.
#include "dos_test_io.h"

[[noreturn]] void ProgramMain();

void ProgramMain() {
    const PcText tail = PcCommandTail();
    uint16_t numbers[2] = {1, 1};
    size_t at = 0;
    for (uint16_t& number : numbers) {
        while (at < tail.length && tail.bytes[at] == ' ') ++at;
        number = 0;
        while (at < tail.length && tail.bytes[at] >= '0' && tail.bytes[at] <= '9') {
            number = static_cast<uint16_t>(number * 10 + (tail.bytes[at++] - '0'));
        }
    }
    RegisterSet regs = DosRequest(Service::kSetCursorPosition);
    regs.dx = static_cast<uint16_t>((numbers[0] - 1) << 8 | (numbers[1] - 1));
    CallInterruptDirect(Service::kVideoBios, regs);
    dostest::EndProgram();
}
