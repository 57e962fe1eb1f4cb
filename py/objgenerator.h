// Generators and coroutines: the wrapper function types that a generator scope's function gets, and the
// instance that holds the whole suspended frame.
#pragma once

#include "py/bc.h"
#include "py/obj.h"

// pend_exc: None when nothing is pending, an exception to throw in at the next resumption (pend_throw), or
// null while the generator runs. A finished generator has code_state.ip null.
typedef struct hv_obj_gen_instance_t {
    hv_obj_base_t base;
    hv_obj_t pend_exc;
    hv_code_state_t code_state;  // with its state slots and exception blocks after it
} hv_obj_gen_instance_t;

extern const hv_obj_type_t hv_type_gen_wrap;
extern const hv_obj_type_t hv_type_coro_wrap;
extern const hv_obj_type_t hv_type_gen_instance;
extern const hv_obj_type_t hv_type_coro_instance;

hv_vm_return_kind_t hv_obj_gen_resume(hv_obj_t self_in, hv_obj_t send_val, hv_obj_t throw_val, hv_obj_t *ret_val);
