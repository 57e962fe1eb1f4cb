// Raw code records, and function objects made from them at run time; see py/emitglue.h.
#include "py/emitglue.h"

#include "py/bc.h"
#include "py/objdict.h"
#include "py/objfun.h"
#include "py/objgenerator.h"
#include "py/objtuple.h"
#include "py/runtime.h"

// Creates raw code records, fills them with finished bytecode and turns them into callable
// objects. A new record must go through hv_emit_glue_assign_bytecode before a function is made
// from it, because the signature is decoded from its code. A closure is that same function object
// wrapped together with its cells.
hv_raw_code_t *hv_emit_glue_new_raw_code(void) {
    hv_raw_code_t *rc = m_new_obj(hv_raw_code_t);  // zero-filled
    rc->kind = HV_CODE_UNIFIED;
    return rc;
}

void hv_emit_glue_assign_bytecode(
    hv_raw_code_t *rc, const uint8_t *code, hv_raw_code_t **children, uint16_t scope_flags) {
    rc->kind = HV_CODE_BYTECODE;
    rc->is_generator = (scope_flags & HV_SCOPE_FLAG_GENERATOR) != 0;
    // The field is one bit wide: storing the masked 0x10 directly would leave 0, hence the
    // comparison.
    rc->is_async = (scope_flags & HV_SCOPE_FLAG_ASYNC) != 0;
    // Only the pointers are kept, so the code and child table must outlive the record and
    // functions made from it.
    rc->fun_data = code;
    rc->children = children;
}

hv_obj_t hv_make_function_from_proto_fun(
    const hv_raw_code_t *rc, const hv_module_context_t *context, const hv_obj_t *def_args) {
    hv_obj_t def_pos = def_args != nullptr ? def_args[0] : HV_OBJ_NULL;
    hv_obj_t def_kw = def_args != nullptr ? def_args[1] : HV_OBJ_NULL;
    size_t n_def = 0;
    if (def_pos != HV_OBJ_NULL) {
        if (!hv_obj_is_type(def_pos, &hv_type_tuple)) {
            hv_raise_TypeError(HV_ERROR_TEXT("defaults don't match the function"));
        }
        n_def = ((hv_obj_tuple_t *)HV_OBJ_TO_PTR(def_pos))->len;
    }
    // The argument binder reads as many positional defaults as the signature counts, and the keyword-only
    // defaults dict when the signature says there is one: a code block from a file may not agree.
    const uint8_t *sig = rc->fun_data;
    size_t n_state, n_exc_stack, n_pos, n_kwonly, n_def_sig;
    unsigned scope_flags;
    // Decoding advances the local sig, leaving rc->fun_data at the start of the block.
    hv_bytecode_decode_signature(&sig, &n_state, &n_exc_stack, &scope_flags, &n_pos, &n_kwonly, &n_def_sig);
    bool want_kw = (scope_flags & HV_SCOPE_FLAG_DEFKWARGS) != 0;
    // With two defaults in the signature and a null def_args, 0 != 2 raises TypeError.
    if (n_def != n_def_sig || want_kw != (def_kw != HV_OBJ_NULL)
        || (def_kw != HV_OBJ_NULL && !hv_obj_is_dict_or_ordereddict(def_kw))) {
        hv_raise_TypeError(HV_ERROR_TEXT("defaults don't match the function"));
    }
    size_t n_extra = n_def + (def_kw != HV_OBJ_NULL ? 1 : 0);
    // Async is tested first because an async scope carries the generator flag as well.
    const hv_obj_type_t *type = rc->is_async       ? &hv_type_coro_wrap
                                : rc->is_generator ? &hv_type_gen_wrap
                                                   : &hv_type_fun_bc;
    hv_obj_fun_bc_t *o = hv_obj_malloc_var(hv_obj_fun_bc_t, extra_args, hv_obj_t, n_extra, type);
    o->context = context;
    o->child_table = rc->children;
    o->bytecode = rc->fun_data;
    if (n_def != 0) {
        memcpy(o->extra_args, ((hv_obj_tuple_t *)HV_OBJ_TO_PTR(def_pos))->items, n_def * sizeof(hv_obj_t));
    }
    if (def_kw != HV_OBJ_NULL) {
        // The dict follows the positional defaults: with two of them it sits at index 2 of three.
        o->extra_args[n_def] = def_kw;
    }
    return HV_OBJ_FROM_PTR(o);
}

hv_obj_t hv_make_closure_from_proto_fun(
    const hv_raw_code_t *rc, const hv_module_context_t *context, hv_uint_t n_closed_over, const hv_obj_t *args) {
    // For 0x102, args holds two default words and then two cells.
    size_t n_closed = n_closed_over & 0xff;
    hv_obj_t ffun;
    if (n_closed_over & 0x100) {
        ffun = hv_make_function_from_proto_fun(rc, context, args);
        args += 2;
    } else {
        ffun = hv_make_function_from_proto_fun(rc, context, nullptr);
    }
    return hv_obj_new_closure(ffun, n_closed, args);
}
