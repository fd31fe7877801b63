// Entry of a .COM program. DOS jumps to offset 100h with CS = DS = ES = SS
// = the program segment prefix. The compiled code expects a flat 64 KB
// segment: every segment register equal, a 32-bit ESP whose top half is 0
// (it addresses the stack through ESP), a clear direction flag, .bss zeroed
// and the global constructors run. It needs a 386 (32-bit registers); no
// coprocessor (the code has no x87 instruction).
    .code16
    .section .text.com_entry, "ax", @progbits
    .globl _start
_start:
    cld
    // 386 check in 8086 code. Flags bits 12-15 always read 1 on an 8086 and
    // bits 12-14 always read 0 on a 286 in real mode; a 386 keeps them.
    pushf
    pop %bx                     // the flags as found
    mov %bx, %ax
    and $0x0FFF, %ax
    push %ax
    popf
    pushf
    pop %ax
    and $0xF000, %ax
    cmp $0xF000, %ax
    je no_386
    mov $0x7000, %ax
    push %ax
    popf
    pushf
    pop %ax
    push %bx
    popf
    test $0x7000, %ax
    jz no_386

    // The stack goes to the top of the segment when DOS gave the program
    // 64 KB or more (PSP word 02h: the paragraph after its memory), else to
    // the top of what it gave, which must leave the stack room behind .bss.
    mov %cs, %ax
    mov 0x02, %bx
    sub %ax, %bx
    cmp $0x1000, %bx
    jae 1f
    shl $4, %bx
    sub $0x10, %bx
    cmp $__stack_limit, %bx
    jb no_memory
    jmp 2f
1:  mov $0xFFF0, %bx
2:  cli
    mov %ax, %ss
    movzwl %bx, %esp
    sti

    mov $__bss_start, %di
    mov $__bss_end, %cx
    sub %di, %cx
    xor %al, %al
    rep stosb
    // The free stack gets a known byte, so that a later program can tell
    // how deep the stack went (STKUSE.COM in the DOS suite).
    mov %sp, %cx
    sub %di, %cx
    mov $0x5A, %al
    rep stosb

    mov $__init_array_start, %si
3:  cmp $__init_array_end, %si
    jae 4f
    calll *(%si)                // compiled code: 32-bit call and return
    add $4, %si
    jmp 3b
4:  calll _Z11ProgramMainv
    mov $0x4C00, %ax            // ProgramMain ends the program itself
    int $0x21

no_386:
    mov $message_386, %dx
    jmp refuse
no_memory:
    mov $message_memory, %dx
refuse:
    mov $0x09, %ah
    int $0x21
    mov $0x4C01, %ax
    int $0x21

    .section .rodata.com_entry, "a", @progbits
message_386:
    .ascii "This program needs a 386 or later processor.\r\n$"
message_memory:
    .ascii "Not enough memory for this program.\r\n$"

    .section .note.GNU-stack, "", @progbits
