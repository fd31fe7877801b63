// The INT 21h handler of FULLDISK.COM: a write to handle 1 (AH=40h,
// BX = 1) takes at most the bytes still free; the rest of the request is
// not written and AX says how many were, as DOS answers on a full disk.
    .code16

    .section .data.FullDiskData, "aw", @progbits
    .globl FullDiskOldInt21, FullDiskRoom
    .p2align 1
FullDiskOldInt21:  .word 0, 0           // offset, segment
FullDiskRoom:      .word 0              // bytes still free

    .section .text.FullDiskInt21, "ax", @progbits
    .globl FullDiskInt21
FullDiskInt21:
    cmpb $0x40, %ah
    jne pass
    cmpw $1, %bx
    jne pass
    cmpw %cs:FullDiskRoom, %cx
    jbe 1f
    movw %cs:FullDiskRoom, %cx
1:  pushfw                      // as an INT: the old handler irets
    lcallw *%cs:FullDiskOldInt21
    jc 2f
    subw %ax, %cs:FullDiskRoom
2:  lretw $2                    // the flags of now: carry as DOS left it
pass:
    ljmpw *%cs:FullDiskOldInt21

    .section .note.GNU-stack, "", @progbits
