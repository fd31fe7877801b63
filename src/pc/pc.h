// The PC as the program sees it: software interrupts with register records,
// far memory, the program's own data segment, the command tail and the
// environment, and the check of a precondition. Two implementations stand
// behind this header: real DOS (KOBAL.COM) and the simulated PC of the
// native program. Nothing else in the program knows which one it runs on.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "pc/cpu.h"
#include "pc/register_layout.h"

// The register record of a software interrupt. Callers read the fields as
// two's-complement values (FFFFh reads as -1). The real-mode interrupt code
// finds the fields at the offsets of pc/register_layout.h.
struct RegisterSet {
    uint16_t ax;
    uint16_t bx;
    uint16_t cx;
    uint16_t dx;
    uint16_t bp;
    uint16_t si;
    uint16_t di;
    uint16_t flags;
    uint16_t ds;
    uint16_t es;
};
static_assert(sizeof(RegisterSet) == REGISTER_SET_SIZE, "ten 16-bit words");
static_assert(offsetof(RegisterSet, ax) == REGISTER_SET_AX);
static_assert(offsetof(RegisterSet, bx) == REGISTER_SET_BX);
static_assert(offsetof(RegisterSet, cx) == REGISTER_SET_CX);
static_assert(offsetof(RegisterSet, dx) == REGISTER_SET_DX);
static_assert(offsetof(RegisterSet, bp) == REGISTER_SET_BP);
static_assert(offsetof(RegisterSet, si) == REGISTER_SET_SI);
static_assert(offsetof(RegisterSet, di) == REGISTER_SET_DI);
static_assert(offsetof(RegisterSet, flags) == REGISTER_SET_FLAGS);
static_assert(offsetof(RegisterSet, ds) == REGISTER_SET_DS);
static_assert(offsetof(RegisterSet, es) == REGISTER_SET_ES);

// A few bytes of 8086 code that issue INT n and far-return: what makes the
// interrupt number a run-time value. Built by BuildInterruptStub.
struct InterruptStub {
    uint8_t bytes[10];
    uint8_t length;
};
static_assert(offsetof(InterruptStub, length) == INTERRUPT_STUB_LENGTH);

struct FarAddress {
    uint16_t segment;
    uint16_t offset;
};

// A run of bytes handed over by the PC (command tail, environment value).
// The storage is the program's for the whole run: it may rewrite the bytes
// in place (the command is upper-cased and cut down where it stands).
struct PcText {
    uint8_t* bytes;
    size_t length;
};

// Runs the stub with every register of `regs` loaded: AX to DI, BP, DS, ES
// exactly as given, FLAGS as given. On return `regs` holds every register and
// the FLAGS register as the stub left them.
void PcRunInterruptStub(const InterruptStub& stub, RegisterSet& regs);

// Far memory.
uint8_t PcPeekByte(uint16_t segment, uint16_t offset);
void PcPokeByte(uint16_t segment, uint16_t offset, uint8_t value);
uint16_t PcPeekWord(uint16_t segment, uint16_t offset);
void PcPokeWord(uint16_t segment, uint16_t offset, uint16_t value);

// The program's data segment (also its code and stack segment), and the
// offset in it of one of the program's own objects of `size` bytes, for
// requests that take a DS-relative address.
uint16_t PcDataSegment();
uint16_t PcNearOffset(const void* object, size_t size);

// The program's critical-error handler (it stores DI + 13h into
// TrappedErrorCode and returns to the interrupted program), as a far address
// for the INT 24h vector.
FarAddress PcCriticalErrorTrap();
// 0 while no critical error has occurred during the current gateway call;
// otherwise 13h plus the DOS critical-error code. Written by the trap of
// either platform, cleared and read by the gateway.
extern volatile uint16_t TrappedErrorCode;

// The command tail as DOS hands it over, up to (not including) its closing
// carriage return or zero byte.
PcText PcCommandTail();

// The value of the environment variable whose name is exactly `name`, or
// a text of length 0 with bytes == nullptr when it is not set.
PcText PcEnvironmentValue(const char* name);

// Where the program's console has its cursor: row and column from 1, the
// column one past the last while a wrap is pending; row 0 before the
// console has started. Defined by the program, for the simulated PC, which
// leaves the cursor there when a run ends; real DOS does not ask.
struct ProgramCursor {
    int row;
    int column;
};
ProgramCursor ConsoleCursor();

// A precondition of the program's own code: when `holds` is false, the
// simulated PC stops the process with `broken` (the operation and what it
// needs) on standard error. KOBAL.COM checks nothing: its PcAssert is empty,
// and the check and its text cost it no byte.
void PcAssert(bool holds, const char* broken);
