// Depth checks of the two stacks: the C stack of the interpreter thread and the Python stack, the arena in
// which the virtual machine places the frames of bytecode functions.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "py/runtime.h"
#include "py/state.h"

// C stack. The top is the outermost (highest) address of the thread's stack; the limit is how many bytes
// below it the interpreter may use before hv_cstack_check raises.
void hv_stack_ctrl_init(void);  // the top becomes the current stack position
void hv_stack_set_top(void *top);
void hv_stack_set_limit(size_t limit);
// Bytes of C stack in use below the recorded top.
size_t hv_stack_usage(void);

// Bytes in use below the recorded top at `here`; a position above the top (a caller of the frame that
// recorded it) uses none of the budget.
inline size_t hv_stack_usage_at(uintptr_t here) {
    uintptr_t top = uintptr_t(HV_STATE_THREAD(stack_top));
    return top > here ? size_t(top - here) : 0;
}

// Raises RuntimeError "maximum recursion depth exceeded" when the C stack use reaches the limit. Inline:
// every Python call checks, so the position measured is the frame of the function that checks.
inline __attribute__((always_inline)) void hv_cstack_check(void) {
    if (hv_stack_usage_at(uintptr_t(__builtin_frame_address(0))) >= HV_STATE_THREAD(stack_limit)) {
        hv_raise_recursion_depth();
    }
}

// Python stack: a bump allocator over [start, end). Allocations are rounded up to 8 bytes and freed in
// reverse order; freeing a block frees everything allocated after it. A non-local return restores the
// current position saved at the matching push.
void hv_pystack_init(void *start, void *end);
[[noreturn]] void hv_pystack_exhausted(void);
// Raises RuntimeError "pystack exhausted" (and changes nothing) when the arena is too small. Inline: every
// Python call places its frame here.
inline void *hv_pystack_alloc(size_t n_bytes) {
    constexpr size_t align = 8;
    uint8_t *cur = HV_STATE_THREAD(pystack_cur);
    size_t rounded = (n_bytes + align - 1) & ~(align - 1);
    // A size so large that rounding wraps is too large too.
    if (rounded < n_bytes || rounded > size_t(HV_STATE_THREAD(pystack_end) - cur)) {
        hv_pystack_exhausted();
    }
    HV_STATE_THREAD(pystack_cur) = cur + rounded;
    return cur;
}
// Only a block below the current position can be freed; anything else would hand out live frames again.
inline void hv_pystack_free(void *ptr) {
    uint8_t *p = (uint8_t *)ptr;
    if (p >= HV_STATE_THREAD(pystack_start) && p <= HV_STATE_THREAD(pystack_cur)) {
        HV_STATE_THREAD(pystack_cur) = p;
    }
}
// Bytes in use and bytes left.
size_t hv_pystack_usage(void);
size_t hv_pystack_limit(void);
