// Function objects: built-in functions, bytecode functions (and the call that runs them), closures, cells
// and checked functions; making functions from raw code.
#include "py/argcheck.h"
#include "py/hvprint.h"
#include "py/objfun.h"

#include <string.h>

#include "py/bc.h"
#include "py/objgenerator.h"
#include "py/objtuple.h"
#include "py/runtime.h"
#include "py/stackctrl.h"

namespace {

// ---- Built-in functions ----

hv_obj_t fun_builtin_0_call(hv_obj_t self_in, size_t n_args, size_t n_kw, const hv_obj_t *args) {
    (void)args;
    // The fixed-arity slots pass their own arity as both minimum and maximum and refuse keywords.
    // The union has no tag: the object's type alone says which pointer is set, so each slot may
    // read only its own member.
    hv_arg_check_num(n_args, n_kw, 0, 0, false);
    return ((hv_obj_fun_builtin_fixed_t *)self_in)->fun._0();
}

hv_obj_t fun_builtin_1_call(hv_obj_t self_in, size_t n_args, size_t n_kw, const hv_obj_t *args) {
    hv_arg_check_num(n_args, n_kw, 1, 1, false);
    return ((hv_obj_fun_builtin_fixed_t *)self_in)->fun._1(args[0]);
}

hv_obj_t fun_builtin_2_call(hv_obj_t self_in, size_t n_args, size_t n_kw, const hv_obj_t *args) {
    hv_arg_check_num(n_args, n_kw, 2, 2, false);
    return ((hv_obj_fun_builtin_fixed_t *)self_in)->fun._2(args[0], args[1]);
}

hv_obj_t fun_builtin_3_call(hv_obj_t self_in, size_t n_args, size_t n_kw, const hv_obj_t *args) {
    hv_arg_check_num(n_args, n_kw, 3, 3, false);
    return ((hv_obj_fun_builtin_fixed_t *)self_in)->fun._3(args[0], args[1], args[2]);
}

hv_obj_t fun_builtin_var_call(hv_obj_t self_in, size_t n_args, size_t n_kw, const hv_obj_t *args) {
    hv_obj_fun_builtin_var_t *self = (hv_obj_fun_builtin_var_t *)self_in;
    hv_arg_check_num_sig(n_args, n_kw, self->sig);
    // Bit 0 of the signature word tells which union member holds the function. Calling through the
    // other member would pass the wrong number of parameters.
    if (self->sig & 1) {
        // The keyword pairs follow the positional words and have the layout of map slots.
        hv_map_t kw_args;
        // The map is a local of this call, so the C function must not keep a pointer to it after
        // it returns.
        hv_map_init_fixed_table(&kw_args, n_kw, args + n_args);
        return self->fun.kw(n_args, args, &kw_args);
    }
    return self->fun.var(n_args, args);
}

void fun_builtin_print(const hv_print_t *print, hv_obj_t o, hv_print_kind_t kind) {
    (void)o;
    (void)kind;
    hv_print_str(print, "<function>");
}

// ---- Bytecode functions ----

const uint8_t *fun_prelude_name(const hv_obj_fun_bc_t *fun, qstr *name) {
    // Bytecode stores the name as an index into the module's qstr table, so finding it needs both
    // the decoded prelude and the function's context.
    hv_bytecode_prelude_t pre;
    hv_bytecode_prelude_decode(fun->bytecode, &pre);
    *name = fun->context->constants.qstr_table[pre.qstr_block_name_idx];
    return pre.opcodes;
}

}  // namespace

void hv_obj_fun_bc_print(const hv_print_t *print, hv_obj_t o_in, hv_print_kind_t kind) {
    (void)kind;
    hv_printf(print, "<function %q at %p>", hv_obj_fun_get_name(o_in), o_in);
}

