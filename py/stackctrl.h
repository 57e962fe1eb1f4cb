// Depth checks of the two stacks: the C stack of the interpreter thread and the Python stack, the arena in
// which the virtual machine places the frames of bytecode functions.
#pragma once

#include <stddef.h>
#include <stdint.h>

// C stack. The top is the outermost (highest) address of the thread's stack; the limit is how many bytes
// below it the interpreter may use before hv_cstack_check raises.
void hv_stack_ctrl_init(void);  // the top becomes the current stack position
void hv_stack_set_top(void *top);
void hv_stack_set_limit(size_t limit);
// Bytes of C stack in use below the recorded top.
size_t hv_stack_usage(void);
// Raises RuntimeError "maximum recursion depth exceeded" when the C stack use reaches the limit.
void hv_cstack_check(void);

// Python stack: a bump allocator over [start, end). Allocations are rounded up to 8 bytes and freed in
// reverse order; freeing a block frees everything allocated after it. A non-local return restores the
// current position saved at the matching push.
void hv_pystack_init(void *start, void *end);
// Raises RuntimeError "pystack exhausted" (and changes nothing) when the arena is too small.
void *hv_pystack_alloc(size_t n_bytes);
void hv_pystack_free(void *ptr);
// Bytes in use and bytes left.
size_t hv_pystack_usage(void);
size_t hv_pystack_limit(void);
