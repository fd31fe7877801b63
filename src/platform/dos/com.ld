/* A DOS .COM image: one 64 KB segment for code, data and stack, loaded at
   offset 100h behind the program segment prefix. The start-up code comes
   first because DOS enters the image at its first byte. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

/* The stack room the program needs below the top of its segment. */
__stack_reserve = 0x1800;

SECTIONS
{
    . = 0x100;
    .text : {
        KEEP(*(.text.com_entry))
        *(.text .text.*)
    }
    .rodata : { *(.rodata .rodata.*) }
    .init_array : {
        __init_array_start = .;
        KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
        KEEP(*(.init_array))
        __init_array_end = .;
    }
    .data : { *(.data .data.*) }
    __image_end = .;
    .bss (NOLOAD) : {
        __bss_start = .;
        *(.bss .bss.* COMMON)
        __bss_end = .;
    }
    __stack_limit = __bss_end + __stack_reserve;

    /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) }
}

ASSERT(__stack_limit <= 0xFFF0, "the image, its data and the stack do not fit in one 64 KB segment")