void hv_obj_fun_bc_attr(hv_obj_t self_in, qstr attr, hv_obj_t *dest) {
    // Only loads are answered: dest[0] is null on entry for a load and receives the value. An
    // unknown name leaves it null.
    if (dest[0] != HV_OBJ_NULL) {
        return;
    }
    if (attr == HV_QSTR___name__) {
        dest[0] = hv_obj_new_qstr(hv_obj_fun_get_name(self_in));
    } else if (attr == HV_QSTR___globals__) {
        dest[0] = HV_OBJ_FROM_PTR(((hv_obj_fun_bc_t *)self_in)->context->globals);
    }
}

hv_code_state_t *hv_obj_fun_bc_enter(hv_obj_fun_bc_t *self, size_t n_args, size_t n_kw, const hv_obj_t *args) {
    // Checked before anything is allocated or switched, so a raise here leaves nothing to undo.
    hv_cstack_check();
    hv_bytecode_prelude_t pre;
    hv_bytecode_prelude_decode_for_call(self->bytecode, &pre);
    hv_code_state_t *code_state = (hv_code_state_t *)hv_pystack_alloc(hv_code_state_size(pre.n_state, pre.n_exc_stack));
    code_state->fun_bc = self;
    code_state->n_state = (uint16_t)pre.n_state;
    // Arguments are bound before the globals are switched, so an exception raised while binding
    // leaves the caller's globals in place.
    hv_setup_code_state_from_prelude(code_state, pre, n_args, n_kw, args);
    // Saved in the frame because hv_obj_fun_bc_leave puts these globals back when the call ends.
    code_state->old_globals = hv_globals_get();
    hv_globals_set(self->context->globals);
    return code_state;
}

namespace {

// ---- Closures ----

void closure_print(const hv_print_t *print, hv_obj_t o_in, hv_print_kind_t kind) {
    // The printer reads the name through a cast to hv_obj_fun_bc_t, so the wrapped function must
    // have that layout.
    hv_obj_fun_bc_print(print, ((hv_obj_closure_t *)o_in)->fun, kind);
}

void closure_attr(hv_obj_t self_in, qstr attr, hv_obj_t *dest) {
    hv_load_method_maybe(((hv_obj_closure_t *)self_in)->fun, attr, dest);
}

hv_obj_t closure_call(hv_obj_t self_in, size_t n_args, size_t n_kw, const hv_obj_t *args) {
    hv_obj_closure_t *self = (hv_obj_closure_t *)self_in;
    // The closed values go in front as extra leading positional arguments, and a keyword takes two
    // words, its name and its value. With 2 closed values, 1 positional and 1 keyword the total is
    // 2 + 1 + 2 = 5, which still fits the stack buffer; the function is then called with 3
    // positional arguments and 1 keyword.
    size_t n_total = self->n_closed + n_args + 2 * n_kw;
    hv_obj_t buf[5];
    hv_obj_t *a = n_total <= 5 ? buf : m_new(hv_obj_t, n_total);
    memcpy(a, self->closed, self->n_closed * sizeof(hv_obj_t));
    memcpy(a + self->n_closed, args, (n_args + 2 * n_kw) * sizeof(hv_obj_t));
    hv_obj_t res = hv_call_function_n_kw(self->fun, self->n_closed + n_args, n_kw, a);
    if (a != buf) {
        m_del(hv_obj_t, a, n_total);
    }
    return res;
}

// ---- Checked functions ----

hv_obj_t checked_fun_call(hv_obj_t self_in, size_t n_args, size_t n_kw, const hv_obj_t *args) {
    hv_obj_checked_fun_t *self = (hv_obj_checked_fun_t *)self_in;
    // With no arguments there is nothing to check, and the wrapped function deals with the count
    // itself. The exact type comparison comes first and spares the subclass search in the plain
    // case.
    if (n_args > 0) {
        const hv_obj_type_t *arg0_type = hv_obj_get_type(args[0]);
        if (arg0_type != self->type && !hv_obj_is_subclass_fast(HV_OBJ_FROM_PTR(arg0_type), self->type)) {
            hv_raise_msg_varg(&hv_type_TypeError, HV_ERROR_TEXT("%q must be of type %q, not %q"), HV_QSTR_self,
                (qstr)self->type->name, (qstr)arg0_type->name);
        }
    }
    return hv_call_function_n_kw(self->fun, n_args, n_kw, args);
}

void cell_print(const hv_print_t *print, hv_obj_t o, hv_print_kind_t kind) {
    (void)kind;
    hv_printf(print, "<cell %p>", o);
}

}  // namespace

