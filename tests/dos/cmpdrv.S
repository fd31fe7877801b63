// The interrupt handlers of CMPDRV.COM. They run on the caller's stack with
// the caller's DS, so their own data is reached through CS.
    .code16

    .section .data.CompressionData, "aw", @progbits
    .globl CompressionOldInt21, CompressionOldInt25, CompressionDrives, CompressionRecord
    .p2align 1
CompressionOldInt21: .word 0, 0         // offset, segment
CompressionOldInt25: .word 0, 0
CompressionDrives:   .long 0            // bit 0: A:
CompressionRecord:   .fill 64, 1, 0     // A55Ah, version, ..., marker byte at 3Eh

    .set MARKER, 0x3E

// INT 25h: the probe fills the caller's DS:BX buffer and returns as INT 25h
// does, with RETF and the flags word left on the stack. Other reads go on.
    .section .text.CompressionInt25, "ax", @progbits
    .globl CompressionInt25
CompressionInt25:
    cmpb $0xCD, %al
    jne 1f
    movw $0xCDCD, (%bx)
    movw $1, 2(%bx)
    movw $CompressionRecord, 4(%bx)
    movw %cs, 6(%bx)
    clc
    lretw
1:  ljmpw *%cs:CompressionOldInt25

// INT 21h: IOCTL 4408h or 440Eh for a served drive (BL, 1 = A) writes the
// drive's number (0 = A) into the marker byte; the request then goes on to
// DOS unchanged.
    .section .text.CompressionInt21, "ax", @progbits
    .globl CompressionInt21
CompressionInt21:
    cmpw $0x4408, %ax
    je 1f
    cmpw $0x440E, %ax
    jne 2f
1:  pushw %bx
    xorb %bh, %bh
    decw %bx
    cmpw $26, %bx               // BL = 0 (the default drive) wraps above
    jae 3f
    btw %bx, %cs:CompressionDrives
    jnc 3f
    movb %bl, %cs:CompressionRecord + MARKER
3:  popw %bx
2:  ljmpw *%cs:CompressionOldInt21

    .section .note.GNU-stack, "", @progbits
