// C-stack depth check and the Python-stack arena.
#include "py/stackctrl.h"

#include "py/misc.h"
#include "py/obj.h"
#include "py/runtime.h"
#include "py/state.h"

namespace {

// The current stack position, near enough: the frame of the function this is inlined into.
inline __attribute__((always_inline)) uintptr_t stack_position() { return uintptr_t(__builtin_frame_address(0)); }

}  // namespace

void hv_stack_ctrl_init(void) { HV_STATE_THREAD(stack_top) = (char *)stack_position(); }

void hv_stack_set_top(void *top) { HV_STATE_THREAD(stack_top) = (char *)top; }

void hv_stack_set_limit(size_t limit) { HV_STATE_THREAD(stack_limit) = limit; }

size_t hv_stack_usage(void) { return hv_stack_usage_at(stack_position()); }

void hv_pystack_init(void *start, void *end) {
    HV_STATE_THREAD(pystack_start) = (uint8_t *)start;
    HV_STATE_THREAD(pystack_end) = (uint8_t *)end;
    HV_STATE_THREAD(pystack_cur) = (uint8_t *)start;
}

void hv_pystack_exhausted(void) { hv_raise_RuntimeError(HV_ERROR_TEXT("pystack exhausted")); }

size_t hv_pystack_usage(void) { return size_t(HV_STATE_THREAD(pystack_cur) - HV_STATE_THREAD(pystack_start)); }

size_t hv_pystack_limit(void) { return size_t(HV_STATE_THREAD(pystack_end) - HV_STATE_THREAD(pystack_cur)); }
