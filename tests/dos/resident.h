// Helpers for the test-only resident programs: interrupt vectors and the
// end that keeps the program in memory.
#pragma once

#include "dos_test_io.h"

extern "C" uint8_t __bss_end[];

namespace dostest {

// Stores the vector as a far jump takes it: offset, then segment.
inline void GetVector(uint8_t number, uint16_t (&vector)[2]) {
    RegisterSet regs = DosRequest(static_cast<uint16_t>(0x3500 | number));
    CallInterruptDirect(Service::kDos, regs);
    vector[0] = regs.bx;
    vector[1] = regs.es;
}

inline void SetVector(uint8_t number, void (*handler)()) {
    RegisterSet regs = DosRequest(static_cast<uint16_t>(0x2500 | number));
    regs.dx = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(handler));
    CallInterruptDirect(Service::kDos, regs);
}

// Ends the program and keeps its image and data (not its stack) resident.
[[noreturn]] inline void StayResident() {
    RegisterSet regs = DosRequest(0x3100);
    regs.dx = static_cast<uint16_t>((PcNearOffset(__bss_end, 1) + 15u) >> 4);
    CallInterruptDirect(Service::kDos, regs);
    __builtin_unreachable();
}

// The drive letters A to Z in `text`, as a mask with bit 0 for A:.
inline uint32_t DriveMask(const uint8_t* text, size_t length) {
    uint32_t mask = 0;
    for (size_t i = 0; i < length; ++i) {
        const uint8_t letter = static_cast<uint8_t>(text[i] & ~0x20);
        if (letter >= 'A' && letter <= 'Z') mask |= uint32_t{1} << (letter - 'A');
    }
    return mask;
}

// Whether a command tail asks for the counters: a "/" anywhere in it.
inline bool AsksForCounters(const uint8_t* text, size_t length) {
    for (size_t i = 0; i < length; ++i)
        if (text[i] == '/') return true;
    return false;
}

// Asks the resident copy for its counters (AX = `request`, answered with AX =
// `answer` and the counters' address in ES:BX), writes each after its label
// in hexadecimal on one line, and ends the program.
template <uint16_t N>
[[noreturn]] inline void ReportCounters(uint16_t request, uint16_t answer,
                                        const std::string_view (&labels)[N]) {
    RegisterSet regs = DosRequest(request);
    CallInterruptDirect(Service::kDos, regs);
    if (regs.ax != answer) {
        Write(1, "not installed\r\n");
        EndProgram();
    }
    for (uint16_t i = 0; i < N; ++i) {
        Write(1, labels[i]);
        WriteHex(1, PcPeekWord(regs.es, static_cast<uint16_t>(regs.bx + 2 * i)));
    }
    Write(1, "\r\n");
    EndProgram();
}

}  // namespace dostest
