// Register capture for the Cortex-M33 (Thumb-2): r4..r11 are callee-saved; r12 and sp complete the record.
#include "py/gchelper.h"

uintptr_t gc_helper_get_regs_and_sp(uintptr_t regs[GC_HELPER_REGS_WORDS]) {
    uintptr_t sp;
    __asm__ volatile(
        "str r4, [%1, #0]\n\t"
        "str r5, [%1, #4]\n\t"
        "str r6, [%1, #8]\n\t"
        "str r7, [%1, #12]\n\t"
        "str r8, [%1, #16]\n\t"
        "str r9, [%1, #20]\n\t"
        "str r10, [%1, #24]\n\t"
        "str r11, [%1, #28]\n\t"
        "str r12, [%1, #32]\n\t"
        "mov %0, sp\n\t"
        "str %0, [%1, #36]\n\t"
        : "=&r"(sp)
        : "r"(regs)
        : "memory");
    return sp;
}
