// The PC boundary on real DOS. The program is a .COM file: code, data and
// stack share one segment that starts with the program segment prefix, so a
// near pointer is an offset in that segment and SS reaches the program's data.
#include "pc/pc.h"

extern "C" {
void DosRunStub(const InterruptStub* stub, RegisterSet* regs);
void DosCriticalErrorTrap();
}

namespace {

// Program segment prefix: the command tail (length byte at 80h, text from
// 81h ended by 13) and the segment of the environment block.
constexpr uint16_t kPspTail = 0x81;
constexpr uint16_t kPspTailSpace = 127;
constexpr uint16_t kPspEnvironment = 0x2C;
// An environment block is at most 32 KB; a walk never goes beyond that.
constexpr uint16_t kEnvironmentLimit = 0x8000;
// Capacity of the copy of an environment value; a longer value is cut.
constexpr size_t kEnvironmentValueSpace = 255;

uint8_t CommandTailCopy[kPspTailSpace];
uint8_t EnvironmentValueCopy[kEnvironmentValueSpace];

}  // namespace

void PcRunInterruptStub(const InterruptStub& stub, RegisterSet& regs) { DosRunStub(&stub, &regs); }

// FS carries the segment: the compiled code never uses it.
uint8_t PcPeekByte(uint16_t segment, uint16_t offset) {
    uint8_t value;
    asm volatile("movw %w1, %%fs\n\tmovb %%fs:(%2), %0"
                 : "=q"(value)
                 : "r"(segment), "r"(static_cast<uint32_t>(offset))
                 : "memory");
    return value;
}

void PcPokeByte(uint16_t segment, uint16_t offset, uint8_t value) {
    asm volatile("movw %w0, %%fs\n\tmovb %2, %%fs:(%1)"
                 :
                 : "r"(segment), "r"(static_cast<uint32_t>(offset)), "q"(value)
                 : "memory");
}

uint16_t PcPeekWord(uint16_t segment, uint16_t offset) {
    uint16_t value;
    asm volatile("movw %w1, %%fs\n\tmovw %%fs:(%2), %0"
                 : "=r"(value)
                 : "r"(segment), "r"(static_cast<uint32_t>(offset))
                 : "memory");
    return value;
}

void PcPokeWord(uint16_t segment, uint16_t offset, uint16_t value) {
    asm volatile("movw %w0, %%fs\n\tmovw %2, %%fs:(%1)"
                 :
                 : "r"(segment), "r"(static_cast<uint32_t>(offset)), "r"(value)
                 : "memory");
}

uint16_t PcDataSegment() {
    uint16_t segment;
    asm("movw %%cs, %0" : "=r"(segment));
    return segment;
}

uint16_t PcNearOffset(const void* object, size_t) {
    return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(object));
}

// No room for the checks in 16 KB; the native program and the tests make
// them. Inlined as nothing, with what the caller computed for it.
void PcAssert(bool, const char*) {}

FarAddress PcCriticalErrorTrap() {
    return {PcDataSegment(),
            static_cast<uint16_t>(reinterpret_cast<uintptr_t>(&DosCriticalErrorTrap))};
}

PcText PcCommandTail() {
    const uint16_t psp = PcDataSegment();
    size_t length = 0;
    while (length < kPspTailSpace) {
        const uint8_t byte = PcPeekByte(psp, static_cast<uint16_t>(kPspTail + length));
        if (byte == 13 || byte == 0) break;
        CommandTailCopy[length++] = byte;
    }
    return {CommandTailCopy, length};
}

// The environment block: NAME=value strings, each ended by a zero byte, and
// an empty string after the last. The value is copied into one buffer of 255
// bytes (a longer value is cut there); a later call reuses it.
PcText PcEnvironmentValue(const char* name) {
    const uint16_t environment = PcPeekWord(PcDataSegment(), kPspEnvironment);
    if (environment == 0) return {nullptr, 0};  // started without an environment
    uint16_t at = 0;
    while (at < kEnvironmentLimit && PcPeekByte(environment, at) != 0) {
        uint16_t probe = at;
        size_t matched = 0;
        while (name[matched] != 0 &&
               PcPeekByte(environment, probe) == static_cast<uint8_t>(name[matched])) {
            ++matched;
            ++probe;
        }
        const bool found = name[matched] == 0 && PcPeekByte(environment, probe) == '=';
        if (found) {
            ++probe;
            size_t length = 0;
            uint8_t byte;
            while (length < kEnvironmentValueSpace && probe < kEnvironmentLimit &&
                   (byte = PcPeekByte(environment, probe)) != 0) {
                EnvironmentValueCopy[length++] = byte;
                ++probe;
            }
            return {EnvironmentValueCopy, length};
        }
        while (at < kEnvironmentLimit && PcPeekByte(environment, at) != 0) ++at;
        ++at;
    }
    return {nullptr, 0};
}
