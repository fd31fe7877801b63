// Where the real-mode interrupt code finds the fields of the register record
// and of the interrupt stub: byte offsets, as plain definitions so that the
// assembly includes this file too. pc/pc.h holds the records to them.
#pragma once

#define REGISTER_SET_AX 0
#define REGISTER_SET_BX 2
#define REGISTER_SET_CX 4
#define REGISTER_SET_DX 6
#define REGISTER_SET_BP 8
#define REGISTER_SET_SI 10
#define REGISTER_SET_DI 12
#define REGISTER_SET_FLAGS 14
#define REGISTER_SET_DS 16
#define REGISTER_SET_ES 18
#define REGISTER_SET_SIZE 20

#define INTERRUPT_STUB_LENGTH 10
