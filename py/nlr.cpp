// Non-local return: the handler chain, jump callbacks and the jump itself.
#include "py/nlr.h"

#include "py/state.h"
#include "py/hal.h"

void nlr_push_jump_callback(nlr_jump_callback_node_t *node, nlr_jump_callback_fun_t fun) {
    node->prev = HV_STATE_THREAD(nlr_jump_callback_top);
    node->fun = fun;
    HV_STATE_THREAD(nlr_jump_callback_top) = node;
}

void nlr_pop_jump_callback(bool run_callback) {
    nlr_jump_callback_node_t *top = HV_STATE_THREAD(nlr_jump_callback_top);
    HV_STATE_THREAD(nlr_jump_callback_top) = top->prev;
    if (run_callback) {
        top->fun(top);
    }
}

// The register restore lives in its own function: the built-in longjmp may not share a function with the
// built-in setjmp that filled the buffer.
[[noreturn]] __attribute__((noinline)) static void nlr_resume(nlr_buf_t *top) { __builtin_longjmp(top->regs, 1); }

void nlr_jump(void *val) {
    nlr_buf_t *top = HV_STATE_THREAD(nlr_top);
    if (top == nullptr) {
        hv_hal_fatal_restart(hv_hal_fatal_t::NLR_JUMP_FAIL);
    }
    top->ret_val = val;
    // The callbacks registered after the push, newest first.
    for (;;) {
        nlr_jump_callback_node_t *cb = HV_STATE_THREAD(nlr_jump_callback_top);
        if (cb == nullptr || cb == top->jump_callback_top) {
            break;
        }
        HV_STATE_THREAD(nlr_jump_callback_top) = cb->prev;
        cb->fun(cb);
    }
    HV_STATE_THREAD(pystack_cur) = (uint8_t *)top->pystack;
    HV_STATE_THREAD(nlr_top) = top->prev;
    nlr_resume(top);
}
