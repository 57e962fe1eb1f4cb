// Register capture for the 32-bit x86 host build: ebx, esi, edi, ebp are callee-saved.
#include "py/gchelper.h"

uintptr_t gc_helper_get_regs_and_sp(uintptr_t regs[GC_HELPER_REGS_WORDS]) {
    uintptr_t sp;
    __asm__ volatile(
        "movl %%ebx, 0(%1)\n\t"
        "movl %%esi, 4(%1)\n\t"
        "movl %%edi, 8(%1)\n\t"
        "movl %%ebp, 12(%1)\n\t"
        "movl %%esp, %0\n\t"
        : "=r"(sp)
        : "r"(regs)
        : "memory");
    for (unsigned i = 4; i < GC_HELPER_REGS_WORDS; ++i) {
        regs[i] = 0;
    }
    regs[4] = sp;
    return sp;
}
