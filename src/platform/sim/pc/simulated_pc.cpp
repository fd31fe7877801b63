// The simulated PC: one run of the program on a machine, its memory, the
// map of the program's own objects into its data segment, and the CPU work
// of the interrupt stub.
#include "platform/sim/pc/simulated_pc.h"

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>

#include "app/driver.h"
#include "console/console.h"
#include "dos/dos_services.h"
#include "pc/dos_records.h"
#include "platform/sim/pc/pc_state.h"

namespace sim {
namespace {

PcState* activePc = nullptr;

[[noreturn]] void Fault(const char* what) {
    fprintf(stderr, "simulated PC: %s\n", what);
    abort();
}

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
        pc.setup->observer->CellsChanged(static_cast<int>(cell) / pc.columns,
                                         static_cast<int>(cell) % pc.columns, 1);
    }
}

// Flags as the FLAGS register holds them: bit 1 always set, bits 3, 5 and
// 15 always clear.
uint16_t LoadFlags(uint16_t flags) { return static_cast<uint16_t>((flags & 0x7FD5) | 0x0002); }

// INC SP: every status flag but CF follows the result.
void IncrementStackPointer(uint16_t& sp, uint16_t& flags) {
    constexpr uint16_t kStatus = 0x08D4;  // OF, SF, ZF, AF, PF
    sp = static_cast<uint16_t>(sp + 1);
    uint16_t status = 0;
    if (sp == 0x8000) status |= 0x0800;
    if (sp & 0x8000) status |= 0x0080;
    if (sp == 0) status |= 0x0040;
    if ((sp & 0x0F) == 0) status |= 0x0010;
    if ((__builtin_popcount(sp & 0xFF) & 1) == 0) status |= 0x0004;
    flags = static_cast<uint16_t>((flags & ~kStatus) | status);
}

// INT n: the service behind the vector, with the flags as they were at the
// INT instruction. INT 25h and 26h return with that flags word still on
// the stack.
void RunInterrupt(uint8_t number, RegisterSet& regs, uint16_t& sp) {
    switch (number) {
    case Service::kVideoBios: VideoBiosInterrupt(regs); break;
    case Service::kDos: DosInterrupt(regs); break;
    case Service::kAbsoluteDiskRead:
    case Service::kAbsoluteDiskWrite:
        AbsoluteDiskInterrupt(number, regs);
        sp = static_cast<uint16_t>(sp - 2);
        break;
    default: break;  // the BIOS's bare IRET
    }
}

void StartInterruptVectors(PcState& pc) {
    // Every vector at the BIOS's IRET, the table written at once.
    uint8_t table[256 * 4];
    for (size_t at = 0; at < sizeof table; at += 4) {
        table[at] = Low(layout::kBiosIret.offset);
        table[at + 1] = High(layout::kBiosIret.offset);
        table[at + 2] = Low(layout::kBiosIret.segment);
        table[at + 3] = High(layout::kBiosIret.segment);
    }
    WriteMemory(0, 0, table, sizeof table);
    SetInterruptVector(Service::kVideoBios, layout::kVideoBiosEntry);
    SetInterruptVector(Service::kDos, layout::kDosEntry);
    SetInterruptVector(Service::kCriticalErrorVector, layout::kDosCriticalHandler);
    SetInterruptVector(Service::kAbsoluteDiskRead,
                       pc.machine->stackerLoaded ? layout::kStackerEntry : layout::kDiskEntry);
    SetInterruptVector(Service::kAbsoluteDiskWrite, layout::kDiskEntry);
}

// The compression driver's record: signature, version word, marker byte.
void StartStacker(PcState& pc) {
    if (!pc.machine->stackerLoaded) return;
    const FarAddress record = layout::kStackerRecord;
    WriteMemoryWord(record.segment, record.offset, StackerRecordLayout::kSignature);
    WriteMemoryWord(record.segment,
                    static_cast<uint16_t>(record.offset + StackerRecordLayout::kVersionOffset),
                    pc.machine->stackerVersion);
}

void ProgramBody() { ProgramMain(); }

}  // namespace

