// What the fuzz targets over the interpreter share: a fresh collected heap, interned-string pool and
// Python stack for every input, a print sink that discards, and the sanitizer clean-up after a raise.
#pragma once

#include <signal.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include "py/gc.h"
#include "py/qstr.h"
#include "py/stackctrl.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/asan_interface.h>
#define FUZZ_INTERPRETER_ASAN 1
#endif
#endif

namespace fuzz_interpreter {

constexpr size_t HEAP_BYTES = 256 * 1024;
constexpr size_t PYSTACK_BYTES = 4096;
constexpr size_t STACK_LIMIT = 512 * 1024;  // of C stack below the first call; sanitizers make frames big

inline uint8_t *heap;
inline uint8_t *pystack;

// libFuzzer's timeout alarm interrupts whatever runs, possibly between a caught raise and after_raise(),
// when the stack below holds the skipped frames' stale red zones; on that stack the handler's own writes
// would be reported. Its handler is moved to the thread's alternate signal stack (the sanitizer's, or one
// of its own), whose shadow is clean. libFuzzer installs the handler before the first input runs.
inline void alarm_on_alternate_stack() {
    stack_t current;
    if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) != 0) {
        static stack_t own;
        own.ss_size = 256 * 1024;
        own.ss_sp = malloc(own.ss_size);
        own.ss_flags = 0;
        if (own.ss_sp == nullptr || sigaltstack(&own, nullptr) != 0) return;
    }
    struct sigaction action;
    if (sigaction(SIGALRM, nullptr, &action) == 0) {
        action.sa_flags |= SA_ONSTACK;
        sigaction(SIGALRM, &action, nullptr);
    }
}

// Starts an interpreter for one input; the first call also fixes the C-stack bounds.
inline void begin() {
    if (heap == nullptr) {
        alarm_on_alternate_stack();
        char here;
        hv_stack_set_top(&here);
        hv_stack_set_limit(STACK_LIMIT);
        heap = (uint8_t *)aligned_alloc(16, HEAP_BYTES);
        pystack = (uint8_t *)aligned_alloc(16, PYSTACK_BYTES);
    }
    gc_init(heap, heap + HEAP_BYTES);
    qstr_init();
    hv_pystack_init(pystack, pystack + PYSTACK_BYTES);
}

inline void end() { gc_deinit(); }

// After a raise was caught: the non-local return skipped the frames between the raise and the handler
// without telling the sanitizer; clear their stale red zones so that later calls reusing that stack are
// not flagged.
__attribute__((always_inline)) inline void after_raise() {
#if defined(FUZZ_INTERPRETER_ASAN)
    char *sp = (char *)__builtin_frame_address(0);
    __asan_unpoison_memory_region(sp - STACK_LIMIT, STACK_LIMIT);
#endif
}

inline void discard(void *, const char *, size_t) {}

}  // namespace fuzz_interpreter
