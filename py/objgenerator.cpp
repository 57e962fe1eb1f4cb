// Generators and coroutines. Calling a generator function binds the arguments into a frame embedded in a new
// generator object (one allocation); every resumption runs the virtual machine on that frame.
#include "py/argcheck.h"
#include "py/hvprint.h"
#include "py/objgenerator.h"

#include "py/objfun.h"
#include "py/runtime.h"
#include "py/stackctrl.h"

namespace {

hv_obj_t gen_wrap_call(hv_obj_t self_in, size_t n_args, size_t n_kw, const hv_obj_t *args) {
    hv_obj_fun_bc_t *fun = (hv_obj_fun_bc_t *)self_in;
    hv_bytecode_prelude_t pre;
    hv_bytecode_prelude_decode_for_call(fun->bytecode, &pre);
    // One call slot serves both wrapper types; the wrapper's own type decides whether a generator
    // or a coroutine comes out.
    const hv_obj_type_t *type = fun->base.type == &hv_type_coro_wrap ? &hv_type_coro_instance : &hv_type_gen_instance;
    // The value slots and exception blocks follow the struct in the same allocation. Unlike the
    // frame of a plain call, which hv_obj_fun_bc_enter puts on the Python stack, this one has to
    // outlive the call.
    hv_obj_gen_instance_t *o = (hv_obj_gen_instance_t *)hv_obj_malloc_helper(
        sizeof(hv_obj_gen_instance_t) + pre.n_state * sizeof(hv_obj_t) + pre.n_exc_stack * sizeof(hv_exc_stack_t),
        type);
    // Must be None and not null, since null means running and hv_obj_gen_resume would refuse the
    // new object.
    o->pend_exc = hv_const_none;
    o->code_state.fun_bc = fun;
    o->code_state.n_state = (uint16_t)pre.n_state;
    // Only binds the arguments: no bytecode runs and the globals stay as they are until the first
    // resumption. A wrong argument is therefore reported by the call and not by the first next().
    hv_setup_code_state_from_prelude(&o->code_state, pre, n_args, n_kw, args);
    return HV_OBJ_FROM_PTR(o);
}

void gen_instance_print(const hv_print_t *print, hv_obj_t self_in, hv_print_kind_t kind) {
    (void)kind;
    hv_obj_gen_instance_t *self = (hv_obj_gen_instance_t *)self_in;
    if (self->base.type == &hv_type_coro_instance) {
        // The function pointer stays set when the generator finishes (only `ip` is cleared), so a
        // finished one can still print its name.
        hv_printf(print, "<coroutine object '%q' at %p>", hv_obj_fun_get_name(self->code_state.fun_bc), self);
    } else {
        hv_printf(print, "<generator object '%q' at %p>", hv_obj_fun_get_name(self->code_state.fun_bc), self);
    }
}

// Resumes and converts the outcome for the Python-level methods: the yielded value, or StopIteration with
// the return value (raised, or the stop marker when `raise_stop` is false), or the exception.
hv_obj_t gen_resume_and_raise(hv_obj_t self_in, hv_obj_t send_value, hv_obj_t throw_value, bool raise_stop) {
    hv_obj_t ret;
    switch (hv_obj_gen_resume(self_in, send_value, throw_value, &ret)) {
        case HV_VM_RETURN_NORMAL:
        default:
            if (raise_stop) {
                // A plain None result is passed as null, that is, as StopIteration without a
                // value.
                hv_raise_StopIteration(ret == hv_const_none ? HV_OBJ_NULL : ret);
            }
            // The stop marker carries no value, so the return value is left in the thread state
            // for a caller that wants it.
            HV_STATE_THREAD(stop_iteration_arg) = ret;
            return HV_OBJ_STOP_ITERATION;
        case HV_VM_RETURN_YIELD:
            return ret;
        case HV_VM_RETURN_EXCEPTION:
            hv_raise_o(ret);
    }
}

hv_obj_t gen_instance_iternext(hv_obj_t self_in) {
    return gen_resume_and_raise(self_in, hv_const_none, HV_OBJ_NULL, false);
}

hv_obj_t gen_instance_send(hv_obj_t self_in, hv_obj_t send_value) {
    return gen_resume_and_raise(self_in, send_value, HV_OBJ_NULL, true);
}
HV_DEFINE_CONST_FUN_OBJ_2(gen_instance_send_obj, gen_instance_send);

hv_obj_t gen_instance_throw(size_t n_args, const hv_obj_t *args) {
    hv_obj_t exc = args[1];
    // A value given after the exception type replaces it, unless it is None. The counts of 2 to 4
    // include the generator itself; the fourth argument is accepted but not read.
    if (n_args > 2 && args[2] != hv_const_none) {
        exc = args[2];
    }
    return gen_resume_and_raise(args[0], HV_OBJ_NULL, exc, true);
}
HV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(gen_instance_throw_obj, 2, 4, gen_instance_throw);

// The GeneratorExit thrown by close(): a fixed object, so closing needs no memory.
hv_obj_exception_t generator_exit_obj;

hv_obj_t gen_instance_close(hv_obj_t self_in) {
    // Set up afresh for each close, because the one object is shared by all generators.
    hv_obj_exception_initialize0(&generator_exit_obj, &hv_type_GeneratorExit);
    hv_obj_t ret;
    hv_vm_return_kind_t kind = hv_obj_gen_resume(self_in, HV_OBJ_NULL, HV_OBJ_FROM_PTR(&generator_exit_obj), &ret);
    // The fixed object lives outside the collected heap, which does not see what it points to: forget the
    // traceback recorded on its way through the generator.
    hv_obj_exception_clear_traceback(HV_OBJ_FROM_PTR(&generator_exit_obj));
    // Only a yield makes close() fail with RuntimeError. A GeneratorExit that comes back out is
    // the expected end and is swallowed, while another exception goes on to the caller. A
    // generator that had already finished reports a normal return, so closing it twice gives None
    // both times.
    switch (kind) {
        case HV_VM_RETURN_YIELD:
            hv_raise_RuntimeError(HV_ERROR_TEXT("generator ignored GeneratorExit"));
        case HV_VM_RETURN_EXCEPTION:
            if (hv_obj_exception_match(ret, HV_OBJ_FROM_PTR(&hv_type_GeneratorExit))) {
                return hv_const_none;
            }
            hv_raise_o(ret);
        default:
            return hv_const_none;
    }
}
HV_DEFINE_CONST_FUN_OBJ_1(gen_instance_close_obj, gen_instance_close);

hv_obj_t gen_instance_pend_throw(hv_obj_t self_in, hv_obj_t exc_in) {
    hv_obj_gen_instance_t *self = (hv_obj_gen_instance_t *)self_in;
    // Null means the frame is running, and overwriting it would make the generator look suspended.
    if (self->pend_exc == HV_OBJ_NULL) {
        hv_raise_ValueError(HV_ERROR_TEXT("generator already executing"));
    }
    // The old value goes back to the caller, and passing None withdraws a pending exception.
    hv_obj_t prev = self->pend_exc;
    self->pend_exc = exc_in;
    return prev;
}
HV_DEFINE_CONST_FUN_OBJ_2(gen_instance_pend_throw_obj, gen_instance_pend_throw);

// A coroutine is its own iterator, so awaiting it simply hands back the object.
hv_obj_t coro_instance_await(hv_obj_t self_in) { return self_in; }
HV_DEFINE_CONST_FUN_OBJ_1(coro_instance_await_obj, coro_instance_await);

const hv_rom_map_elem_t gen_instance_locals_dict_table[] = {
    {HV_ROM_QSTR(HV_QSTR_close), HV_ROM_PTR(&gen_instance_close_obj)},
    {HV_ROM_QSTR(HV_QSTR_send), HV_ROM_PTR(&gen_instance_send_obj)},
    {HV_ROM_QSTR(HV_QSTR_throw), HV_ROM_PTR(&gen_instance_throw_obj)},
    {HV_ROM_QSTR(HV_QSTR_pend_throw), HV_ROM_PTR(&gen_instance_pend_throw_obj)},
};
HV_DEFINE_CONST_DICT(gen_instance_locals_dict, gen_instance_locals_dict_table);

const hv_rom_map_elem_t coro_instance_locals_dict_table[] = {
    {HV_ROM_QSTR(HV_QSTR_close), HV_ROM_PTR(&gen_instance_close_obj)},
    {HV_ROM_QSTR(HV_QSTR_send), HV_ROM_PTR(&gen_instance_send_obj)},
    {HV_ROM_QSTR(HV_QSTR_throw), HV_ROM_PTR(&gen_instance_throw_obj)},
    {HV_ROM_QSTR(HV_QSTR_pend_throw), HV_ROM_PTR(&gen_instance_pend_throw_obj)},
    {HV_ROM_QSTR(HV_QSTR___await__), HV_ROM_PTR(&coro_instance_await_obj)},
};
HV_DEFINE_CONST_DICT(coro_instance_locals_dict, coro_instance_locals_dict_table);

}  // namespace