PcState& ActivePc() {
    if (activePc == nullptr) Fault("the program reached the PC outside a run");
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

void StopRun(int exitCode, const char* reason) {
    PcState& pc = ActivePc();
    pc.stopReason = reason;
    // The cursor goes where the console stands, as at the program's own end,
    // so that what follows the run comes below the report.
    if (pc.screen && Console.row > 0) {
        RegisterSet place{};
        place.ax = Service::kSetCursorPosition;
        const int column = std::min(Console.column, Console.width);
        place.dx = static_cast<uint16_t>(((Console.row - 1) << 8) | (column - 1));
        VideoBiosInterrupt(place);
    }
    EndProgram(exitCode);
}

RunResult RunWithin(Machine& machine, const RunSetup& setup, void (*body)()) {
    if (activePc != nullptr) Fault("a run was started inside another run");
    PcState pc;
    pc.machine = &machine;
    pc.setup = &setup;
    pc.memory.Clear();
    pc.screen = setup.output == OutputKind::Screen;
    pc.columns = std::clamp(setup.columns, 1, 255);
    pc.rows = std::clamp(setup.rows, 2, 255);
    pc.commandTail.assign(setup.commandTail.begin(), setup.commandTail.end());
    pc.commandTail.push_back(13);  // as DOS ends the tail

    activePc = &pc;
    StartInterruptVectors(pc);
    StartStacker(pc);
    StartVideoBios(pc);
    // Every run starts with the program's state as a fresh load leaves it.
    ResetProgramState();
    // The program's frames are left by longjmp when it ends itself: they hold
    // no objects with destructors.
    if (setjmp(pc.programEnd) == 0) {
        body();
    }

    RunResult result;
    result.exitCode = pc.exitCode;
    result.stopReason = pc.stopReason;
    result.usedScreen = pc.screen;
    if (pc.screen) {
        result.columns = pc.columns;
        result.rows = pc.rows;
        result.cells.resize(static_cast<size_t>(pc.columns * pc.rows));
        for (size_t cell = 0; cell < result.cells.size(); ++cell) {
            const uint8_t* bytes = &pc.memory[layout::kVideoLinear + 2 * cell];
            result.cells[cell] = Cell{bytes[0], bytes[1]};
        }
        if (Console.row > 0) {
            result.cursorRow = Console.row;
            result.cursorColumn = Console.column;
        } else {
            // No console was started: the BIOS's cursor.
            const uint16_t position = ReadMemoryWord(Service::kBiosDataSegment, 0x50);
            result.cursorRow = High(position) + 1;
            result.cursorColumn = Low(position) + 1;
        }
    }
    activePc = nullptr;
    return result;
}

RunResult RunProgram(Machine& machine, const RunSetup& setup) {
    return RunWithin(machine, setup, ProgramBody);
}

}  // namespace sim

// The PC boundary of the program, on the simulated PC.

void PcRunInterruptStub(const InterruptStub& stub, RegisterSet& regs) {
    constexpr uint16_t kInterruptFlag = 0x0200;
    sim::ActivePc();
    uint16_t sp = sim::layout::kStubStackPointer;
    regs.flags = sim::LoadFlags(regs.flags);
    size_t at = 0;
    while (at < stub.length && at < sizeof stub.bytes) {
        switch (stub.bytes[at]) {
        case 0xCD:  // INT n
            if (at + 1 >= stub.length) sim::Fault("INT without its number");
            sim::RunInterrupt(stub.bytes[at + 1], regs, sp);
            at += 2;
            break;
        case 0xFA:  // CLI
            regs.flags = static_cast<uint16_t>(regs.flags & ~kInterruptFlag);
            ++at;
            break;
        case 0xFB:  // STI
            regs.flags |= kInterruptFlag;
            ++at;
            break;
        case 0x44:  // INC SP
            sim::IncrementStackPointer(sp, regs.flags);
            ++at;
            break;
        case 0x90:  // NOP
            ++at;
            break;
        case 0xCA:  // RETF n: back to the caller
            return;
        default: sim::Fault("the interrupt stub holds an instruction it cannot run");
        }
    }
    sim::Fault("the interrupt stub runs past its end");
}

