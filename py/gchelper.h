// Capture of the callee-saved processor registers for the collector's stack scan. One implementation per
// processor, chosen by the build: gchelper_<arch>.cpp.
#pragma once

#include <stdint.h>

// Words the capture stores: enough for every supported processor (r4..r11, r12, sp on the Cortex-M33).
inline constexpr unsigned GC_HELPER_REGS_WORDS = 10;

// Stores the callee-saved registers and the stack pointer into `regs` and answers the stack pointer.
uintptr_t gc_helper_get_regs_and_sp(uintptr_t regs[GC_HELPER_REGS_WORDS]);
