// The DOS call gateway: every drive request goes through it, with a
// critical-error trap on INT 24h for the length of the call, so a drive that
// is not ready comes back as an error result instead of DOS's prompt. The
// other services are issued directly, with CallInterruptDirect.
#pragma once

#include "pc/pc.h"

// The INT 24h vector in force when the current call installed the trap.
extern FarAddress SavedCriticalVector;

// The stub for INT n: CDh n, then RETF 6 and a filler byte; for 25h and 26h
// CDh n, CLI, INC SP, INC SP, STI, NOP, RETF 10 (drops the flags word those
// interrupts leave on the stack).
InterruptStub BuildInterruptStub(uint8_t number);

// Fields ax..flags of `in` are loaded, fields ax..flags of `out` written;
// DS and ES hold the program's data segment. A number outside 0..255 does
// nothing. `in` and `out` may be the same record.
void InvokeInterrupt(uint16_t number, const RegisterSet& in, RegisterSet& out);
// The same with DS and ES: a field of FFFFh leaves the register at the
// program's data segment, any other value is loaded unchanged.
void InvokeInterruptExtended(uint16_t number, const RegisterSet& in, RegisterSet& out);

// A request record with every field zero and DS = ES = the program's data
// segment.
RegisterSet DosRequest(uint16_t ax);

// Issues INT `number` directly, without the critical-error trap.
void CallInterruptDirect(uint8_t number, RegisterSet& regs);

// Clears the trapped error code and the saved vector.
void ResetGateway();