uint8_t PcPeekByte(uint16_t segment, uint16_t offset) {
    return sim::ReadMemoryByte(segment, offset);
}

void PcPokeByte(uint16_t segment, uint16_t offset, uint8_t value) {
    sim::WriteMemoryByte(segment, offset, value);
}

uint16_t PcPeekWord(uint16_t segment, uint16_t offset) {
    return sim::ReadMemoryWord(segment, offset);
}

void PcPokeWord(uint16_t segment, uint16_t offset, uint16_t value) {
    sim::WriteMemoryWord(segment, offset, value);
}

uint16_t PcDataSegment() { return sim::layout::kProgramSegment; }

// The program's objects are host objects; each gets a range of offsets in
// the data segment, so requests with DS:DX reach it. An object inside one
// already placed keeps that place. Placed objects whose host storage the new
// one overlaps are gone (their stack storage was reused), and so are those
// whose offsets the new place takes when the range starts over.
uint16_t PcNearOffset(const void* object, size_t size) {
    sim::PcState& pc = sim::ActivePc();
    auto* host = static_cast<uint8_t*>(const_cast<void*>(object));
    const auto address = reinterpret_cast<uintptr_t>(host);
    const uint32_t length = static_cast<uint32_t>(std::max<size_t>(size, 1));
    if (size > sim::layout::kNearObjectsEnd - sim::layout::kNearObjectsStart) {
        sim::Fault("an object too large for the data segment");
    }
    for (const sim::NearObject& placed : pc.nearObjects) {
        const auto start = reinterpret_cast<uintptr_t>(placed.host);
        if (address >= start && address + length <= start + placed.size) {
            return static_cast<uint16_t>(placed.offset + (address - start));
        }
    }
    std::erase_if(pc.nearObjects, [&](const sim::NearObject& placed) {
        const auto start = reinterpret_cast<uintptr_t>(placed.host);
        return address < start + placed.size && start < address + length;
    });
    if (pc.nextNearOffset + length > sim::layout::kNearObjectsEnd) {
        pc.nextNearOffset = sim::layout::kNearObjectsStart;
    }
    const uint32_t offset = pc.nextNearOffset;
    pc.nextNearOffset += (length + 1) & ~1u;
    std::erase_if(pc.nearObjects, [&](const sim::NearObject& placed) {
        return offset < placed.offset + placed.size && placed.offset < offset + length;
    });
    pc.nearObjects.push_back(sim::NearObject{offset, length, host});
    return static_cast<uint16_t>(offset);
}

FarAddress PcCriticalErrorTrap() { return sim::layout::kCriticalErrorTrap; }

// Also outside a run: the tests call the program's operations directly.
void PcAssert(bool holds, const char* broken) {
    if (holds) return;
    fprintf(stderr, "broken precondition: %s\n", broken);
    abort();
}

// The tail up to its first carriage return or zero byte, as DOS hands it
// over: a host argument may hold either, a DOS command line cannot.
PcText PcCommandTail() {
    sim::PcState& pc = sim::ActivePc();
    size_t length = 0;
    while (pc.commandTail[length] != 13 && pc.commandTail[length] != 0) ++length;
    return PcText{pc.commandTail.data(), length};
}

PcText PcEnvironmentValue(const char* name) {
    sim::PcState& pc = sim::ActivePc();
    const std::string wanted = std::string(name) + "=";
    auto stored = pc.environmentValues.find(wanted);
    if (stored == pc.environmentValues.end()) {
        const auto& environment = pc.setup->environment;
        const auto entry = std::find_if(environment.begin(), environment.end(),
                                        [&](std::string_view e) { return e.starts_with(wanted); });
        if (entry == environment.end()) return PcText{nullptr, 0};
        std::vector<uint8_t> value(entry->begin() + static_cast<ptrdiff_t>(wanted.size()),
                                   entry->end());
        value.push_back(0);  // as the environment block ends each string
        stored = pc.environmentValues.emplace(wanted, std::move(value)).first;
    }
    return PcText{stored->second.data(), stored->second.size() - 1};
}
