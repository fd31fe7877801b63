// The state of the simulated PC while a run is in progress, shared by its
// parts: the memory and its map of the program's objects, the video BIOS,
// and DOS with the drives of the machine; the memory as the program sees it
// and the interrupt vectors.
#pragma once

#include <setjmp.h>
#include <stdint.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "pc/pc.h"
#include "platform/sim/machine/machine.h"
#include "platform/sim/pc/run_setup.h"

namespace sim {

// Where things live in the machine's memory.
namespace layout {
// The program's PSP; its code, data and stack share this segment.
constexpr uint16_t kProgramSegment = 0x0B3E;
// The program's critical-error handler, in its code.
constexpr FarAddress kCriticalErrorTrap{kProgramSegment, 0x0106};
// The program's own objects are given offsets from this range.
constexpr uint32_t kNearObjectsStart = 0x4000;
constexpr uint32_t kNearObjectsEnd = 0xF000;
// DOS's own handlers: the critical-error prompt of the shell's resident part
// and the entry of the kernel.
constexpr FarAddress kDosCriticalHandler{0x0A1C, 0x0142};
constexpr FarAddress kDosEntry{0x0119, 0x40F8};
constexpr FarAddress kDiskEntry{0x0070, 0x0764};
// The compression driver, loaded below the program.
constexpr FarAddress kStackerEntry{0x0902, 0x0A40};
constexpr FarAddress kStackerRecord{0x0902, 0x0112};
// The BIOS: a bare IRET for every vector nobody took over, and the video BIOS.
constexpr FarAddress kBiosIret{0xF000, 0xFF53};
constexpr FarAddress kVideoBiosEntry{0xC000, 0x0130};
// Cells of the colour text screen.
constexpr uint32_t kVideoLinear = 0xB8000;
// SP while the interrupt stub runs (its operands are popped by RETF).
constexpr uint16_t kStubStackPointer = 0xFF7C;
// Every address segment:offset can form, FFFF:FFFF included.
constexpr uint32_t kMemorySize = 0x110000;
}  // namespace layout

// One of the program's objects, given a place in its data segment.
struct NearObject {
    uint32_t offset;
    uint32_t size;
    uint8_t* host;
};

// The machine's memory: one block for the process, since runs do not nest.
// The first run finds it zero as the system hands it over, a page at a time
// as it is touched, so it spends no write on each of its 1.1 MB and no call
// to map or unmap it; a later run (the tests make many) clears it first.
// Page-aligned, so that the 4,000 bytes of the text screen at B8000h lie in
// one page.
class ZeroedMemory {
public:
    ZeroedMemory() = default;
    ZeroedMemory(const ZeroedMemory&) = delete;
    ZeroedMemory& operator=(const ZeroedMemory&) = delete;
    // Zero, at the start of a run.
    void Clear() {
        if (used_) memset(bytes_, 0, sizeof bytes_);
        used_ = true;
    }
    uint8_t& operator[](size_t at) { return bytes_[at]; }
    const uint8_t& operator[](size_t at) const { return bytes_[at]; }

private:
    alignas(4096) static inline uint8_t bytes_[layout::kMemorySize];
    static inline bool used_ = false;
};

struct PcState {
    Machine* machine = nullptr;
    const RunSetup* setup = nullptr;
    ZeroedMemory memory;  // zero at start
    std::vector<NearObject> nearObjects;
    uint32_t nextNearOffset = layout::kNearObjectsStart;
    // The command tail and the environment values, which the program may
    // rewrite in place.
    std::vector<uint8_t> commandTail;
    std::map<std::string, std::vector<uint8_t>> environmentValues;
    FarAddress transferArea{layout::kProgramSegment, 0x0080};
    uint8_t breakChecking = 1;
    uint8_t borderColour = 0;
    bool screen = false;
    int columns = 80;
    int rows = 25;
    int exitCode = 0;
    std::string stopReason;
    jmp_buf programEnd;
};

// The running PC. Calling this outside RunWithin is a fault of the caller.
PcState& ActivePc();
// Makes `pc` the running PC, for the length of one run: runs do not nest.
void EnterPc(PcState& pc);
void LeavePc();
// Stops the process with `what` on standard error: the program or a test
// used the PC in a way it cannot be used.
[[noreturn]] void PcFault(const char* what);

// The machine's memory at segment:offset; the program's data segment
// reaches its own objects.
uint8_t ReadMemoryByte(uint16_t segment, uint16_t offset);
void WriteMemoryByte(uint16_t segment, uint16_t offset, uint8_t value);
uint16_t ReadMemoryWord(uint16_t segment, uint16_t offset);
void WriteMemoryWord(uint16_t segment, uint16_t offset, uint16_t value);
// `count` bytes from segment:offset on, the offset wrapping within the
// segment as byte by byte; a run of bytes in one place is copied at once.
void ReadMemory(uint16_t segment, uint16_t offset, uint8_t* bytes, size_t count);
void WriteMemory(uint16_t segment, uint16_t offset, const uint8_t* bytes, size_t count);

// Hands the screen's observer the `count` cells of `row` from `column` on
// (within the row), as they now are. For a run on a screen with an observer.
void TellCellsChanged(PcState& pc, int row, int column, int count);

// The interrupt vector table.
FarAddress InterruptVector(uint8_t number);
void SetInterruptVector(uint8_t number, FarAddress handler);

// Ends the program with `exitCode`: back into RunWithin.
[[noreturn]] void EndProgram(int exitCode);

// Register halves.
inline uint8_t High(uint16_t word) { return static_cast<uint8_t>(word >> 8); }
inline uint8_t Low(uint16_t word) { return static_cast<uint8_t>(word & 0xFF); }
inline void SetLow(uint16_t& word, uint8_t value) {
    word = static_cast<uint16_t>((word & 0xFF00) | value);
}

inline void SetCarry(RegisterSet& regs) { regs.flags |= kCarryFlag; }
inline void ClearCarry(RegisterSet& regs) {
    regs.flags = static_cast<uint16_t>(regs.flags & ~kCarryFlag);
}

}  // namespace sim
