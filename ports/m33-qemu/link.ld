/* The port's memory map on QEMU's mps2-an505: code and read-only data in the code memory at 0x10000000,
   sized like the board's flash; data, the heap arena and the stack in RAM at 0x38000000, sized like the
   application core's RAM. QEMU loads every section at its load address, so .data is loaded into the code
   memory and copied to RAM by the reset handler, as on hardware. */
MEMORY
{
    FLASH (rx) : ORIGIN = 0x10000000, LENGTH = 1M
    RAM (rwx)  : ORIGIN = 0x38000000, LENGTH = 512K
}

ENTRY(Reset_Handler)
STACK_BYTES = 32K;
HANDLER_STACK_BYTES = 1K;

SECTIONS
{
    .text :
    {
        KEEP(*(.vectors))
        *(.text .text.*)
        /* The C library's start and end routines stay inside .text so that nothing lands at 0. */
        KEEP(*(.init))
        KEEP(*(.fini))
        *(.rodata .rodata.*)
        . = ALIGN(4);
    } > FLASH

    .ARM.extab : { *(.ARM.extab* .gnu.linkonce.armextab.*) } > FLASH
    .ARM.exidx : { __exidx_start = .; *(.ARM.exidx* .gnu.linkonce.armexidx.*) __exidx_end = .; } > FLASH

    .init_array :
    {
        . = ALIGN(4);
        __init_array_start = .;
        KEEP(*(SORT(.init_array.*)))
        KEEP(*(.init_array))
        __init_array_end = .;
    } > FLASH

    .data :
    {
        . = ALIGN(8);
        _data_start = .;
        *(.data .data.*)
        . = ALIGN(8);
        _data_end = .;
    } > RAM AT > FLASH
    _data_load = LOADADDR(.data);

    .bss (NOLOAD) :
    {
        . = ALIGN(8);
        _bss_start = .;
        *(.bss .bss.* COMMON)
        . = ALIGN(8);
        _bss_end = .;
    } > RAM

    .stack (NOLOAD) :
    {
        . = ALIGN(8);
        _handler_stack_bottom = .;
        . += HANDLER_STACK_BYTES;
        _handler_stack_top = .;
        _stack_bottom = .;
        . += STACK_BYTES;
        _stack_top = .;
    } > RAM

    /* What remains of the RAM: the C library's own heap (the interpreter never uses it). */
    _c_heap_start = ALIGN(8);
    _c_heap_end = ORIGIN(RAM) + LENGTH(RAM);
    ASSERT(_c_heap_end - _c_heap_start >= 4K, "no room for the C library's heap")
}
