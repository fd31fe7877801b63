// The simulated PC: one run of the program on a machine, and the PC
// boundary of pc/pc.h over it: the CPU work of the interrupt stub, far
// memory, the places of the program's own objects in its data segment, the
// command tail and the environment.
#include "platform/sim/pc/simulated_pc.h"

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>

#include "app/driver.h"
#include "dos/dos_services.h"
#include "pc/dos_records.h"
#include "platform/sim/pc/pc_state.h"
#include "platform/sim/pc/simulated_dos.h"
#include "platform/sim/pc/video_bios.h"

namespace sim {
namespace {

// Flags as the FLAGS register holds them: bit 1 always set, bits 3, 5 and
// 15 always clear.
uint16_t LoadFlags(uint16_t flags) {
    return static_cast<uint16_t>((flags & kHeldFlags) | kAlwaysSetFlags);
}

// INC SP: every status flag but CF follows the result.
void IncrementStackPointer(uint16_t& sp, uint16_t& flags) {
    sp = static_cast<uint16_t>(sp + 1);
    uint16_t status = 0;
    if (sp == 0x8000) status |= kOverflowFlag;
    if (sp & 0x8000) status |= kSignFlag;
    if (sp == 0) status |= kZeroFlag;
    if ((sp & 0x0F) == 0) status |= kAuxiliaryFlag;
    if ((__builtin_popcount(sp & 0xFF) & 1) == 0) status |= kParityFlag;
    flags = static_cast<uint16_t>((flags & ~kIncrementStatusFlags) | status);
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

RunResult RunWithin(Machine& machine, const RunSetup& setup, void (*body)()) {
    PcState pc;
    EnterPc(pc);
    pc.machine = &machine;
    pc.setup = &setup;
    pc.memory.Clear();
    pc.screen = setup.output == OutputKind::Screen;
    pc.columns = std::clamp(setup.columns, 1, 255);
    pc.rows = std::clamp(setup.rows, 2, 255);
    pc.commandTail.assign(setup.commandTail.begin(), setup.commandTail.end());
    pc.commandTail.push_back(13);  // as DOS ends the tail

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
        const ProgramCursor console = ConsoleCursor();
        if (console.row > 0) {
            result.cursorRow = console.row;
            result.cursorColumn = console.column;
        } else {
            // No console was started: the BIOS's cursor.
            const uint16_t position =
                ReadMemoryWord(Service::kBiosDataSegment, Service::kBiosCursorPositions);
            result.cursorRow = High(position) + 1;
            result.cursorColumn = Low(position) + 1;
        }
    }
    LeavePc();
    return result;
}

RunResult RunProgram(Machine& machine, const RunSetup& setup) {
    return RunWithin(machine, setup, ProgramBody);
}

}  // namespace sim

// The PC boundary of the program, on the simulated PC.

void PcRunInterruptStub(const InterruptStub& stub, RegisterSet& regs) {
    sim::ActivePc();
    uint16_t sp = sim::layout::kStubStackPointer;
    regs.flags = sim::LoadFlags(regs.flags);
    size_t at = 0;
    while (at < stub.length && at < sizeof stub.bytes) {
        switch (stub.bytes[at]) {
        case Opcode::kInt:
            if (at + 1 >= stub.length) sim::PcFault("INT without its number");
            sim::RunInterrupt(stub.bytes[at + 1], regs, sp);
            at += 2;
            break;
        case Opcode::kCli:
            regs.flags = static_cast<uint16_t>(regs.flags & ~kInterruptFlag);
            ++at;
            break;
        case Opcode::kSti:
            regs.flags |= kInterruptFlag;
            ++at;
            break;
        case Opcode::kIncSp:
            sim::IncrementStackPointer(sp, regs.flags);
            ++at;
            break;
        case Opcode::kNop: ++at; break;
        case Opcode::kRetfImmediate:  // back to the caller
            return;
        default: sim::PcFault("the interrupt stub holds an instruction it cannot run");
        }
    }
    sim::PcFault("the interrupt stub runs past its end");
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
        sim::PcFault("an object too large for the data segment");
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