HV_DEFINE_CONST_OBJ_TYPE(hv_type_gen_wrap, HV_QSTR_generator, TYPEFLAG_METHOD_BINDING, call, gen_wrap_call, attr,
    hv_obj_fun_bc_attr, print, hv_obj_fun_bc_print);
HV_DEFINE_CONST_OBJ_TYPE(hv_type_coro_wrap, HV_QSTR_coroutine, TYPEFLAG_METHOD_BINDING, call, gen_wrap_call, attr,
    hv_obj_fun_bc_attr, print, hv_obj_fun_bc_print);
// With TYPEFLAG_ITER_IS_NEXT the iter slot holds the function that produces the next item, and the
// object serves as its own iterator.
HV_DEFINE_CONST_OBJ_TYPE(hv_type_gen_instance, HV_QSTR_generator, TYPEFLAG_ITER_IS_NEXT, print, gen_instance_print,
    iter, gen_instance_iternext, locals_dict, &gen_instance_locals_dict);
HV_DEFINE_CONST_OBJ_TYPE(hv_type_coro_instance, HV_QSTR_coroutine, TYPEFLAG_ITER_IS_NEXT, print, gen_instance_print,
    iter, gen_instance_iternext, locals_dict, &coro_instance_locals_dict);

hv_vm_return_kind_t hv_obj_gen_resume(hv_obj_t self_in, hv_obj_t send_value, hv_obj_t throw_value, hv_obj_t *ret_val) {
    hv_cstack_check();
    hv_obj_gen_instance_t *self = (hv_obj_gen_instance_t *)self_in;
    hv_code_state_t *cs = &self->code_state;
    // Tested before the running check: a finished generator reports a normal return of None at
    // each further resumption.
    if (cs->ip == nullptr) {
        *ret_val = hv_const_none;
        return HV_VM_RETURN_NORMAL;
    }
    // Catches a generator that resumes itself, directly or through a function it calls.
    if (self->pend_exc == HV_OBJ_NULL) {
        hv_raise_ValueError(HV_ERROR_TEXT("generator already executing"));
    }
    // An exception left by pend_throw takes the place of the one passed in.
    if (self->pend_exc != hv_const_none) {
        throw_value = self->pend_exc;
    }
    // A stack pointer one below state[0] means that no code has run yet, so no yield expression is
    // waiting for a value and only None or null may be sent. Otherwise the top slot belongs to the
    // suspended yield, and the value stored there becomes its result.
    if (cs->sp == &cs->state[0] - 1) {
        if (send_value != hv_const_none && send_value != HV_OBJ_NULL) {
            hv_raise_TypeError(HV_ERROR_TEXT("can't send non-None value to a just-started generator"));
        }
    } else {
        *cs->sp = send_value != HV_OBJ_NULL ? send_value : hv_const_none;
    }
    // Marks the generator as running. It has to follow the checks above, since a raise after this
    // point would leave the mark set for good.
    self->pend_exc = HV_OBJ_NULL;
    // Saved anew at each resumption, because each one may come from a different module.
    cs->old_globals = hv_globals_get();
    hv_globals_set(cs->fun_bc->context->globals);
    hv_vm_return_kind_t kind = hv_execute_bytecode(cs, throw_value);
    // The machine reports an exception as a return kind, so the globals and the idle mark are
    // restored on that path too. Setting None also drops a pending exception that has now been
    // delivered.
    hv_globals_set(cs->old_globals);
    self->pend_exc = hv_const_none;
    switch (kind) {
        case HV_VM_RETURN_NORMAL:
            cs->ip = nullptr;
            *ret_val = *cs->sp;
            break;
        // The slot is reset to None, so the suspended frame does not keep the yielded object
        // alive, and stays in place for the next sent value.
        case HV_VM_RETURN_YIELD:
            *ret_val = *cs->sp;
            *cs->sp = hv_const_none;
            break;
        case HV_VM_RETURN_EXCEPTION:
        default:
            cs->ip = nullptr;
            *ret_val = cs->state[0];
            // A StopIteration escaping from the body would look like an ordinary end of iteration
            // to the caller, so it is replaced by a RuntimeError. The kind stays
            // HV_VM_RETURN_EXCEPTION.
            if (hv_obj_exception_match(*ret_val, HV_OBJ_FROM_PTR(&hv_type_StopIteration))) {
                *ret_val =
                    hv_obj_new_exception_msg(&hv_type_RuntimeError, HV_ERROR_TEXT("generator raised StopIteration"));
            }
            break;
    }
    return kind;
}
