// Software interrupts with a register record, and the critical-error
// handler. Called from compiled code (-mregparm=3): a 32-bit call, the
// first arguments in EAX and EDX, EBX/ESI/EDI/EBP kept, retl.
    .code16

#include "pc/critical_error.h"
#include "pc/register_layout.h"

// extern "C" void DosRunStub(const InterruptStub* stub, RegisterSet* regs)
//
// Copies the stub's bytes onto the stack, pushes the far address of the
// continuation below them and the far address of the stub below that, loads
// every register from the record (BP and then FLAGS last) and far-returns
// into the stub. The stub runs INT n and far-returns to the continuation;
// its RETF operand removes the stub's own bytes, so SP is back where it was.
    .section .text.DosRunStub, "ax", @progbits
    .globl DosRunStub
DosRunStub:
    pushl %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    pushw %ds
    pushw %es
    pushfl
    movl %eax, %esi             // stub
    movl %edx, %ebx             // regs
    pushw %bx                   // the record, for the continuation
    cld
    movzbw INTERRUPT_STUB_LENGTH(%si), %cx
    subw %cx, %sp
    movw %sp, %di
    movw %sp, %dx
    rep movsb                   // DS = ES = SS: onto the stack
    pushw %cs
    pushw $continuation
    pushw %cs
    pushw %dx

    pushw REGISTER_SET_FLAGS(%bx)
    pushw REGISTER_SET_BP(%bx)
    pushw REGISTER_SET_ES(%bx)
    pushw REGISTER_SET_DS(%bx)
    pushw REGISTER_SET_SI(%bx)
    movw REGISTER_SET_AX(%bx), %ax
    movw REGISTER_SET_CX(%bx), %cx
    movw REGISTER_SET_DX(%bx), %dx
    movw REGISTER_SET_DI(%bx), %di
    movw REGISTER_SET_BX(%bx), %bx
    popw %si
    popw %ds
    popw %es
    popw %bp
    popfw
    lretw

continuation:
    // Every register as the interrupt left it, FLAGS first, onto the stack;
    // then the frame is found again through SS, which the stub left alone.
    pushfw
    pushw %es
    pushw %ds
    pushw %bp
    pushw %di
    pushw %si
    pushw %dx
    pushw %cx
    pushw %bx
    pushw %ax
    movw %ss, %ax
    movw %ax, %ds
    movw %sp, %bp
    movw 20(%bp), %bx           // the record
    popw REGISTER_SET_AX(%bx)
    popw REGISTER_SET_BX(%bx)
    popw REGISTER_SET_CX(%bx)
    popw REGISTER_SET_DX(%bx)
    popw REGISTER_SET_SI(%bx)
    popw REGISTER_SET_DI(%bx)
    popw REGISTER_SET_BP(%bx)
    popw REGISTER_SET_DS(%bx)
    popw REGISTER_SET_ES(%bx)
    popw REGISTER_SET_FLAGS(%bx)
    addw $2, %sp
    popfl                       // the caller's direction and interrupt flags
    popw %es
    popw %ds
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    retl

// The INT 24h handler. DOS enters it on the stack of the failing INT 21h
// call: its own IP, CS and FLAGS, then that call's AX, BX, CX, DX, SI, DI,
// BP, DS, ES, then the call's return frame. It records the error, unwinds
// DOS's frame and returns straight to the caller of INT 21h, as if DOS had
// answered; DOS never gets an action code. SS is the program's segment here.
    .section .text.DosCriticalErrorTrap, "ax", @progbits
    .globl DosCriticalErrorTrap
DosCriticalErrorTrap:
    sti
    addw $6, %sp
    andw $0x00FF, %di           // the error code: DOS leaves DI's high
    addw $CRITICAL_ERROR_BASE, %di  // byte undefined
    movw %di, %ss:TrappedErrorCode
    popw %ax
    popw %bx
    popw %cx
    popw %dx
    popw %si
    popw %di
    popw %bp
    popw %ds
    popw %es
    iretw

    .section .note.GNU-stack, "", @progbits
