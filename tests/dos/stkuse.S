// The INT 21h handler of STKUSE.COM. At every end of a program (AH=4Ch) it
// measures, in that program's stack segment, how far below the top (FFF0h)
// the stack went: the start-up code of this build fills the free stack with
// 5Ah, so the deepest point lies above the highest run of 64 such bytes. The
// greatest depth seen is kept; STKUSE.COM /R asks for it with AX=CE5Ah
// (answer AX=5ACEh, BX = the depth). Programs whose stack shows no such run
// (not of this build) are not counted.
    .code16

    .section .data.StackUseData, "aw", @progbits
    .globl StackUseOldInt21
    .p2align 1
StackUseOldInt21: .word 0, 0            // offset, segment
deepest:          .word 0

    .set TOP, 0xFFF0
    .set RUN, 64

    .section .text.StackUseInt21, "ax", @progbits
    .globl StackUseInt21
StackUseInt21:
    cmpw $0xCE5A, %ax
    jne 1f
    movw $0x5ACE, %ax
    movw %cs:deepest, %bx
    iretw
1:  cmpb $0x4C, %ah
    jne 9f
    pushw %ax
    pushw %cx
    pushw %si
    pushw %ds
    movw %ss, %ax
    movw %ax, %ds
    movw $TOP, %si
    xorw %cx, %cx
2:  cmpw $0x100, %si
    jbe 8f                      // no run: not one of ours
    decw %si
    cmpb $0x5A, (%si)
    je 3f
    xorw %cx, %cx
    jmp 2b
3:  incw %cx
    cmpw $RUN, %cx
    jb 2b
    movw $TOP - RUN, %ax
    subw %si, %ax               // TOP - (SI + RUN)
    cmpw %cs:deepest, %ax
    jbe 8f
    movw %ax, %cs:deepest
8:  popw %ds
    popw %si
    popw %cx
    popw %ax
9:  ljmpw *%cs:StackUseOldInt21

    .section .note.GNU-stack, "", @progbits
