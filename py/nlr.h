// Non-local return: how exceptions travel.
//
// A handler registers a buffer with nlr_push, which returns 0 at once and returns 1 a second time when an
// exception is raised below it (nlr_jump), with buf.ret_val holding the raised object:
//
//     nlr_buf_t nlr;
//     if (nlr_push(&nlr) == 0) {
//         ... code that may raise ...
//         nlr_pop();
//     } else {
//         ... handle (hv_obj_t)nlr.ret_val ...
//     }
//
// Rules that follow from unwinding by a register restore:
// - No object with a destructor may live on the C stack between a handler and the code that may jump to it:
//   a jump skips destructors. Clean-up that must run when an exception passes is registered as a jump
//   callback (nlr_push_jump_callback) instead.
// - Local variables of the handling function that change between nlr_push and the jump must be volatile to
//   have a defined value after the jump.
// - nlr_pop must be called on the normal path before the buffer goes out of scope.
//
// The register save is the compiler's own built-in setjmp/longjmp pair, which saves and restores the frame
// and stack pointers and treats every other register as clobbered at the push point. A jump restores the
// Python-stack pointer saved at the push (freeing frames made after it) and runs, newest first, every jump
// callback registered after the push (those lie deeper on the C stack). The buffer records the newest
// callback at push time, so this does not depend on how a compiler orders the locals of one frame.
#pragma once

#include <stddef.h>

typedef struct nlr_jump_callback_node_t nlr_jump_callback_node_t;
typedef void (*nlr_jump_callback_fun_t)(void *ctx);
struct nlr_jump_callback_node_t {
    nlr_jump_callback_node_t *prev;
    nlr_jump_callback_fun_t fun;  // called with the node's address
};

typedef struct nlr_buf_t {
    struct nlr_buf_t *prev;  // the enclosing buffer; the chain head is nlr_top in the thread state
    void *ret_val;           // the raised object, valid after a jump
    void *regs[5];           // frame pointer, resume address, stack pointer (built-in setjmp layout)
    void *pystack;           // the Python-stack pointer at push time
    nlr_jump_callback_node_t *jump_callback_top;  // the newest jump callback at push time
} nlr_buf_t;

// Links `buf` into the chain and records the Python-stack pointer; nlr_push then saves the registers. Both
// halves are inline (every Python call pushes a buffer); the definitions read the thread state, so they are
// in py/state.h, included at the end of this file.
inline void nlr_push_tail(nlr_buf_t *buf);
#define nlr_push(buf) (nlr_push_tail(buf), __builtin_setjmp((buf)->regs))
inline void nlr_pop(void);
// Raises `val` to the newest handler. Without a handler the board restarts into safe mode
// (SAFE_MODE_NLR_JUMP_FAIL).
[[noreturn]] void nlr_jump(void *val);

void nlr_push_jump_callback(nlr_jump_callback_node_t *node, nlr_jump_callback_fun_t fun);
// Unregisters the newest callback; runs it first when `run_callback` is true.
void nlr_pop_jump_callback(bool run_callback);

// The thread state holds the chain head; it includes this file first for the buffer's type.
#include "py/state.h"
