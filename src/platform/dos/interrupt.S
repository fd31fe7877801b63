// Software interrupts with a register record, and the critical-error
// handler. Called from compiled code (-mregparm=3): a 32-bit call, the
// first arguments in EAX and EDX, EBX/ESI/EDI/EBP kept, retl.
    .code16

// struct RegisterSet: ax bx cx dx bp si di flags ds es, 16-bit words.
    .set REG_AX, 0
    .set REG_BX, 2
    .set REG_CX, 4
    .set REG_DX, 6
    .set REG_BP, 8
    .set REG_SI, 10
    .set REG_DI, 12
    .set REG_FLAGS, 14
    .set REG_DS, 16
    .set REG_ES, 18
// struct InterruptStub: uint8_t bytes[10], uint8_t length.
    .set STUB_LENGTH, 10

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
    movzbw STUB_LENGTH(%si), %cx
    subw %cx, %sp
    movw %sp, %di
    movw %sp, %dx
    rep movsb                   // DS = ES = SS: onto the stack
    pushw %cs
    pushw $continuation
    pushw %cs
    pushw %dx

    pushw REG_FLAGS(%bx)
    pushw REG_BP(%bx)
    pushw REG_ES(%bx)
    pushw REG_DS(%bx)
    pushw REG_SI(%bx)
    movw REG_AX(%bx), %ax
    movw REG_CX(%bx), %cx
    movw REG_DX(%bx), %dx
    movw REG_DI(%bx), %di
    movw REG_BX(%bx), %bx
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
    popw REG_AX(%bx)
    popw REG_BX(%bx)
    popw REG_CX(%bx)
    popw REG_DX(%bx)
    popw REG_SI(%bx)
    popw REG_DI(%bx)
    popw REG_BP(%bx)
    popw REG_DS(%bx)
    popw REG_ES(%bx)
    popw REG_FLAGS(%bx)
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
    addw $0x13, %di             // byte undefined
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
