// LOWMEM.COM PARAGRAPHS PROGRAM [TAIL]: runs PROGRAM (a .COM file in the
// current folder) with TAIL when only about PARAGRAPHS (hexadecimal) of
// memory are free, by holding the rest in a block of its own. A .COM file
// gets the largest free block, so PROGRAM runs with PARAGRAPHS less what
// DOS takes for the copy of the environment.
#include "dos_test_io.h"

[[noreturn]] void ProgramMain();

namespace {

char ProgramName[64];
uint8_t ChildTail[128];

struct ExecBlock {
    uint16_t environment;  // 0: a copy of this program's
    uint16_t tailOffset, tailSegment;
    uint16_t fcb1Offset, fcb1Segment;
    uint16_t fcb2Offset, fcb2Segment;
};
ExecBlock Exec;

uint16_t DosCall(RegisterSet& regs) {
    CallInterruptDirect(Service::kDos, regs);
    return regs.flags & kCarryFlag;
}

[[noreturn]] void Fail(std::string_view what) {
    dostest::Write(1, what);
    dostest::EndProgram();
}

}  // namespace

void ProgramMain() {
    const PcText tail = PcCommandTail();
    size_t at = 0;
    while (at < tail.length && tail.bytes[at] == ' ') ++at;
    uint16_t paragraphs = 0;
    for (; at < tail.length && tail.bytes[at] != ' '; ++at) {
        const uint8_t digit = tail.bytes[at];
        paragraphs = static_cast<uint16_t>(
            paragraphs * 16 + (digit <= '9' ? digit - '0' : (digit & ~0x20) - 'A' + 10));
    }
    while (at < tail.length && tail.bytes[at] == ' ') ++at;
    size_t length = 0;
    while (at < tail.length && tail.bytes[at] != ' ' && length + 1 < sizeof ProgramName) {
        ProgramName[length++] = static_cast<char>(tail.bytes[at++]);
    }
    size_t childLength = 0;
    while (at < tail.length) ChildTail[1 + childLength++] = tail.bytes[at++];
    ChildTail[0] = static_cast<uint8_t>(childLength);
    ChildTail[1 + childLength] = 13;

    // Keep this program's own 64 KB segment (its stack is at the top),
    // then take all but PARAGRAPHS of what is free (one more for the
    // header DOS puts in front of the block that stays free).
    RegisterSet regs = DosRequest(0x4A00);
    regs.bx = 0x1000;
    if (DosCall(regs)) Fail("cannot resize\r\n");
    regs = DosRequest(0x4800);
    regs.bx = 0xFFFF;
    DosCall(regs);
    const uint16_t largest = regs.bx;
    if (largest <= paragraphs + 1) Fail("not that much memory\r\n");
    regs = DosRequest(0x4800);
    regs.bx = static_cast<uint16_t>(largest - paragraphs - 1);
    if (DosCall(regs)) Fail("cannot hold memory\r\n");

    const uint16_t segment = PcDataSegment();
    Exec = {0, PcNearOffset(ChildTail, sizeof ChildTail), segment, 0x5C, segment, 0x6C, segment};
    regs = DosRequest(0x4B00);
    regs.dx = PcNearOffset(ProgramName, sizeof ProgramName);
    regs.bx = PcNearOffset(&Exec, sizeof Exec);
    if (DosCall(regs)) Fail("DOS did not run the program\r\n");
    dostest::EndProgram();
}
