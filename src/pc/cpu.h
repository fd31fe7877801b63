// The 8086 as both platforms see it: the instructions the program's
// interrupt stub is built from, which the simulated PC decodes, and the bits
// of the FLAGS register.
#pragma once

#include <stdint.h>

// The interrupt stub's instructions.
namespace Opcode {
constexpr uint8_t kInt = 0xCD;            // INT n
constexpr uint8_t kRetfImmediate = 0xCA;  // RETF n: pops n more bytes
constexpr uint8_t kCli = 0xFA;
constexpr uint8_t kSti = 0xFB;
constexpr uint8_t kIncSp = 0x44;  // INC SP
constexpr uint8_t kNop = 0x90;
}  // namespace Opcode

// FLAGS bits. DOS sets the carry flag when a request fails.
constexpr uint16_t kCarryFlag = 0x0001;
constexpr uint16_t kParityFlag = 0x0004;
constexpr uint16_t kAuxiliaryFlag = 0x0010;
constexpr uint16_t kZeroFlag = 0x0040;
constexpr uint16_t kSignFlag = 0x0080;
constexpr uint16_t kInterruptFlag = 0x0200;
constexpr uint16_t kOverflowFlag = 0x0800;
// The flags a caller may load: CF, PF, AF, ZF, SF, TF, IF, DF and OF.
constexpr uint16_t kLoadableFlags = 0x0FD5;
// The bits the FLAGS register holds: those, IOPL and NT. Bit 1 always
// reads as set; bits 3, 5 and 15 always read as clear.
constexpr uint16_t kHeldFlags = 0x7FD5;
constexpr uint16_t kAlwaysSetFlags = 0x0002;
// The status flags an increment sets from its result: all but CF.
constexpr uint16_t kIncrementStatusFlags =
    kOverflowFlag | kSignFlag | kZeroFlag | kAuxiliaryFlag | kParityFlag;
static_assert(kIncrementStatusFlags == 0x08D4);
