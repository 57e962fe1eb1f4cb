// The interpreter state: everything the interpreter keeps between calls, in one record hv_state_ctx, made
// fresh for every program run (hv_init). It has three parts: the thread state (C and Python stacks, current
// namespaces, the handler chain, the pending exception), the VM state (interned-string pools, pre-allocated
// exceptions, module registry, sys, the filesystem's mounts) and the heap's memory state.
//
// Layout invariant the collector relies on: the words from thread.dict_locals up to (not including)
// vm.qstr_last_chunk are the state's roots, 55 consecutive words in exactly this order. The four words from
// vm.vfs_mount_table on are scanned separately so that the interned-string chunk under construction stays
// alive. Fields after the roots in each part are not scanned. Add new fields outside the root range unless
// they must keep heap objects alive; then add them inside it and adjust HV_STATE_ROOT_WORDS.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "py/gc.h"
#include "py/nlr.h"
#include "py/obj.h"
#include "py/objdict.h"
#include "py/objexcept.h"
#include "py/qstr.h"

// The action warnings.simplefilter chose (WARNINGS_DEFAULT at the start of every run). One word, as it lies in
// the collector's root range; its values are never heap pointers. MODULE and ONCE are never selected.
enum warnings_action_t : uintptr_t {
    WARNINGS_DEFAULT = 0,
    WARNINGS_ERROR = 1,
    WARNINGS_IGNORE = 2,
    WARNINGS_ALWAYS = 3,
    WARNINGS_MODULE = 4,
    WARNINGS_ONCE = 5,
};

typedef struct hv_state_thread_t {
    // Not scanned.
    char *stack_top;         // outermost address of the interpreter thread's C stack
    size_t stack_limit;      // bytes of C stack the interpreter may use
    uint16_t gc_lock_depth;  // bit 0 set while a collection is in progress
    uint8_t *pystack_start;
    uint8_t *pystack_end;
    uint8_t *pystack_cur;
    // Roots, in this order.
    hv_obj_dict_t *dict_locals;
    hv_obj_dict_t *dict_globals;
    nlr_buf_t *nlr_top;
    nlr_jump_callback_node_t *nlr_jump_callback_top;
    volatile hv_obj_t hv_pending_exception;  // written from interrupt context, see hv_handle_pending
    hv_obj_t stop_iteration_arg;
    warnings_action_t warnings_action;
} hv_state_thread_t;

typedef struct hv_state_vm_t {
    // Roots, in this order (continuing those of the thread state).
    const qstr_pool_t *last_pool;  // newest interned-string pool
    void *m_tracked_head;
    hv_obj_traceback_t hv_emergency_traceback_obj;
    hv_obj_exception_t hv_emergency_exception_obj;
    hv_obj_exception_t hv_kbd_exception;
    hv_obj_exception_t hv_reload_exception;
    hv_obj_dict_t hv_loaded_modules_dict;
    hv_obj_dict_t dict_main;
    hv_obj_dict_t *hv_module_builtins_override_dict;
    hv_obj_t cwd_path;
    hv_obj_t readline_hist[8];
    hv_obj_list_t hv_sys_argv_obj;
    hv_obj_t sys_mutable[1];  // [0]: the sys.path list
    void *vfs_cur;
    void *vfs_mount_table;
    // Not in the root range; the first three are scanned with vfs_mount_table.
    char *qstr_last_chunk;   // heap block new interned strings are appended to, or null
    size_t qstr_last_alloc;  // its size in bytes
    size_t qstr_last_used;   // bytes used in it
    hv_uint_t hv_optimise_value;
} hv_state_vm_t;

typedef struct hv_state_ctx_t {
    hv_state_thread_t thread;
    hv_state_vm_t vm;
    hv_state_mem_t mem;
} hv_state_ctx_t;

extern hv_state_ctx_t hv_state_ctx;

#define HV_STATE_VM(x) (hv_state_ctx.vm.x)
#define HV_STATE_MEM() (hv_state_ctx.mem)
#define HV_STATE_THREAD(x) (hv_state_ctx.thread.x)
#define HV_STATE_PORT HV_STATE_VM

inline void nlr_push_tail(nlr_buf_t *buf) {
    buf->prev = HV_STATE_THREAD(nlr_top);
    buf->ret_val = nullptr;
    buf->pystack = HV_STATE_THREAD(pystack_cur);
    buf->jump_callback_top = HV_STATE_THREAD(nlr_jump_callback_top);
    HV_STATE_THREAD(nlr_top) = buf;
}

inline void nlr_pop(void) { HV_STATE_THREAD(nlr_top) = HV_STATE_THREAD(nlr_top)->prev; }

// The collector's root range: [HV_STATE_ROOTS_START(), HV_STATE_ROOTS_END()).
#define HV_STATE_ROOTS_START() (hv_state_ctx.thread.dict_locals)
#define HV_STATE_ROOTS_END() (hv_state_ctx.vm.qstr_last_chunk)
inline constexpr size_t HV_STATE_ROOT_WORDS = 55;
static_assert(
    offsetof(hv_state_ctx_t, vm) == offsetof(hv_state_ctx_t, thread.warnings_action) + sizeof(warnings_action_t),
    "the thread state's roots continue directly into the VM state's");
static_assert(offsetof(hv_state_ctx_t, vm.qstr_last_chunk) - offsetof(hv_state_ctx_t, thread.dict_locals)
                  == HV_STATE_ROOT_WORDS * sizeof(void *),
    "the root range is 55 consecutive words");
static_assert(offsetof(hv_state_vm_t, qstr_last_chunk) == offsetof(hv_state_vm_t, vfs_mount_table) + sizeof(void *),
    "the interned-string chunk fields follow the mount table head");
