// The bytecode virtual machine: runs one frame until it returns, yields or lets an exception escape.
//
// Exceptions raised below (runtime operations, native functions, the machine's own raises) arrive by
// non-local return at the buffer pushed at the top of the dispatch loop and are matched against the frame's
// exception blocks. Between that buffer and the code that may jump to it this function keeps no object
// with a destructor: every local here is a plain word or pointer (checked by the static_asserts below), so
// a jump that skips the rest of the function loses nothing. State that must survive a jump lives in the
// frame (code_state->ip is stored before every instruction, code_state->sp before every instruction that may
// raise) or in volatile locals. A handler that catches an exception clears the value-stack slots above its
// own stack up to that code_state->sp: the collector scans whole frames, and those slots are dead.
#include <string.h>
#include <type_traits>

#include "py/bc.h"
#include "py/bc0.h"
#include "py/objfun.h"
#include "py/objlist.h"
#include "py/objmodule.h"
#include "py/objset.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "py/objslice.h"
#include "py/hal.h"

namespace {

static_assert(std::is_trivially_destructible_v<nlr_buf_t>, "a non-local return skips destructors");
static_assert(std::is_trivially_destructible_v<hv_exc_stack_t>, "a non-local return skips destructors");

inline hv_obj_t *untag(hv_obj_t *val_sp) { return (hv_obj_t *)((uintptr_t)val_sp & ~(uintptr_t)2); }
inline bool is_finally(const hv_exc_stack_t *e) { return ((uintptr_t)e->val_sp & 2) != 0; }

// The innermost exception being handled, from `exc_sp` downward, or null.
hv_obj_t innermost_prev_exc(hv_exc_stack_t *exc_stack, hv_exc_stack_t *exc_sp) {
    // Blocks that have caught nothing hold null and are stepped over, so a try entered inside a
    // running handler does not hide the exception being handled. With no block active, exc_sp is
    // exc_stack - 1 and the loop does not run.
    for (hv_exc_stack_t *e = exc_sp; e >= exc_stack; --e) {
        if (e->prev_exc != HV_OBJ_NULL) {
            return e->prev_exc;
        }
    }
    return HV_OBJ_NULL;
}

// The context is left alone when there is nothing to record or when exc would become its own
// context, as on a re-raise, which would make the chain a cycle.
void set_context(hv_obj_t exc, hv_obj_t context) {
    if (context != HV_OBJ_NULL && context != exc && hv_obj_is_exception_instance(exc)) {
        hv_obj_exception_get_native(exc)->context = hv_obj_exception_get_native(context);
    }
}

__attribute__((noinline)) void add_traceback(hv_code_state_t *code_state, hv_obj_t exc) {
    const hv_obj_fun_bc_t *fun = code_state->fun_bc;
    hv_bytecode_prelude_t pre;
    hv_bytecode_prelude_decode(fun->bytecode, &pre);
    size_t offset = code_state->ip - pre.opcodes;
    size_t line = hv_bytecode_get_source_line(pre.line_info, pre.line_info_top, offset);
    const uint16_t *qt = fun->context->constants.qstr_table;
    hv_obj_exception_add_traceback(exc, qt[0], line, qt[pre.qstr_block_name_idx]);
}

// A type object (its type is `type` or a metaclass).
inline bool is_class(hv_obj_t o) {
    return hv_obj_is_subclass_fast(HV_OBJ_FROM_PTR(hv_obj_get_type(o)), HV_OBJ_FROM_PTR(&hv_type_type));
}

inline bool fast_true(hv_obj_t o) {
    if (o == hv_const_true) {
        return true;
    }
    if (o == hv_const_false || o == hv_const_none) {
        return false;
    }
    if (hv_obj_is_small_int(o)) {
        return o != hv_obj_new_small_int(0);
    }
    return hv_obj_is_true(o);
}

// A bytecode function is called without the runtime's dispatch on the callee's type: one C frame fewer
// per Python call.
inline hv_obj_t call_function(hv_obj_t fun, size_t n_args, size_t n_kw, const hv_obj_t *args) {
    if (hv_obj_is_type(fun, &hv_type_fun_bc)) {
        return hv_obj_fun_bc_call(fun, n_args, n_kw, args);
    }
    return hv_call_function_n_kw(fun, n_args, n_kw, args);
}

// `args` as the CALL_METHOD stack holds them: the method, self or null, the arguments.
inline hv_obj_t call_method(size_t n_args, size_t n_kw, const hv_obj_t *args) {
    size_t adjust = args[1] == HV_OBJ_NULL ? 0 : 1;
    return call_function(args[0], n_args + adjust, n_kw, args + 2 - adjust);
}

// BUILD_SLICE of the `n` words on top of the stack at `sp`; returns the new top. With `subscr_op` (the next
// opcode, LOAD_SUBSCR or STORE_SUBSCR, of a type that takes a slice without keeping it) the slice is built
// here on the C stack and used by that subscription at once: no heap allocation. Out of line, so that none
// of this is part of every machine frame.
__attribute__((noinline)) hv_obj_t *build_slice(hv_obj_t *sp, size_t n, uint8_t subscr_op) {
    hv_obj_t step = n == 3 ? *sp-- : hv_const_none;
    hv_obj_t stop = *sp--;
    hv_obj_t start = *sp;
    if (subscr_op == HV_BC_LOAD_SUBSCR) {
        hv_obj_slice_t slice = {{&hv_type_slice}, start, stop, step};
        sp[-1] = hv_obj_subscr(sp[-1], HV_OBJ_FROM_PTR(&slice), HV_OBJ_SENTINEL);
        return sp - 1;
    }
    if (subscr_op == HV_BC_STORE_SUBSCR) {
        hv_obj_slice_t slice = {{&hv_type_slice}, start, stop, step};
        hv_obj_subscr(sp[-1], HV_OBJ_FROM_PTR(&slice), sp[-2]);
        return sp - 3;
    }
    *sp = hv_obj_new_slice(start, stop, step);
    return sp;
}

// The exit call of WITH_CLEANUP: exit(type, value, None) or, with no exception, exit(None, None, None).
__attribute__((noinline)) hv_obj_t call_exit(hv_obj_t exit, hv_obj_t self, hv_obj_t type, hv_obj_t value) {
    hv_obj_t args[5] = {exit, self, type, value, hv_const_none};
    return hv_call_method_n_kw(3, 0, args);
}

// YIELD_FROM's step of the delegated iterator at `sp`: sends `send_value` or, when `t_exc` is set, throws
// that down. True when the iterator yielded (its value is stored at sp[1]); otherwise the iterator is replaced
// by its return value, or its exception is raised. Out of line: the result word it takes the address of would
// otherwise sit in every machine frame.
__attribute__((noinline)) bool yield_from(hv_obj_t *sp, hv_obj_t send_value, hv_obj_t t_exc) {
    hv_obj_t ret_value;
    hv_vm_return_kind_t kind = t_exc != HV_OBJ_NULL ? hv_resume(*sp, HV_OBJ_NULL, t_exc, &ret_value)
                                                    : hv_resume(*sp, send_value, HV_OBJ_NULL, &ret_value);
    if (kind == HV_VM_RETURN_YIELD) {
        sp[1] = ret_value;
        return true;
    }
    if (kind == HV_VM_RETURN_NORMAL) {
        *sp = ret_value;
        if (t_exc != HV_OBJ_NULL && hv_obj_exception_match(t_exc, HV_OBJ_FROM_PTR(&hv_type_GeneratorExit))) {
            hv_raise_o(t_exc);
        }
        return false;
    }
    hv_raise_o(ret_value);
}

// The six comparisons (`op` one of them) of two numbers of one kind.
template <typename T>
inline hv_obj_t compare_in_line(hv_binary_op_t op, T l, T r) {
    switch (op) {
        case HV_BINARY_OP_LESS:
            return hv_obj_new_bool(l < r);
        case HV_BINARY_OP_MORE:
            return hv_obj_new_bool(l > r);
        case HV_BINARY_OP_LESS_EQUAL:
            return hv_obj_new_bool(l <= r);
        case HV_BINARY_OP_MORE_EQUAL:
            return hv_obj_new_bool(l >= r);
        case HV_BINARY_OP_EQUAL:
            return hv_obj_new_bool(l == r);
        default:
            return hv_obj_new_bool(l != r);
    }
}

// The binary operations of the machine's common operands computed in line, with the runtime's results:
// two small integers, or two floats or a float and a small integer. Null for every other case.
inline hv_obj_t fast_binary_op(hv_binary_op_t op, hv_obj_t lhs, hv_obj_t rhs) {
    if (op >= HV_BINARY_OP_INPLACE_OR && op <= HV_BINARY_OP_INPLACE_POWER) {
        op = (hv_binary_op_t)(op + (HV_BINARY_OP_OR - HV_BINARY_OP_INPLACE_OR));
    }
    if (hv_obj_is_small_int(lhs) && hv_obj_is_small_int(rhs)) {
        hv_int_t l = hv_obj_small_int_value(lhs), r = hv_obj_small_int_value(rhs);
        switch (op) {
            case HV_BINARY_OP_LESS ... HV_BINARY_OP_NOT_EQUAL:
                return compare_in_line(op, l, r);
            case HV_BINARY_OP_OR:
                return hv_obj_new_small_int(l | r);
            case HV_BINARY_OP_XOR:
                return hv_obj_new_small_int(l ^ r);
            case HV_BINARY_OP_AND:
                return hv_obj_new_small_int(l & r);
            case HV_BINARY_OP_ADD: {
                hv_int_t v = l + r;
                return hv_small_int_fits(v) ? hv_obj_new_small_int(v) : HV_OBJ_NULL;
            }
            case HV_BINARY_OP_SUBTRACT: {
                hv_int_t v = l - r;
                return hv_small_int_fits(v) ? hv_obj_new_small_int(v) : HV_OBJ_NULL;
            }
            case HV_BINARY_OP_MULTIPLY: {
                int64_t v = (int64_t)l * r;
                return v >= HV_SMALL_INT_MIN && v <= HV_SMALL_INT_MAX ? hv_obj_new_small_int((hv_int_t)v) : HV_OBJ_NULL;
            }
            // With a positive divisor: the quotient rounds toward minus infinity, the remainder takes the
            // divisor's sign.
            case HV_BINARY_OP_FLOOR_DIVIDE:
                if (r > 0) {
                    hv_int_t q = l / r;
                    return hv_obj_new_small_int(l % r < 0 ? q - 1 : q);
                }
                return HV_OBJ_NULL;
            case HV_BINARY_OP_MODULO:
                if (r > 0) {
                    hv_int_t m = l % r;
                    return hv_obj_new_small_int(m < 0 ? m + r : m);
                }
                return HV_OBJ_NULL;
            case HV_BINARY_OP_RSHIFT:
                return r >= 0 ? hv_obj_new_small_int(l >> (r > 31 ? 31 : r)) : HV_OBJ_NULL;
            default:
                return HV_OBJ_NULL;
        }
    }
    bool lf = hv_obj_is_float(lhs), rf = hv_obj_is_float(rhs);
    if ((lf && (rf || hv_obj_is_small_int(rhs))) || (rf && hv_obj_is_small_int(lhs))) {
        hv_float_t l = lf ? hv_obj_float_get(lhs) : (hv_float_t)hv_obj_small_int_value(lhs);
        hv_float_t r = rf ? hv_obj_float_get(rhs) : (hv_float_t)hv_obj_small_int_value(rhs);
        switch (op) {
            case HV_BINARY_OP_LESS ... HV_BINARY_OP_NOT_EQUAL:
                return compare_in_line(op, l, r);
            case HV_BINARY_OP_ADD:
                return hv_obj_new_float(l + r);
            case HV_BINARY_OP_SUBTRACT:
                return hv_obj_new_float(l - r);
            case HV_BINARY_OP_MULTIPLY:
                return hv_obj_new_float(l * r);
            case HV_BINARY_OP_TRUE_DIVIDE:
                return r != 0 ? hv_obj_new_float(l / r) : HV_OBJ_NULL;
            default:
                return HV_OBJ_NULL;
        }
    }
    return HV_OBJ_NULL;
}

// `top` is the highest value-stack slot the instruction used, recorded when a pending exception is raised.
inline void check_point(hv_code_state_t *code_state, hv_obj_t *top) {
    hv_hal_check_point();
    if (HV_STATE_THREAD(hv_pending_exception) != HV_OBJ_NULL) {
        code_state->sp = top;
        hv_handle_pending_internal(HV_HANDLE_PENDING_CALLBACKS_AND_EXCEPTIONS);
    }
}

// What handles each byte value in the dispatch: the five ranges of instructions with their operand in the
// opcode, the bytes that are no instruction, then the instructions in opcode order.
#define HANDLER_ID(name, opc, fmt, pops, pushes) name,
enum class handler_id : uint8_t {
    LOAD_CONST_SMALL_INT_MULTI,
    LOAD_FAST_MULTI,
    STORE_FAST_MULTI,
    UNARY_OP_MULTI,
    BINARY_OP_MULTI,
    INVALID,
    HV_BC_OPCODES(HANDLER_ID) COUNT
};
#undef HANDLER_ID

struct handler_table_t {
    uint8_t id[256];
};

constexpr handler_table_t make_handler_table() {
    handler_table_t t{};
    for (int b = 0; b < 256; ++b) {
        t.id[b] = (uint8_t)handler_id::INVALID;
    }
#define HANDLER_OF(name, opc, fmt, pops, pushes) t.id[opc] = (uint8_t)handler_id::name;
    HV_BC_OPCODES(HANDLER_OF)
#undef HANDLER_OF
    struct range_t {
        int first, n;
        handler_id id;
    };
    constexpr range_t ranges[] = {
        {HV_BC_LOAD_CONST_SMALL_INT_MULTI, HV_BC_LOAD_CONST_SMALL_INT_MULTI_NUM,
            handler_id::LOAD_CONST_SMALL_INT_MULTI},
        {HV_BC_LOAD_FAST_MULTI, HV_BC_LOAD_FAST_MULTI_NUM, handler_id::LOAD_FAST_MULTI},
        {HV_BC_STORE_FAST_MULTI, HV_BC_STORE_FAST_MULTI_NUM, handler_id::STORE_FAST_MULTI},
        {HV_BC_UNARY_OP_MULTI, HV_BC_UNARY_OP_MULTI_NUM, handler_id::UNARY_OP_MULTI},
        {HV_BC_BINARY_OP_MULTI, HV_BC_BINARY_OP_MULTI_NUM, handler_id::BINARY_OP_MULTI},
    };
    for (const range_t &r : ranges) {
        for (int b = r.first; b < r.first + r.n; ++b) {
            t.id[b] = (uint8_t)r.id;
        }
    }
    return t;
}

constexpr handler_table_t handler_of = make_handler_table();

constexpr bool handlers_match_opcodes() {
    for (int b = 0; b < 256; ++b) {
        if ((handler_of.id[b] != (uint8_t)handler_id::INVALID) != hv_bc_is_valid((uint8_t)b)) {
            return false;
        }
    }
    return true;
}
static_assert(handlers_match_opcodes(), "every opcode has its handler, every other byte the invalid one");

// The dispatch loop, a function of its own without a non-local-return buffer: a function that pushes one
// keeps no value in a register across the calls that may jump back to it, so with the loop in that function
// the instruction pointer and the stack pointer would go through memory at every instruction. Everything a
// handler needs is in the frame (ip, sp, the count of exception blocks). Returns when the frame returns or
// yields, or with an exception for a byte that is no opcode, and pops the caller's non-local-return buffer
// when it does. `inject_exc`: as for hv_execute_bytecode. Without cross-jumping and global common
// subexpressions, which would merge the handlers' own dispatch jumps back into one; aligned so that the
// layout of the handlers does not shift with unrelated code.
__attribute__((noinline, aligned(64), optimize("no-crossjumping", "no-gcse"))) hv_vm_return_kind_t run_frame(
    hv_code_state_t *code_state, hv_obj_t inject_exc) {
    hv_obj_t *const fastn = &code_state->state[code_state->n_state - 1];
    const uint16_t *const qstr_table = code_state->fun_bc->context->constants.qstr_table;
// Read from the frame where needed rather than held in this function's frame, which every Python call
// repeats on the C stack: the exception blocks lie right after the local slots.
#define EXC_STACK ((hv_exc_stack_t *)(fastn + 1))
#define FUN (code_state->fun_bc)
#define CONTEXT (code_state->fun_bc->context)

#define DECODE_UINT (hv_decode_uint(&ip))
#define DECODE_QSTR ((qstr)qstr_table[hv_decode_uint(&ip)])
#define PUSH(v) (*++sp = (v))
#define POP() (*sp--)
#define TOP() (*sp)
#define SET_TOP(v) (*sp = (v))
// Every instruction that may raise first records in the frame the highest value-stack slot it uses (the
// instructions that only move words on the stack do not): the handler that catches the exception clears the
// slots between its own stack top and that mark, which are dead from then on.
#define SAVE_SP(top) (code_state->sp = (top))
// The current exception block (one below the first when none is active). The count of active blocks lives in
// the frame, where the handler reads it after a jump.
#define EXC_SP (EXC_STACK + code_state->exc_sp_idx - 1)
#define SET_EXC_SP(e) (code_state->exc_sp_idx = (uint16_t)((e)-EXC_STACK + 1))
#define PUSH_EXC_BLOCK(with_or_finally, handler_addr) \
    do { \
        hv_exc_stack_t *e = EXC_SP + 1; \
        e->handler = (handler_addr); \
        e->val_sp = (hv_obj_t *)((uintptr_t)sp | ((with_or_finally) ? 2 : 0)); \
        e->prev_exc = HV_OBJ_NULL; \
        SET_EXC_SP(e); \
    } while (0)

    const uint8_t *ip = code_state->ip;
    hv_obj_t *sp = code_state->sp;

    if (inject_exc != HV_OBJ_NULL && *ip != HV_BC_YIELD_FROM) {
        hv_obj_t exc = inject_exc;
        inject_exc = HV_OBJ_NULL;
        hv_raise_o(hv_make_raise_obj(exc));
    }

    // Threaded dispatch: every instruction ends with its own jump to the next one's handler, which the
    // processor predicts per instruction. The handlers in the order of handler_id.
#define HANDLER_ADDRESS(name, opc, fmt, pops, pushes) &&op_##name,
    static const void *const handlers[] = {&&op_LOAD_CONST_SMALL_INT_MULTI, &&op_LOAD_FAST_MULTI, &&op_STORE_FAST_MULTI,
        &&op_UNARY_OP_MULTI, &&op_BINARY_OP_MULTI, &&op_INVALID, HV_BC_OPCODES(HANDLER_ADDRESS)};
#undef HANDLER_ADDRESS
    static_assert(sizeof(handlers) / sizeof(handlers[0]) == (size_t)handler_id::COUNT, "a handler per id");
    // Before each instruction its address is in the frame, for a traceback and for the handlers.
#define DISPATCH() \
    do { \
        code_state->ip = ip; \
        op = *ip++; \
        goto *handlers[handler_of.id[op]]; \
    } while (0)

    uint8_t op;
dispatch:
    DISPATCH();
    {
    op_LOAD_CONST_FALSE:
        PUSH(hv_const_false);
        DISPATCH();
    op_LOAD_CONST_NONE:
        PUSH(hv_const_none);
        DISPATCH();
    op_LOAD_CONST_TRUE:
        PUSH(hv_const_true);
        DISPATCH();
    op_LOAD_CONST_SMALL_INT:
        PUSH(hv_obj_new_small_int(hv_bc_decode_sint(ip)));
        DISPATCH();
    op_LOAD_CONST_STRING:
        PUSH(hv_obj_new_qstr(DECODE_QSTR));
        DISPATCH();
    op_LOAD_CONST_OBJ:
        PUSH(CONTEXT->constants.obj_table[DECODE_UINT]);
        DISPATCH();
    op_LOAD_NULL:
        PUSH(HV_OBJ_NULL);
        DISPATCH();
    // The loads go straight to the value stack: a named local would keep a copy in this frame
    // that an unoptimised build never clears, holding the object alive after the program
    // dropped it.
    op_LOAD_FAST_N:
        PUSH(fastn[-(hv_int_t)DECODE_UINT]);
        if (TOP() == HV_OBJ_NULL) {
            SAVE_SP(sp);
            hv_raise_NameError_local();
        }
        DISPATCH();
    op_LOAD_DEREF:
        PUSH(hv_obj_cell_get(fastn[-(hv_int_t)DECODE_UINT]));
        if (TOP() == HV_OBJ_NULL) {
            SAVE_SP(sp);
            hv_raise_NameError_local();
        }
        DISPATCH();
    op_LOAD_NAME:
        SAVE_SP(sp);
        PUSH(hv_load_name(DECODE_QSTR));
        DISPATCH();
    op_LOAD_GLOBAL:
        SAVE_SP(sp);
        PUSH(hv_load_global(DECODE_QSTR));
        DISPATCH();
    op_LOAD_ATTR : {
        SAVE_SP(sp);
        qstr q = DECODE_QSTR;
        hv_obj_t value = hv_obj_is_instance(TOP()) ? hv_obj_instance_member(TOP(), q) : HV_OBJ_NULL;
        SET_TOP(value != HV_OBJ_NULL ? value : hv_load_attr(TOP(), q));
        DISPATCH();
    }
    op_LOAD_METHOD : {
        qstr q = DECODE_QSTR;
        SAVE_SP(sp + 1);
        if (!(hv_obj_is_instance(*sp) && hv_obj_instance_load_common(*sp, q, sp))) {
            hv_load_method(*sp, q, sp);
        }
        sp += 1;
        DISPATCH();
    }
    op_LOAD_SUPER_METHOD : {
        SAVE_SP(sp);
        qstr q = DECODE_QSTR;
        sp -= 2;
        // What super() checks: a class, and an object that is an instance or subclass of it.
        if (!is_class(sp[1])) {
            hv_raise_TypeError(HV_ERROR_TEXT("first argument to super() must be type"));
        }
        hv_obj_t obj_type = is_class(sp[2]) ? sp[2] : HV_OBJ_FROM_PTR(hv_obj_get_type(sp[2]));
        if (!hv_obj_is_subclass_fast(obj_type, sp[1])) {
            hv_raise_TypeError(nullptr);
        }
        hv_load_super_method(q, sp);
        sp += 1;
        DISPATCH();
    }
    op_LOAD_BUILD_CLASS:
        SAVE_SP(sp);
        PUSH(hv_load_build_class());
        DISPATCH();
    op_LOAD_SUBSCR : {
        SAVE_SP(sp);
        hv_obj_t index = POP();
        SET_TOP(hv_obj_subscr(TOP(), index, HV_OBJ_SENTINEL));
        DISPATCH();
    }
    op_STORE_FAST_N:
        fastn[-(hv_int_t)DECODE_UINT] = POP();
        DISPATCH();
    op_STORE_DEREF:
        SAVE_SP(sp);
        hv_obj_cell_set(fastn[-(hv_int_t)DECODE_UINT], POP());
        DISPATCH();
    op_STORE_NAME : {
        SAVE_SP(sp);
        qstr q = DECODE_QSTR;
        hv_store_name(q, POP());
        DISPATCH();
    }
    op_STORE_GLOBAL : {
        SAVE_SP(sp);
        qstr q = DECODE_QSTR;
        hv_store_global(q, POP());
        DISPATCH();
    }
    op_STORE_ATTR : {
        SAVE_SP(sp);
        qstr q = DECODE_QSTR;
        if (!(hv_obj_is_instance(sp[0]) && hv_obj_instance_store_common(sp[0], q, sp[-1]))) {
            hv_store_attr(sp[0], q, sp[-1]);
        }
        sp -= 2;
        DISPATCH();
    }
    op_STORE_SUBSCR:
        SAVE_SP(sp);
        hv_obj_subscr(sp[-1], sp[0], sp[-2]);
        sp -= 3;
        DISPATCH();
    op_DELETE_FAST : {
        SAVE_SP(sp);
        size_t n = DECODE_UINT;
        if (fastn[-(hv_int_t)n] == HV_OBJ_NULL) {
            hv_raise_NameError_local();
        }
        fastn[-(hv_int_t)n] = HV_OBJ_NULL;
        DISPATCH();
    }
    op_DELETE_DEREF : {
        SAVE_SP(sp);
        hv_obj_t cell = fastn[-(hv_int_t)DECODE_UINT];
        if (hv_obj_cell_get(cell) == HV_OBJ_NULL) {
            hv_raise_NameError_local();
        }
        hv_obj_cell_set(cell, HV_OBJ_NULL);
        DISPATCH();
    }
    op_DELETE_NAME:
        SAVE_SP(sp);
        hv_delete_name(DECODE_QSTR);
        DISPATCH();
    op_DELETE_GLOBAL:
        SAVE_SP(sp);
        hv_delete_global(DECODE_QSTR);
        DISPATCH();
    op_DUP_TOP : {
        hv_obj_t t = TOP();
        PUSH(t);
        DISPATCH();
    }
    op_DUP_TOP_TWO:
        sp += 2;
        sp[0] = sp[-2];
        sp[-1] = sp[-3];
        DISPATCH();
    op_POP_TOP:
        sp -= 1;
        DISPATCH();
    op_ROT_TWO : {
        hv_obj_t t = sp[0];
        sp[0] = sp[-1];
        sp[-1] = t;
        DISPATCH();
    }
    op_ROT_THREE : {
        hv_obj_t t = sp[0];
        sp[0] = sp[-1];
        sp[-1] = sp[-2];
        sp[-2] = t;
        DISPATCH();
    }
    op_JUMP : {
        hv_int_t off = hv_bc_decode_jump(HV_BC_JUMP, ip);
        ip += off;
        check_point(code_state, sp);
        DISPATCH();
    }
    op_POP_JUMP_IF_TRUE : {
        hv_int_t off = hv_bc_decode_jump(HV_BC_POP_JUMP_IF_TRUE, ip);
        if (fast_true(POP())) {
            ip += off;
        }
        check_point(code_state, sp + 1);  // the condition's slot
        DISPATCH();
    }
    op_POP_JUMP_IF_FALSE : {
        hv_int_t off = hv_bc_decode_jump(HV_BC_POP_JUMP_IF_FALSE, ip);
        if (!fast_true(POP())) {
            ip += off;
        }
        check_point(code_state, sp + 1);  // the condition's slot
        DISPATCH();
    }
    op_JUMP_IF_TRUE_OR_POP : {
        hv_int_t off = hv_bc_decode_jump(HV_BC_JUMP_IF_TRUE_OR_POP, ip);
        hv_obj_t *top = sp;
        if (fast_true(TOP())) {
            ip += off;
        } else {
            sp--;
        }
        check_point(code_state, top);
        DISPATCH();
    }
    op_JUMP_IF_FALSE_OR_POP : {
        hv_int_t off = hv_bc_decode_jump(HV_BC_JUMP_IF_FALSE_OR_POP, ip);
        hv_obj_t *top = sp;
        if (!fast_true(TOP())) {
            ip += off;
        } else {
            sp--;
        }
        check_point(code_state, top);
        DISPATCH();
    }
    op_SETUP_WITH : {
        hv_int_t off = hv_bc_decode_jump(HV_BC_SETUP_WITH, ip);
        SAVE_SP(sp + 3);
        hv_obj_t obj = TOP();
        hv_load_method(obj, HV_QSTR___exit__, sp);
        hv_load_method(obj, HV_QSTR___enter__, sp + 2);
        hv_obj_t ret = hv_call_method_n_kw(0, 0, sp + 2);
        sp += 1;
        PUSH_EXC_BLOCK(true, ip + off);
        PUSH(ret);
        DISPATCH();
    }
    op_WITH_CLEANUP : {
        SAVE_SP(sp);
        // exit method, self, marker [value below an integer marker]
        hv_obj_t marker = TOP();
        if (marker == hv_const_none) {
            call_exit(sp[-2], sp[-1], hv_const_none, hv_const_none);
            sp -= 2;
            SET_TOP(hv_const_none);
        } else if (hv_obj_is_small_int(marker)) {
            call_exit(sp[-3], sp[-2], hv_const_none, hv_const_none);
            sp[-3] = sp[-1];
            sp[-2] = sp[0];
            sp -= 2;
        } else {
            hv_obj_t ret = call_exit(sp[-2], sp[-1], HV_OBJ_FROM_PTR(hv_obj_get_type(marker)), marker);
            sp -= 2;
            SET_TOP(hv_obj_is_true(ret) ? hv_const_none : marker);
        }
        DISPATCH();
    }
    op_UNWIND_JUMP : {
        hv_int_t off = hv_bc_decode_jump(HV_BC_UNWIND_JUMP, ip);
        uint8_t count = *ip++;
        PUSH(HV_OBJ_FROM_PTR(ip + off));
        PUSH(hv_obj_new_small_int(count));
        goto unwind_jump;
    }
    op_SETUP_EXCEPT:
    op_SETUP_FINALLY : {
        hv_int_t off = hv_bc_decode_jump(HV_BC_SETUP_EXCEPT, ip);  // SETUP_FINALLY: unsigned too
        PUSH_EXC_BLOCK(op == HV_BC_SETUP_FINALLY, ip + off);
        DISPATCH();
    }
    op_POP_EXCEPT_JUMP : {
        hv_int_t off = hv_bc_decode_jump(HV_BC_POP_EXCEPT_JUMP, ip);
        if (EXC_SP >= EXC_STACK) {
            SET_EXC_SP(EXC_SP - 1);
        }
        ip += off;
        check_point(code_state, sp);
        DISPATCH();
    }
    op_END_FINALLY : {
        SAVE_SP(sp);
        if (EXC_SP >= EXC_STACK) {
            SET_EXC_SP(EXC_SP - 1);
        }
        hv_obj_t t = TOP();
        if (t == hv_const_none) {
            sp--;
        } else if (hv_obj_is_small_int(t)) {
            hv_int_t n = hv_obj_small_int_value(t);
            if (n < 0) {
                sp -= 1;  // the return value is now on top
                goto unwind_return;
            }
            goto unwind_jump;
        } else if (hv_obj_is_exception_instance(t)) {
            hv_raise_o(t);
        } else {
            hv_raise_TypeError(HV_ERROR_TEXT("exceptions must derive from BaseException"));
        }
        DISPATCH();
    }
    op_GET_ITER:
        SAVE_SP(sp);
        SET_TOP(hv_getiter(TOP(), nullptr));
        DISPATCH();
    op_GET_ITER_STACK : {
        SAVE_SP(sp + HV_OBJ_ITER_BUF_NSLOTS - 1);
        hv_obj_t obj = TOP();
        hv_obj_iter_buf_t *buf = (hv_obj_iter_buf_t *)sp;
        sp += HV_OBJ_ITER_BUF_NSLOTS - 1;
        hv_obj_t it = hv_getiter(obj, buf);
        if (it != HV_OBJ_FROM_PTR(buf)) {
            sp[-3] = HV_OBJ_NULL;
            sp[-2] = it;
        }
        DISPATCH();
    }
    op_FOR_ITER : {
        hv_int_t off = hv_bc_decode_jump(HV_BC_FOR_ITER, ip);
        SAVE_SP(sp);
        hv_obj_t *slots = sp - (HV_OBJ_ITER_BUF_NSLOTS - 1);
        // The next value goes straight to the stack, as the loads do.
        PUSH(hv_iternext_allow_raise(slots[0] == HV_OBJ_NULL ? slots[1] : HV_OBJ_FROM_PTR(slots)));
        if (TOP() == HV_OBJ_STOP_ITERATION) {
            sp = slots - 1;
            ip += off;
        }
        DISPATCH();
    }
    op_BUILD_TUPLE : {
        SAVE_SP(sp);
        size_t n = DECODE_UINT;
        sp -= (hv_int_t)n - 1;
        SET_TOP(hv_obj_new_tuple(n, sp));
        DISPATCH();
    }
    op_BUILD_LIST : {
        SAVE_SP(sp);
        size_t n = DECODE_UINT;
        sp -= (hv_int_t)n - 1;
        SET_TOP(hv_obj_new_list(n, sp));
        DISPATCH();
    }
    op_BUILD_MAP:
        SAVE_SP(sp);
        PUSH(hv_obj_new_dict(DECODE_UINT));
        DISPATCH();
    op_STORE_MAP:
        SAVE_SP(sp);
        sp -= 2;
        if (hv_obj_is_dict_or_ordereddict(sp[0])) {
            hv_obj_dict_store(sp[0], sp[2], sp[1]);
        } else {
            hv_obj_subscr(sp[0], sp[2], sp[1]);  // a name the compiler took for a dict type
        }
        DISPATCH();
    op_BUILD_SET : {
        SAVE_SP(sp);
        size_t n = DECODE_UINT;
        sp -= (hv_int_t)n - 1;
        SET_TOP(hv_obj_new_set(n, sp));
        DISPATCH();
    }
    op_BUILD_SLICE : {
        SAVE_SP(sp);
        size_t n = DECODE_UINT;
        uint8_t next_op = *ip;
        bool fused = (next_op == HV_BC_LOAD_SUBSCR || next_op == HV_BC_STORE_SUBSCR)
                     && (hv_obj_get_type(sp[-(hv_int_t)n])->flags & TYPEFLAG_STACK_SLICE_OK);
        sp = build_slice(sp, n, fused ? next_op : 0);
        ip += fused;
        DISPATCH();
    }
    op_STORE_COMP : {
        SAVE_SP(sp);
        size_t unum = DECODE_UINT;
        hv_obj_t coll = sp[-(hv_int_t)(unum >> 2)];
        if ((unum & 3) == 0) {
            hv_obj_list_append(coll, sp[0]);
            sp--;
        } else if ((unum & 3) == 1) {
            hv_obj_dict_store(coll, sp[0], sp[-1]);
            sp -= 2;
        } else {
            hv_obj_set_store(coll, sp[0]);
            sp--;
        }
        DISPATCH();
    }
    op_UNPACK_SEQUENCE : {
        size_t n = DECODE_UINT;
        SAVE_SP(sp + n - 1);
        hv_unpack_sequence(sp[0], n, sp);
        sp += (hv_int_t)n - 1;
        DISPATCH();
    }
    op_UNPACK_EX : {
        size_t unum = DECODE_UINT;
        SAVE_SP(sp + (unum & 0xff) + ((unum >> 8) & 0xff));
        hv_unpack_ex(sp[0], unum, sp);
        sp += (unum & 0xff) + ((unum >> 8) & 0xff);
        DISPATCH();
    }
    op_MAKE_FUNCTION:
        SAVE_SP(sp);
        PUSH(hv_make_function_from_proto_fun(FUN->child_table[DECODE_UINT], CONTEXT, nullptr));
        DISPATCH();
    op_MAKE_FUNCTION_DEFARGS : {
        SAVE_SP(sp);
        size_t idx = DECODE_UINT;
        sp -= 1;
        SET_TOP(hv_make_function_from_proto_fun(FUN->child_table[idx], CONTEXT, sp));
        DISPATCH();
    }
    op_MAKE_CLOSURE : {
        SAVE_SP(sp);
        size_t idx = DECODE_UINT;
        size_t n_closed = *ip++;
        sp -= n_closed - 1;
        SET_TOP(hv_make_closure_from_proto_fun(FUN->child_table[idx], CONTEXT, n_closed, sp));
        DISPATCH();
    }
    op_MAKE_CLOSURE_DEFARGS : {
        SAVE_SP(sp);
        size_t idx = DECODE_UINT;
        size_t n_closed = *ip++;
        sp -= 2 + n_closed - 1;
        SET_TOP(hv_make_closure_from_proto_fun(FUN->child_table[idx], CONTEXT, 0x100 | n_closed, sp));
        DISPATCH();
    }
    op_CALL_FUNCTION : {
        SAVE_SP(sp);
        size_t unum = DECODE_UINT;
        size_t n_pos = unum & 0xff, n_kw = (unum >> 8) & 0xff;
        sp -= n_pos + 2 * n_kw;
        SET_TOP(call_function(*sp, n_pos, n_kw, sp + 1));
        DISPATCH();
    }
    op_CALL_FUNCTION_VAR_KW : {
        SAVE_SP(sp);
        size_t unum = DECODE_UINT;
        sp -= (unum & 0xff) + 2 * ((unum >> 8) & 0xff) + 1;
        SET_TOP(hv_call_method_n_kw_var(false, unum, sp));
        DISPATCH();
    }
    op_CALL_METHOD : {
        SAVE_SP(sp);
        size_t unum = DECODE_UINT;
        size_t n_pos = unum & 0xff, n_kw = (unum >> 8) & 0xff;
        sp -= n_pos + 2 * n_kw + 1;
        SET_TOP(call_method(n_pos, n_kw, sp));
        check_point(code_state, code_state->sp);
        DISPATCH();
    }
    op_CALL_METHOD_VAR_KW : {
        SAVE_SP(sp);
        size_t unum = DECODE_UINT;
        sp -= (unum & 0xff) + 2 * ((unum >> 8) & 0xff) + 2;
        SET_TOP(hv_call_method_n_kw_var(true, unum, sp));
        DISPATCH();
    }
    op_RETURN_VALUE:
    unwind_return:
        while (EXC_SP >= EXC_STACK) {
            hv_exc_stack_t *e = EXC_SP;
            if (is_finally(e) && e->handler > code_state->ip) {
                // Run the finally code with the return value and the -1 marker above it.
                hv_obj_t *base = untag(e->val_sp);
                base[1] = sp[0];
                base[2] = hv_obj_new_small_int(-1);
                sp = base + 2;
                ip = e->handler;
                goto dispatch;
            }
            SET_EXC_SP(e - 1);
        }
        nlr_pop();
        code_state->sp = sp;
        code_state->exc_sp_idx = 0;
        hv_hal_check_point();
        return HV_VM_RETURN_NORMAL;
    op_RAISE_LAST : {
        SAVE_SP(sp);
        hv_obj_t prev = innermost_prev_exc(EXC_STACK, EXC_SP);
        if (prev == HV_OBJ_NULL) {
            hv_raise_RuntimeError(HV_ERROR_TEXT("no active exception to reraise"));
        }
        hv_raise_o(prev);
    }
    op_RAISE_OBJ : {
        SAVE_SP(sp);
        hv_obj_t exc = hv_make_raise_obj(TOP());
        set_context(exc, innermost_prev_exc(EXC_STACK, EXC_SP));
        hv_raise_o(exc);
    }
    op_RAISE_FROM : {
        SAVE_SP(sp);
        hv_obj_t cause = POP();
        hv_obj_t exc = hv_make_raise_obj(TOP());
        if (hv_obj_is_exception_type(cause)) {
            cause = hv_make_raise_obj(cause);
        }
        hv_store_attr(exc, HV_QSTR___cause__, cause);
        set_context(exc, innermost_prev_exc(EXC_STACK, EXC_SP));
        hv_raise_o(exc);
    }
    op_YIELD_VALUE:
        code_state->ip = ip;
        code_state->sp = sp;
        nlr_pop();
        return HV_VM_RETURN_YIELD;
    op_YIELD_FROM : {
        hv_obj_t t_exc = inject_exc;
        inject_exc = HV_OBJ_NULL;
        hv_obj_t send_value = POP();
        code_state->sp = sp;
        if (yield_from(sp, send_value, t_exc)) {
            ip--;
            sp++;
            code_state->ip = ip;
            code_state->sp = sp;
            nlr_pop();
            return HV_VM_RETURN_YIELD;
        }
        DISPATCH();
    }
    op_IMPORT_NAME : {
        SAVE_SP(sp);
        qstr q = DECODE_QSTR;
        hv_obj_t fromlist = POP();
        SET_TOP(hv_import_name(q, fromlist, TOP()));
        DISPATCH();
    }
    op_IMPORT_FROM : {
        SAVE_SP(sp);
        qstr q = DECODE_QSTR;
        hv_obj_t v = hv_import_from(TOP(), q);
        PUSH(v);
        DISPATCH();
    }
    op_IMPORT_STAR : {
        SAVE_SP(sp);
        hv_obj_t module = POP();
        if (!hv_obj_is_type(module, &hv_type_module)) {
            hv_raise_TypeError(HV_ERROR_TEXT("import * needs a module"));
        }
        hv_import_all(module);
        DISPATCH();
    }
    op_LOAD_CONST_SMALL_INT_MULTI:
        PUSH(hv_obj_new_small_int((hv_int_t)op - 0x80));
        DISPATCH();
    op_LOAD_FAST_MULTI:
        // Straight onto the stack: a copy in this frame would outlive the slot.
        PUSH(fastn[-(hv_int_t)(op - HV_BC_LOAD_FAST_MULTI)]);
        if (TOP() == HV_OBJ_NULL) {
            SAVE_SP(sp);
            hv_raise_NameError_local();
        }
        DISPATCH();
    op_STORE_FAST_MULTI:
        fastn[-(hv_int_t)(op - HV_BC_STORE_FAST_MULTI)] = POP();
        DISPATCH();
    op_UNARY_OP_MULTI:
        SAVE_SP(sp);
        SET_TOP(hv_unary_op((hv_unary_op_t)(op - HV_BC_UNARY_OP_MULTI), TOP()));
        DISPATCH();
    op_BINARY_OP_MULTI : {
        hv_obj_t rhs = POP();
        hv_obj_t lhs = TOP();
        hv_binary_op_t bop = (hv_binary_op_t)(op - HV_BC_BINARY_OP_MULTI);
        hv_obj_t res = fast_binary_op(bop, lhs, rhs);
        if (res == HV_OBJ_NULL) {
            SAVE_SP(sp + 1);  // the right operand's slot
            res = hv_binary_op(bop, lhs, rhs);
        }
        SET_TOP(res);
        DISPATCH();
    }
    op_INVALID:
        // Not an opcode: end the frame without looking at the handlers.
        nlr_pop();
        code_state->state[0] = hv_obj_new_exception_msg(&hv_type_NotImplementedError, HV_ERROR_TEXT("opcode"));
        return HV_VM_RETURN_EXCEPTION;
    }
unwind_jump : {
    hv_int_t unum = hv_obj_small_int_value(TOP());
    while ((unum & 0x7f) > 0 && EXC_SP >= EXC_STACK) {
        unum -= 1;
        hv_exc_stack_t *e = EXC_SP;
        if (is_finally(e) && e->handler > code_state->ip) {
            // Run the finally code; its END_FINALLY resumes this unwind.
            SET_TOP(hv_obj_new_small_int(unum));
            ip = e->handler;
            goto dispatch;
        }
        if (is_finally(e)) {
            // A finally or with block already running: drop its marker (and the
            // marker's data) from below the destination.
            hv_obj_t dest = sp[-1];
            size_t drop = hv_obj_is_small_int(sp[-2]) ? 2 : 1;
            sp -= drop;
            sp[-1] = dest;
            sp[0] = hv_obj_new_small_int(unum);
        }
        SET_EXC_SP(e - 1);
    }
    sp -= 1;
    ip = (const uint8_t *)POP();
    if (unum & 0x80) {
        sp -= HV_OBJ_ITER_BUF_NSLOTS;
    }
    check_point(code_state, sp);
    DISPATCH();
}
#undef DECODE_UINT
#undef DECODE_QSTR
#undef PUSH
#undef POP
#undef TOP
#undef SET_TOP
#undef SAVE_SP
#undef PUSH_EXC_BLOCK
#undef EXC_SP
#undef SET_EXC_SP
#undef EXC_STACK
#undef FUN
#undef CONTEXT
}

// An exception `exc` arrived at the frame: NORMAL when one of the frame's handlers (or the end of a loop)
// takes it and the frame runs on from code_state->ip, EXCEPTION when it leaves the frame (in state[0]). Out of
// line, so that the frames of the entries below, which every Python call passes, stay small.
__attribute__((noinline)) hv_vm_return_kind_t catch_exception(hv_code_state_t *code_state, hv_obj_t exc) {
    // This frame lies where the run that the exception ended had its own; clear that, since the collector
    // scans the C stack and the run's spill slots may still hold objects the program has dropped (the list a
    // loop filled until MemoryError), which the next run would keep alive from slots it never writes.
    uint8_t dead_run[256];
    memset(dead_run, 0, sizeof(dead_run));
    __asm__ volatile("" : : "r"(dead_run) : "memory");
    hv_exc_stack_t *const exc_stack = (hv_exc_stack_t *)(code_state->state + code_state->n_state);
    hv_exc_stack_t *exc_sp = exc_stack + code_state->exc_sp_idx - 1;
    const uint8_t *ip = code_state->ip;
    uint8_t op = *ip;
    if (hv_obj_exception_match(exc, HV_OBJ_FROM_PTR(&hv_type_StopIteration))) {
        if (op == HV_BC_FOR_ITER) {
            const uint8_t *p = ip + 1;
            hv_int_t off = hv_bc_decode_jump(HV_BC_FOR_ITER, p);
            code_state->ip = p + off;
            // The iterator's slots are dead now, as the slots above a handler are.
            for (size_t i = 0; i < HV_OBJ_ITER_BUF_NSLOTS; ++i) {
                code_state->sp[-(hv_int_t)i] = HV_OBJ_NULL;
            }
            code_state->sp -= HV_OBJ_ITER_BUF_NSLOTS;
            return HV_VM_RETURN_NORMAL;
        }
        if (op == HV_BC_YIELD_FROM) {
            *code_state->sp = hv_obj_exception_get_value(exc);
            code_state->ip = ip + 1;
            return HV_VM_RETURN_NORMAL;
        }
    }
    if (op != HV_BC_END_FINALLY && op != HV_BC_RAISE_LAST) {
        add_traceback(code_state, exc);
    }
    // The exception being handled where this one arose is its context; look it up before the
    // handlers that are running are left.
    hv_obj_t prev = innermost_prev_exc(exc_stack, exc_sp);
    set_context(exc, prev);
    while (exc_sp >= exc_stack && exc_sp->handler <= ip) {
        exc_sp = exc_sp - 1;
    }
    if (exc_sp >= exc_stack) {
        hv_exc_stack_t *e = exc_sp;
        e->prev_exc = exc;
        hv_obj_t *sp = untag(e->val_sp);
        // The slots above the handler's stack were in use where the exception arose; clear them so
        // that what they held can be collected (the collector scans whole frames).
        for (hv_obj_t *dead = sp + 2; dead <= code_state->sp; ++dead) {
            *dead = HV_OBJ_NULL;
        }
        *++sp = exc;
        code_state->sp = sp;
        code_state->ip = e->handler;
        code_state->exc_sp_idx = (uint16_t)(e - exc_stack + 1);
        return HV_VM_RETURN_NORMAL;
    }
    code_state->state[0] = exc;
    code_state->exc_sp_idx = 0;
    return HV_VM_RETURN_EXCEPTION;
}

}  // namespace

