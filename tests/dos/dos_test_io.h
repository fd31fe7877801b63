// Output helpers for the test-only DOS programs: text and hexadecimal words
// to standard output (handle 1) or to a file, through the PC boundary alone.
#pragma once

#include <stdint.h>

#include <string_view>

#include "dos/dos_services.h"
#include "dos/gateway.h"

namespace dostest {

inline void WriteHandle(uint16_t handle, const void* bytes, uint16_t count) {
    RegisterSet regs = DosRequest(Service::kWriteToHandle);
    regs.bx = handle;
    regs.cx = count;
    regs.dx = PcNearOffset(bytes, count);
    CallInterruptDirect(Service::kDos, regs);
}

inline void Write(uint16_t handle, std::string_view text) {
    WriteHandle(handle, text.data(), static_cast<uint16_t>(text.size()));
}

inline void WriteHex(uint16_t handle, uint16_t value) {
    char digits[4];
    for (int i = 3; i >= 0; --i) {
        digits[i] = "0123456789ABCDEF"[value & 15];
        value = static_cast<uint16_t>(value >> 4);
    }
    WriteHandle(handle, digits, 4);
}

// Creates (or truncates) the file named by the zero-terminated `name`; the
// handle, or 0 when DOS refused.
inline uint16_t CreateFile(const char* name) {
    RegisterSet regs = DosRequest(0x3C00);
    regs.dx = PcNearOffset(name, 1);
    CallInterruptDirect(Service::kDos, regs);
    return (regs.flags & kCarryFlag) != 0 ? 0 : regs.ax;
}

inline void CloseFile(uint16_t handle) {
    RegisterSet regs = DosRequest(0x3E00);
    regs.bx = handle;
    CallInterruptDirect(Service::kDos, regs);
}

[[noreturn]] inline void EndProgram() {
    RegisterSet regs = DosRequest(Service::kEndProgram);
    CallInterruptDirect(Service::kDos, regs);
    __builtin_unreachable();
}

}  // namespace dostest
