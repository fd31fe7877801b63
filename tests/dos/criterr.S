// The INT 21h handler of CRITERR.COM. For a served drive, a free-space
// request (AH=36h, DL: 1 = A) or a find-first (AH=4Eh, DS:DX a pattern that
// starts with "d:") enters the installed INT 24h handler as DOS does for a
// drive that is not ready: on the request's stack, its AX, BX, CX, DX, SI,
// DI, BP, DS, ES pushed above the INT 24h frame, DI = 2 (low byte), AH = 0 (a read), AL
// = the drive (0 = A), BP:SI = a device header. A handler that unwinds
// that frame returns straight to the caller. One that returns here (as
// DOS's own prompting handler would) gets "fail": carry set, AX = FFFFh.
//
// Counters, read by CRITERR.COM /R through AX=CE24h (ES:BX = the counters):
// the errors raised, the returns to here, and the requests after which the
// INT 24h vector was back to what it was when CRITERR.COM was installed
// (seen at an INT 21h request after it, before the next get-vector request
// 3524h or the end of the program).
    .code16

    .section .data.CriticalData, "aw", @progbits
    .globl CriticalOldInt21, CriticalHomeInt24, CriticalDrives, CriticalCounters
    .p2align 1
CriticalOldInt21:  .word 0, 0           // offset, segment
CriticalHomeInt24: .word 0, 0
CriticalDrives:    .long 0              // bit 0: A:
CriticalCounters:                       // raised, returned, restored
raised:            .word 0
returned:          .word 0
restored:          .word 0
pending:           .word 0
drive:             .byte 0
    .p2align 1
device_header:     .word 0xFFFF, 0xFFFF, 0x0800
                   .fill 12, 1, 0

    .section .text.CriticalInt21, "ax", @progbits
    .globl CriticalInt21
CriticalInt21:
    cmpw $0, %cs:pending
    je 1f
    pushw %ds
    pushw %ax
    xorw %ax, %ax
    movw %ax, %ds
    movw 0x24 * 4, %ax
    cmpw %cs:CriticalHomeInt24, %ax
    jne 2f
    movw 0x24 * 4 + 2, %ax
    cmpw %cs:CriticalHomeInt24 + 2, %ax
    jne 2f
    incw %cs:restored
    jmp 3f
2:  popw %ax                    // not back yet: missed once the next
    pushw %ax                   // gateway call asks for the vector, or
    cmpw $0x3524, %ax           // at the end of the program
    je 3f
    cmpb $0x4C, %ah
    jne 4f
3:  movw $0, %cs:pending
4:  popw %ax
    popw %ds

1:  cmpw $0xCE24, %ax
    je report
    cmpb $0x36, %ah
    je free_space
    cmpb $0x4E, %ah
    je find_first
pass:
    ljmpw *%cs:CriticalOldInt21

report:
    movw %cs, %ax
    movw %ax, %es
    movw $CriticalCounters, %bx
    movw $0x24CE, %ax
    iretw

free_space:
    pushw %bx
    movzbw %dl, %bx
    decw %bx                    // DL = 0 (the default drive) wraps above
    jmp served
find_first:
    pushw %bx
    movw %dx, %bx
    cmpb $':', 1(%bx)
    jne not_served
    movzbw (%bx), %bx
    andb $0xDF, %bl             // upper case
    subw $'A', %bx
served:
    cmpw $26, %bx
    jae not_served
    btw %bx, %cs:CriticalDrives
    jnc not_served
    movb %bl, %cs:drive
    popw %bx

    pushw %es
    pushw %ds
    pushw %bp
    pushw %di
    pushw %si
    pushw %dx
    pushw %cx
    pushw %bx
    pushw %ax
    incw %cs:raised
    movw $1, %cs:pending
    movw $0xA502, %di           // code 2; DOS leaves the high byte undefined
    movb $0, %ah
    movb %cs:drive, %al
    movw %cs, %bp
    movw $device_header, %si
    int $0x24

    incw %cs:returned
    popw %ax
    popw %bx
    popw %cx
    popw %dx
    popw %si
    popw %di
    popw %bp
    popw %ds
    popw %es
    movw $0xFFFF, %ax
    sti
    stc
    lretw $2                    // the flags of now: carry set

not_served:
    popw %bx
    jmp pass

    .section .note.GNU-stack, "", @progbits