// After a non-local return the callee-saved registers still hold what the unwound frames left in them; the
// next run of the dispatch loop would save them in its frame, where the collector, which scans the C stack,
// would take them for live objects as long as the run lasts (the list a loop filled until MemoryError). They
// are cleared before that run.
#if defined(__i386__)
#define CLEAR_UNWOUND_REGISTERS() \
    __asm__ volatile("xorl %%ebx, %%ebx\n\txorl %%esi, %%esi\n\txorl %%edi, %%edi" : : : "ebx", "esi", "edi")
#elif defined(__thumb2__)
#define CLEAR_UNWOUND_REGISTERS() \
    __asm__ volatile( \
        "movs r4, #0\n\tmov r5, r4\n\tmov r6, r4\n\tmov r8, r4\n\tmov r9, r4\n\tmov r10, r4\n\tmov r11, r4" \
        : \
        : \
        : "r4", "r5", "r6", "r8", "r9", "r10", "r11")
#else
#define CLEAR_UNWOUND_REGISTERS() \
    do { \
    } while (0)
#endif

// The two entries push the buffer of the non-local return in their own frames (a function that pushes one is
// never inlined) and run the frame until it returns or yields (run_frame pops the buffer) or an exception
// leaves it.

hv_vm_return_kind_t hv_execute_bytecode(hv_code_state_t *code_state, hv_obj_t inject_exc) {
    // The first run raises the injected exception or passes it down at once; a run after a catch has none.
    volatile hv_obj_t inject = inject_exc;
    for (;;) {
        nlr_buf_t nlr;
        if (nlr_push(&nlr) == 0) {
            return run_frame(code_state, inject);
        }
        inject = HV_OBJ_NULL;
        if (catch_exception(code_state, (hv_obj_t)nlr.ret_val) == HV_VM_RETURN_EXCEPTION) {
            return HV_VM_RETURN_EXCEPTION;
        }
        CLEAR_UNWOUND_REGISTERS();
    }
}

// The call of a bytecode function runs its frame here rather than through hv_execute_bytecode: between the
// machine frames of caller and callee the C stack holds only this function's frame.
hv_obj_t hv_obj_fun_bc_call(hv_obj_t self_in, size_t n_args, size_t n_kw, const hv_obj_t *args) {
    hv_code_state_t *code_state = hv_obj_fun_bc_enter((hv_obj_fun_bc_t *)self_in, n_args, n_kw, args);
    for (;;) {
        nlr_buf_t nlr;
        if (nlr_push(&nlr) == 0) {
            return hv_obj_fun_bc_leave(code_state, run_frame(code_state, HV_OBJ_NULL));
        }
        if (catch_exception(code_state, (hv_obj_t)nlr.ret_val) == HV_VM_RETURN_EXCEPTION) {
            return hv_obj_fun_bc_leave(code_state, HV_VM_RETURN_EXCEPTION);
        }
        CLEAR_UNWOUND_REGISTERS();
    }
}
