// The state of the simulated PC while a run is in progress: which PC runs,
// its memory as the program's objects and the screen's observer see it, and
// its interrupt vectors.
#include "platform/sim/pc/pc_state.h"

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>

namespace sim {
namespace {

PcState* activePc = nullptr;

uint32_t Linear(uint16_t segment, uint16_t offset) {
    return (static_cast<uint32_t>(segment) << 4) + offset;
}

// The byte of memory at a linear address: inside the program's data segment
// an object of the program that was given that offset, else the machine's
// own memory.
// The host bytes from `linear` on that lie together, at most `count` of
// them: `length` says how many. A run ends where the segment wraps
// (`segmentLeft` bytes on), at the end of the program's object it is in, and
// at the data segment's edges; outside the objects in the data segment it is
// the one byte, as an object may follow.
uint8_t* HostRun(PcState& pc, uint32_t linear, uint32_t segmentLeft, uint32_t count,
                 uint32_t& length) {
    const uint32_t dataStart = Linear(layout::kProgramSegment, 0);
    length = std::min(count, segmentLeft);
    if (linear >= dataStart && linear - dataStart < 0x10000) {
        const uint32_t offset = linear - dataStart;
        for (const NearObject& object : pc.nearObjects) {
            if (offset >= object.offset && offset - object.offset < object.size) {
                length = std::min(length, object.size - (offset - object.offset));
                return object.host + (offset - object.offset);
            }
        }
        length = 1;
    } else if (linear < dataStart) {
        length = std::min(length, dataStart - linear);
    }
    return &pc.memory[linear];
}

uint8_t* HostByte(PcState& pc, uint32_t linear) {
    uint32_t length = 0;
    return HostRun(pc, linear, 1, 1, length);
}

// Calls `copy(host, done, length)` for each run of host bytes of the `count`
// from segment:offset on; the offset wraps within the segment.
template <typename Copy>
void ForEachHostRun(PcState& pc, uint16_t segment, uint16_t offset, size_t count, Copy copy) {
    size_t done = 0;
    while (done < count) {
        const uint32_t linear = Linear(segment, offset);
        uint32_t length = 0;
        uint8_t* host =
            HostRun(pc, linear, 0x10000u - offset,
                    static_cast<uint32_t>(std::min<size_t>(count - done, 0x10000)), length);
        copy(host, done, length, linear);
        done += length;
        offset = static_cast<uint16_t>(offset + length);
    }
}

// Tells the observer about the screen cells that the bytes from `linear`
// on belong to.
void NoteScreenWrite(PcState& pc, uint32_t linear, uint32_t byteCount) {
    if (!pc.screen || pc.setup->observer == nullptr) return;
    const uint32_t screenBytes = static_cast<uint32_t>(pc.columns * pc.rows * 2);
    if (linear + byteCount <= layout::kVideoLinear ||
        linear >= layout::kVideoLinear + screenBytes) {
        return;
    }
    const uint32_t first = (std::max(linear, layout::kVideoLinear) - layout::kVideoLinear) / 2;
    const uint32_t last = (std::min(linear + byteCount, layout::kVideoLinear + screenBytes) - 1 -
                           layout::kVideoLinear) /
                          2;
    for (uint32_t cell = first; cell <= last; ++cell) {
        TellCellsChanged(pc, static_cast<int>(cell) / pc.columns,
                         static_cast<int>(cell) % pc.columns, 1);
    }
}

}  // namespace

void TellCellsChanged(PcState& pc, int row, int column, int count) {
    Cell cells[255];
    const uint32_t first =
        layout::kVideoLinear + 2 * static_cast<uint32_t>(row * pc.columns + column);
    for (int k = 0; k < count; ++k) {
        const uint32_t at = first + 2 * static_cast<uint32_t>(k);
        cells[k] = Cell{pc.memory[at], pc.memory[at + 1]};
    }
    pc.setup->observer->CellsChanged(row, column, cells, count);
}

void PcFault(const char* what) {
    fprintf(stderr, "simulated PC: %s\n", what);
    abort();
}

void EnterPc(PcState& pc) {
    if (activePc != nullptr) PcFault("a run was started inside another run");
    activePc = &pc;
}

void LeavePc() { activePc = nullptr; }

PcState& ActivePc() {
    if (activePc == nullptr) PcFault("the program reached the PC outside a run");
    return *activePc;
}

uint8_t ReadMemoryByte(uint16_t segment, uint16_t offset) {
    PcState& pc = ActivePc();
    return *HostByte(pc, Linear(segment, offset));
}

void WriteMemoryByte(uint16_t segment, uint16_t offset, uint8_t value) {
    PcState& pc = ActivePc();
    const uint32_t linear = Linear(segment, offset);
    *HostByte(pc, linear) = value;
    NoteScreenWrite(pc, linear, 1);
}

void ReadMemory(uint16_t segment, uint16_t offset, uint8_t* bytes, size_t count) {
    ForEachHostRun(ActivePc(), segment, offset, count,
                   [&](const uint8_t* host, size_t done, uint32_t length, uint32_t) {
                       memcpy(bytes + done, host, length);
                   });
}

void WriteMemory(uint16_t segment, uint16_t offset, const uint8_t* bytes, size_t count) {
    PcState& pc = ActivePc();
    ForEachHostRun(pc, segment, offset, count,
                   [&](uint8_t* host, size_t done, uint32_t length, uint32_t linear) {
                       memcpy(host, bytes + done, length);
                       NoteScreenWrite(pc, linear, length);
                   });
}

// A word at offset FFFFh takes its high byte from offset 0 of the segment,
// as the 8086 does.
uint16_t ReadMemoryWord(uint16_t segment, uint16_t offset) {
    return static_cast<uint16_t>(ReadMemoryByte(segment, offset) |
                                 (ReadMemoryByte(segment, static_cast<uint16_t>(offset + 1)) << 8));
}

void WriteMemoryWord(uint16_t segment, uint16_t offset, uint16_t value) {
    PcState& pc = ActivePc();
    const uint32_t low = Linear(segment, offset);
    const uint32_t high = Linear(segment, static_cast<uint16_t>(offset + 1));
    *HostByte(pc, low) = Low(value);
    *HostByte(pc, high) = High(value);
    if (high == low + 1) {
        NoteScreenWrite(pc, low, 2);
    } else {
        NoteScreenWrite(pc, low, 1);
        NoteScreenWrite(pc, high, 1);
    }
}

FarAddress InterruptVector(uint8_t number) {
    const uint16_t at = static_cast<uint16_t>(number * 4);
    return FarAddress{ReadMemoryWord(0, static_cast<uint16_t>(at + 2)), ReadMemoryWord(0, at)};
}

void SetInterruptVector(uint8_t number, FarAddress handler) {
    const uint16_t at = static_cast<uint16_t>(number * 4);
    WriteMemoryWord(0, at, handler.offset);
    WriteMemoryWord(0, static_cast<uint16_t>(at + 2), handler.segment);
}

void EndProgram(int exitCode) {
    PcState& pc = ActivePc();
    pc.exitCode = exitCode;
    longjmp(pc.programEnd, 1);
}

}  // namespace sim