// Only the five built-in kinds carry the native flag; bytecode functions, closures and checked
// functions have just the binding flag.
#define FUN_BUILTIN_FLAGS (TYPEFLAG_METHOD_BINDING | TYPEFLAG_NATIVE_FUNCTION)
HV_DEFINE_CONST_OBJ_TYPE(
    hv_type_fun_builtin_0, HV_QSTR_function, FUN_BUILTIN_FLAGS, call, fun_builtin_0_call, print, fun_builtin_print);
HV_DEFINE_CONST_OBJ_TYPE(
    hv_type_fun_builtin_1, HV_QSTR_function, FUN_BUILTIN_FLAGS, call, fun_builtin_1_call, print, fun_builtin_print);
HV_DEFINE_CONST_OBJ_TYPE(
    hv_type_fun_builtin_2, HV_QSTR_function, FUN_BUILTIN_FLAGS, call, fun_builtin_2_call, print, fun_builtin_print);
HV_DEFINE_CONST_OBJ_TYPE(
    hv_type_fun_builtin_3, HV_QSTR_function, FUN_BUILTIN_FLAGS, call, fun_builtin_3_call, print, fun_builtin_print);
HV_DEFINE_CONST_OBJ_TYPE(
    hv_type_fun_builtin_var, HV_QSTR_function, FUN_BUILTIN_FLAGS, call, fun_builtin_var_call, print, fun_builtin_print);
HV_DEFINE_CONST_OBJ_TYPE(hv_type_fun_bc, HV_QSTR_function, TYPEFLAG_METHOD_BINDING, print, hv_obj_fun_bc_print, call,
    hv_obj_fun_bc_call, attr, hv_obj_fun_bc_attr);
HV_DEFINE_CONST_OBJ_TYPE(hv_type_closure, HV_QSTR_closure, TYPEFLAG_METHOD_BINDING, print, closure_print, call,
    closure_call, attr, closure_attr);
HV_DEFINE_CONST_OBJ_TYPE(hv_type_cell, HV_QSTR_cell, 0, print, cell_print);
HV_DEFINE_CONST_OBJ_TYPE(hv_type_checked_fun, HV_QSTR_function, TYPEFLAG_METHOD_BINDING, call, checked_fun_call);

// Casts without a type check: the argument must be a bytecode function or a generator or coroutine
// wrapper, which share the record layout. A closure does not, so its inner function has to be
// passed instead.
qstr hv_obj_fun_get_name(hv_const_obj_t fun_in) {
    const hv_obj_fun_bc_t *fun = (const hv_obj_fun_bc_t *)fun_in;
    qstr name;
    fun_prelude_name(fun, &name);
    return name;
}

// A null `obj` makes a cell that starts out unbound.
hv_obj_t hv_obj_new_cell(hv_obj_t obj) {
    hv_obj_cell_t *o = hv_obj_malloc(hv_obj_cell_t, &hv_type_cell);
    o->obj = obj;
    return HV_OBJ_FROM_PTR(o);
}

hv_obj_t hv_obj_new_closure(hv_obj_t fun, size_t n_closed, const hv_obj_t *closed) {
    hv_obj_closure_t *o = hv_obj_malloc_var(hv_obj_closure_t, closed, hv_obj_t, n_closed, &hv_type_closure);
    o->fun = fun;
    o->n_closed = n_closed;
    // Copies the words, not the objects they refer to: a cell stays shared with the frame that
    // made it, while the caller's array may be reused.
    memcpy(o->closed, closed, n_closed * sizeof(hv_obj_t));
    return HV_OBJ_FROM_PTR(o);
}
