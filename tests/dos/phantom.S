// The INT 21h handler of PHANTOM.COM: A: and B: as a PC with one floppy
// drive has them. The logical drive map (AX=440Eh, BL = 1 or 2) answers the
// letter in use (AL, 1 = A), or, on a DOS before 3.20, that the request is
// unknown (carry, AX = 1). Every other request on the phantom letter is
// where DOS would stop for a disk swap: the select-disk (AH=0Eh, DL: 0 = A),
// free-space (AH=36h, DL: 1 = A), find-first (AH=4Eh, DS:DX a pattern that
// starts with "d:") and drive IOCTL requests (AH=44h, BL: 1 = A) are
// counted and then go on to DOS.
//
// Counters, read by PHANTOM.COM /R through AX=CE0Eh (ES:BX = the counters):
// the map requests answered, the other requests on the phantom letter.
    .code16

    .section .data.PhantomData, "aw", @progbits
    .globl PhantomOldInt21, PhantomLetter, PhantomInUse, PhantomNoMap, PhantomCounters
    .p2align 1
PhantomOldInt21: .word 0, 0             // offset, segment
PhantomCounters:                        // maps, swaps
maps:            .word 0
swaps:           .word 0
// The IOCTL subfunctions (AL) that name a drive in BL: 04h, 05h, 08h, 09h,
// 0Dh, 0Eh, 0Fh and 11h.
drive_ioctls:    .long 0x0002E330
PhantomLetter:   .byte 0                // 1 = A
PhantomInUse:    .byte 0
PhantomNoMap:    .byte 0                // 1: DOS before 3.20

    .section .text.PhantomInt21, "ax", @progbits
    .globl PhantomInt21
PhantomInt21:
    cmpw $0xCE0E, %ax
    je report
    cmpw $0x440E, %ax
    je drive_map
    cmpb $0x44, %ah
    je ioctl
    cmpb $0x36, %ah
    je free_space
    cmpb $0x0E, %ah
    je select_disk
    cmpb $0x4E, %ah
    je find_first
pass:
    ljmpw *%cs:PhantomOldInt21

report:
    movw %cs, %ax
    movw %ax, %es
    movw $PhantomCounters, %bx
    movw $0x0ECE, %ax
    iretw

drive_map:
    cmpb $1, %bl
    jb pass
    cmpb $2, %bl
    ja pass
    incw %cs:maps
    cmpb $0, %cs:PhantomNoMap
    jne unknown
    movb %cs:PhantomInUse, %al
    sti
    clc
    lretw $2                    // the flags of now: carry clear
unknown:
    movw $1, %ax
    sti
    stc
    lretw $2

ioctl:
    cmpb $0x11, %al
    ja pass
    pushw %bx
    movzbw %al, %bx
    btw %bx, %cs:drive_ioctls
    popw %bx
    jnc pass
    cmpb %cs:PhantomLetter, %bl
    je swap
    jmp pass

free_space:
    cmpb %cs:PhantomLetter, %dl
    je swap
    jmp pass

select_disk:
    pushw %dx
    incb %dl                    // 1 = A
    cmpb %cs:PhantomLetter, %dl
    popw %dx
    je swap
    jmp pass

find_first:
    pushw %bx
    pushw %ax
    movw %dx, %bx
    cmpb $':', 1(%bx)
    jne 1f
    movb (%bx), %al
    andb $0xDF, %al             // upper case
    subb $'A' - 1, %al          // 1 = A
    cmpb %cs:PhantomLetter, %al
1:  popw %ax
    popw %bx
    je swap
    jmp pass

swap:
    incw %cs:swaps
    jmp pass

    .section .note.GNU-stack, "", @progbits
