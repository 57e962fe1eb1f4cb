// The runtime: interpreter start-up, name lookup, attribute access and method binding, operators with the
// small-integer fast paths, the call protocol with * and ** arguments, iteration, unpacking, import entry
// points, generator resumption for foreign iterators and running source text.
#include "py/runtime.h"

#include <string.h>

#include <type_traits>

#include "py/builtin.h"
#include "py/gc.h"
#include "py/objfun.h"
#include "py/objgenerator.h"
#include "py/objint.h"
#include "py/objlist.h"
#include "py/objmodule.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/objtype.h"
#include "py/parse.h"
#include "py/stackctrl.h"

// Records that live on a C frame a non-local return may cross (jump-callback contexts, argument arrays)
// must not need destruction: the jump restores registers and skips every destructor.
static_assert(std::is_trivially_destructible_v<hv_nonlocal_globals_locals_t>, "skipped by a non-local return");
static_assert(std::is_trivially_destructible_v<hv_nonlocal_call_1_t>, "skipped by a non-local return");
static_assert(std::is_trivially_destructible_v<hv_obj_iter_buf_t>, "skipped by a non-local return");

// The compiler's entry (py/compile.cpp): compiles the tree in the current globals and answers the module
// function; raises SyntaxError.
hv_obj_t hv_compile(hv_parse_tree_t *parse_tree, qstr source_file, bool is_repl);

void hv_raise_NameError_local(void) {
    hv_raise_msg(&hv_type_NameError, HV_ERROR_TEXT("local variable referenced before assignment"));
}

// ---- Start-up ----

void hv_init(void) {
    // Comes first because it forgets the strings interned at run time; a string interned earlier
    // in this function would lose its number.
    qstr_init();
    HV_STATE_THREAD(hv_pending_exception) = HV_OBJ_NULL;
    HV_STATE_THREAD(stop_iteration_arg) = HV_OBJ_NULL;
    HV_STATE_THREAD(warnings_action) = WARNINGS_DEFAULT;
    // These exception objects live inside the state and are prepared here, so raising one later
    // needs no new object. hv_sched_keyboard_interrupt relies on that for the first of them.
    hv_obj_exception_initialize0(&HV_STATE_VM(hv_kbd_exception), &hv_type_KeyboardInterrupt);
    hv_obj_exception_initialize0(&HV_STATE_VM(hv_reload_exception), &hv_type_ReloadException);
    hv_obj_exception_initialize0(&HV_STATE_VM(hv_emergency_exception_obj), &hv_type_MemoryError);
    HV_STATE_VM(hv_emergency_traceback_obj) = hv_const_empty_traceback_obj;
    HV_STATE_VM(hv_optimise_value) = 0;
    hv_obj_dict_init(&HV_STATE_VM(hv_loaded_modules_dict), 3);
    hv_obj_dict_init(&HV_STATE_VM(dict_main), 1);
    hv_obj_dict_store(
        HV_OBJ_FROM_PTR(&HV_STATE_VM(dict_main)), hv_obj_new_qstr(HV_QSTR___name__), hv_obj_new_qstr(HV_QSTR___main__));
    // Locals and globals start as the same dictionary, which is how module-level code is
    // recognised: hv_load_name compares the two pointers and skips the separate local lookup.
    hv_locals_set(&HV_STATE_VM(dict_main));
    hv_globals_set(&HV_STATE_VM(dict_main));
    HV_STATE_VM(hv_module_builtins_override_dict) = nullptr;
    HV_STATE_VM(sys_mutable)[0] = hv_obj_new_list(0, nullptr);
    hv_obj_list_append(HV_STATE_VM(sys_mutable)[0], hv_obj_new_qstr(HV_QSTR_));
    // The list object for argv is embedded in the state, so its fields are filled in by hand
    // instead of through hv_obj_new_list. With alloc and len both 0 it starts without an item
    // array.
    hv_obj_list_t *argv = &HV_STATE_VM(hv_sys_argv_obj);
    argv->base.type = &hv_type_list;
    argv->alloc = 0;
    argv->len = 0;
    argv->items = nullptr;
    HV_STATE_VM(cwd_path) = HV_OBJ_NULL;
    HV_STATE_VM(vfs_cur) = nullptr;
    HV_STATE_VM(vfs_mount_table) = nullptr;
}

void hv_deinit(void) {}

// ---- Names ----

uint16_t hv_name_slot_cache[HV_NAME_SLOT_CACHE_SIZE];

hv_obj_t hv_load_name(qstr qst) {
    // At module level both dictionaries are the same object, and searching it here would only
    // repeat the first step of hv_load_global. In a class body they differ, and the class's own
    // names win.
    if (hv_locals_get() != hv_globals_get()) {
        hv_map_elem_t *elem = hv_map_lookup_name(&hv_locals_get()->map, qst);
        if (elem != nullptr) {
            return elem->value;
        }
    }
    return hv_load_global(qst);
}

// Searches the current globals, then the override dictionary for builtins if one exists, then the
// fixed builtins table. The first hit wins, so a program can shadow a builtin at either of the two
// earlier levels. NameError is raised when the three searches find nothing.
hv_obj_t hv_load_global(qstr qst) {
    hv_map_elem_t *elem = hv_map_lookup_name(&hv_globals_get()->map, qst);
    if (elem == nullptr) {
        // The override dictionary is null until something creates it; hv_init resets it to null.
        hv_obj_dict_t *over = HV_STATE_VM(hv_module_builtins_override_dict);
        if (over != nullptr) {
            elem = hv_map_lookup_name(&over->map, qst);
        }
        if (elem == nullptr) {
            elem = hv_map_lookup_name((hv_map_t *)&hv_module_builtins_globals.map, qst);
            if (elem != nullptr && elem->value == HV_OBJ_NULL) {
                elem = nullptr;  // an entry whose object is not built in
            }
        }
        if (elem == nullptr) {
            hv_raise_msg_varg(&hv_type_NameError, HV_ERROR_TEXT("name '%q' isn't defined"), qst);
        }
    }
    return elem->value;
}

hv_obj_t hv_load_build_class(void) {
    // The class-building function can be replaced through the override dictionary only. Globals
    // are not searched, and without an override the built-in object is answered directly, so this
    // lookup cannot fail.
    hv_obj_dict_t *over = HV_STATE_VM(hv_module_builtins_override_dict);
    if (over != nullptr) {
        hv_map_elem_t *elem = hv_map_lookup_name(&over->map, HV_QSTR___build_class__);
        if (elem != nullptr) {
            return elem->value;
        }
    }
    return HV_OBJ_FROM_PTR(&hv_builtin___build_class___obj);
}

// Writes to the current locals, which at module level are the globals too. Reads may fall through
// to globals and builtins, but stores and deletes by name stay in this one dictionary.
void hv_store_name(qstr qst, hv_obj_t obj) {
    hv_obj_dict_store(HV_OBJ_FROM_PTR(hv_locals_get()), hv_obj_new_qstr(qst), obj);
}

void hv_delete_name(qstr qst) { hv_obj_dict_delete(HV_OBJ_FROM_PTR(hv_locals_get()), hv_obj_new_qstr(qst)); }

void hv_store_global(qstr qst, hv_obj_t obj) {
    hv_obj_dict_store(HV_OBJ_FROM_PTR(hv_globals_get()), hv_obj_new_qstr(qst), obj);
}

void hv_delete_global(qstr qst) { hv_obj_dict_delete(HV_OBJ_FROM_PTR(hv_globals_get()), hv_obj_new_qstr(qst)); }

// ---- Operators ----

const uint16_t hv_unary_op_method_name[] = {HV_QSTR___pos__, HV_QSTR___neg__, HV_QSTR___invert__, HV_QSTRnull,
    HV_QSTR___bool__, HV_QSTR___len__, HV_QSTR___hash__, HV_QSTR___abs__, HV_QSTR___int__, HV_QSTR___float__,
    HV_QSTR___complex__, HV_QSTR___sizeof__};

// Indexed by hv_binary_op_t, so the order of entries matters. A null entry marks an operator
// without a special method of its own. In-place add and subtract have their own names, while the
// other in-place operators rely on the plain operator's entry, found at a fixed distance.
const uint16_t hv_binary_op_method_name[] = {HV_QSTR___lt__, HV_QSTR___gt__, HV_QSTR___eq__, HV_QSTR___le__,
    HV_QSTR___ge__, HV_QSTR___ne__, HV_QSTRnull, HV_QSTRnull, HV_QSTRnull,  // in, is, exception match
    HV_QSTRnull, HV_QSTRnull, HV_QSTRnull, HV_QSTRnull, HV_QSTRnull,        // in-place or, xor, and, shifts
    HV_QSTR___iadd__, HV_QSTR___isub__, HV_QSTRnull, HV_QSTRnull, HV_QSTRnull, HV_QSTRnull, HV_QSTRnull, HV_QSTRnull,
    HV_QSTR___or__, HV_QSTR___xor__, HV_QSTR___and__, HV_QSTR___lshift__, HV_QSTR___rshift__, HV_QSTR___add__,
    HV_QSTR___sub__, HV_QSTR___mul__, HV_QSTR___matmul__, HV_QSTR___floordiv__, HV_QSTR___truediv__, HV_QSTR___mod__,
    HV_QSTR___pow__, HV_QSTR___divmod__, HV_QSTR___contains__, HV_QSTR___ror__, HV_QSTR___rxor__, HV_QSTR___rand__,
    HV_QSTR___rlshift__, HV_QSTR___rrshift__, HV_QSTR___radd__, HV_QSTR___rsub__, HV_QSTR___rmul__, HV_QSTR___rmatmul__,
    HV_QSTR___rfloordiv__, HV_QSTR___rtruediv__, HV_QSTR___rmod__, HV_QSTR___rpow__};
// Catches a missing or an extra entry. It cannot notice two entries that have changed places, so
// the order must be checked by hand when an operator is added.
static_assert(sizeof(hv_binary_op_method_name) / sizeof(uint16_t) == HV_BINARY_OP_REVERSE_POWER + 1,
    "one name per operator up to the reversed ones (keep in the order of hv_binary_op_t)");

namespace {

// The name used in operator messages: the special-method name, or the operator's own symbol.
qstr op_name_for_message(hv_binary_op_t op) {
    // Both operators are reported under the method that implements them; neither has a usable name
    // in the table.
    if (op == HV_BINARY_OP_IN || op == HV_BINARY_OP_NOT_IN) {
        return HV_QSTR___contains__;
    }
    // The bound check comes before the table read, because the enum has operators beyond the
    // reversed ones that the table ends with.
    if (op < HV_ARRAY_SIZE(hv_binary_op_method_name) && hv_binary_op_method_name[op] != 0) {
        return hv_binary_op_method_name[op];
    }
    // Borrows the plain operator's name. By the table's order in-place multiply is entry 16 and
    // the distance is 13, which gives entry 29, __mul__.
    if (op >= HV_BINARY_OP_INPLACE_OR && op <= HV_BINARY_OP_INPLACE_POWER) {
        return hv_binary_op_method_name[op + (HV_BINARY_OP_OR - HV_BINARY_OP_INPLACE_OR)];
    }
    return HV_QSTR_;
}

}  // namespace

// Small integers are handled here, strings and bytes have a short cut for hashing, and other
// objects go to their type's unary_op slot. A null from the slot means unsupported and leads to
// the defaults at the end: true for a truth test, null for the conversions that may be absent,
// TypeError for the rest.
hv_obj_t hv_unary_op(hv_unary_op_t op, hv_obj_t arg) {
    // Handled before the type is examined, because `not` has no special method: it is the inverse
    // of the object's truth value.
    if (op == HV_UNARY_OP_NOT) {
        return hv_obj_new_bool(!hv_obj_is_true(arg));
    }
    if (hv_obj_is_small_int(arg)) {
        hv_int_t val = hv_obj_small_int_value(arg);
        switch (op) {
            case HV_UNARY_OP_BOOL:
                return hv_obj_new_bool(val != 0);
            case HV_UNARY_OP_HASH:
            case HV_UNARY_OP_POSITIVE:
            case HV_UNARY_OP_INT_MAYBE:
                return arg;
            case HV_UNARY_OP_NEGATIVE:
                // The small-integer range has one more negative value than positive ones, so
                // negating the minimum gives a number just past the maximum. hv_obj_new_int can
                // represent it, whereas hv_obj_new_small_int must be given a value in range.
                if (val == HV_SMALL_INT_MIN) {
                    return hv_obj_new_int(-val);
                }
                return hv_obj_new_small_int(-val);
            case HV_UNARY_OP_ABS:
                if (val >= 0) {
                    return arg;
                }
                if (val == HV_SMALL_INT_MIN) {
                    return hv_obj_new_int(-val);
                }
                return hv_obj_new_small_int(-val);
            case HV_UNARY_OP_INVERT:
                // Inverting maps the small-integer range onto itself (the minimum becomes the
                // maximum, 5 becomes -6), so no range check is needed.
                return hv_obj_new_small_int(~val);
            default:
                break;
        }
    } else if (op == HV_UNARY_OP_HASH && (hv_obj_is_str(arg) || hv_obj_is_type(arg, &hv_type_bytes))) {
        return hv_obj_new_small_int((hv_int_t)hv_obj_str_get_hash(arg));
    } else {
        // A type that has the slot but answers null for a hash is unhashable and ends in the
        // TypeError below. A type without the slot is hashed by identity.
        const hv_obj_type_t *type = hv_obj_get_type(arg);
        if (HV_OBJ_TYPE_HAS_SLOT(type, unary_op)) {
            hv_obj_t result = HV_OBJ_TYPE_GET_SLOT(type, unary_op)(op, arg);
            if (result != HV_OBJ_NULL) {
                return result;
            }
        } else if (op == HV_UNARY_OP_HASH) {
            // The hash is the object's address without its lowest bit, cut to 30 bits, which makes
            // it non-negative and lets it fit a small integer. Equal but distinct objects
            // therefore get different hashes unless their type supplies its own.
            return hv_obj_new_small_int((hv_int_t)((hv_uint_t)arg >> 1) & 0x3fffffff);
        }
    }
    // An object that has no opinion about its truth value counts as true.
    if (op == HV_UNARY_OP_BOOL) {
        return hv_const_true;
    }
    // These conversions are requests that may be declined. Null tells the caller to try another
    // way, so the caller must check for it.
    if (op == HV_UNARY_OP_INT_MAYBE || op == HV_UNARY_OP_FLOAT_MAYBE || op == HV_UNARY_OP_COMPLEX_MAYBE) {
        return HV_OBJ_NULL;
    }
    if (op == HV_UNARY_OP_HASH) {
        hv_raise_msg_varg(&hv_type_TypeError, HV_ERROR_TEXT("unhashable type: '%s'"), hv_obj_get_type_str(arg));
    }
    hv_raise_msg_varg(&hv_type_TypeError, HV_ERROR_TEXT("unsupported type for %q: '%s'"),
        (qstr)hv_unary_op_method_name[op], hv_obj_get_type_str(arg));
}

namespace {

// Small-integer ** small-integer by repeated squaring; null on overflow (the caller goes to big integers).
hv_obj_t small_int_power(hv_int_t lhs, hv_int_t rhs) {
    // Each factor is kept within the small-integer range before it is used again, so a product of
    // two of them fits 64 bits and the range test sees the exact value. For 3 ** 5, ans becomes 3,
    // base 9, then 81, and the last bit gives 3 * 81 = 243. An exponent of 0 skips the loop and
    // answers 1.
    int64_t ans = 1, base = lhs;
    while (rhs > 0) {
        if (rhs & 1) {
            ans *= base;
            if (ans > HV_SMALL_INT_MAX || ans < HV_SMALL_INT_MIN) {
                return HV_OBJ_NULL;
            }
        }
        rhs >>= 1;
        // The base is squared only if exponent bits remain. Without this test the unused last
        // square could leave the range and send a result that fits to the big-integer path.
        if (rhs > 0) {
            base *= base;
            if (base > HV_SMALL_INT_MAX || base < -HV_SMALL_INT_MAX) {
                return HV_OBJ_NULL;
            }
        }
    }
    return hv_obj_new_small_int((hv_int_t)ans);
}

// Both operands small integers; null when unsupported.
hv_obj_t small_int_binary_op(hv_binary_op_t op, hv_obj_t lhs, hv_obj_t rhs) {
    // Equality, identity and exception matching do not arrive here, because hv_binary_op answers
    // them first.
    hv_int_t l = hv_obj_small_int_value(lhs), r = hv_obj_small_int_value(rhs);
    // Integers are immutable, so an in-place operator computes the same new value as the plain one
    // and can share its case.
    if (op >= HV_BINARY_OP_INPLACE_OR && op <= HV_BINARY_OP_INPLACE_POWER) {
        op = (hv_binary_op_t)(op + (HV_BINARY_OP_OR - HV_BINARY_OP_INPLACE_OR));
    }
    switch (op) {
        case HV_BINARY_OP_LESS:
            return hv_obj_new_bool(l < r);
        case HV_BINARY_OP_MORE:
            return hv_obj_new_bool(l > r);
        case HV_BINARY_OP_LESS_EQUAL:
            return hv_obj_new_bool(l <= r);
        case HV_BINARY_OP_MORE_EQUAL:
            return hv_obj_new_bool(l >= r);
        case HV_BINARY_OP_OR:
            return hv_obj_new_small_int(l | r);
        case HV_BINARY_OP_XOR:
            return hv_obj_new_small_int(l ^ r);
        case HV_BINARY_OP_AND:
            return hv_obj_new_small_int(l & r);
        case HV_BINARY_OP_LSHIFT: {
            if (r < 0) {
                hv_raise_ValueError(HV_ERROR_TEXT("negative shift count"));
            }
            // Large counts go to the big integers before the shift is attempted. Zero may still be
            // shifted by 31, since it stays 0. Below these limits the 64-bit shift holds the full
            // result, and the range test after it decides whether a small integer will do: 3 << 4
            // gives 48 directly.
            if (r >= 32 || (l != 0 && r >= 31)) {
                return hv_obj_int_binary_op(op, lhs, rhs);
            }
            int64_t v = (int64_t)l << r;
            if (v > HV_SMALL_INT_MAX || v < HV_SMALL_INT_MIN) {
                return hv_obj_int_binary_op(op, lhs, rhs);
            }
            return hv_obj_new_small_int((hv_int_t)v);
        }
        case HV_BINARY_OP_RSHIFT:
            if (r < 0) {
                hv_raise_ValueError(HV_ERROR_TEXT("negative shift count"));
            }
            // A count of 32 or more is undefined for a 32-bit shift in C++, so it is capped at 31.
            // That already leaves just the sign: 5 >> 100 gives 0 and -5 >> 100 gives -1.
            return hv_obj_new_small_int(l >> (r > 31 ? 31 : r));
        case HV_BINARY_OP_ADD:
            // Small integers are narrower than the machine word, so the sum cannot overflow it,
            // but it may leave the small range. hv_obj_new_int accepts such a value.
            return hv_obj_new_int(l + r);
        case HV_BINARY_OP_SUBTRACT:
            return hv_obj_new_int(l - r);
        case HV_BINARY_OP_MULTIPLY: {
            // Multiplied in 64 bits so that the range test sees the true product; in 32 bits a
            // large product could wrap round to a value that looks small.
            int64_t v = (int64_t)l * r;
            if (v > HV_SMALL_INT_MAX || v < HV_SMALL_INT_MIN) {
                return hv_obj_int_binary_op(op, lhs, rhs);
            }
            return hv_obj_new_small_int((hv_int_t)v);
        }
        case HV_BINARY_OP_FLOOR_DIVIDE:
            if (r == 0) {
                hv_raise_ZeroDivisionError();
            }
            // The quotient can leave the small range in one case, the minimum divided by -1, so it
            // goes through hv_obj_new_int. A remainder is smaller in size than the divisor and
            // needs no such care.
            return hv_obj_new_int(hv_small_int_floor_divide(l, r));
        case HV_BINARY_OP_MODULO:
            if (r == 0) {
                hv_raise_ZeroDivisionError();
            }
            return hv_obj_new_small_int(hv_small_int_modulo(l, r));
        case HV_BINARY_OP_TRUE_DIVIDE:
            if (r == 0) {
                hv_raise_ZeroDivisionError();
            }
            return hv_obj_new_float((hv_float_t)l / (hv_float_t)r);
        case HV_BINARY_OP_POWER: {
            // A negative exponent gives a fraction, so the base becomes a float and the operation
            // is dispatched again. This cannot loop back here, as the left operand is no longer a
            // small integer: 2 ** -1 becomes 2.0 ** -1.
            if (r < 0) {
                return hv_binary_op(op, hv_obj_new_float((hv_float_t)l), rhs);
            }
            hv_obj_t v = small_int_power(l, r);
            if (v == HV_OBJ_NULL) {
                return hv_obj_int_binary_op(op, lhs, rhs);
            }
            return v;
        }
        case HV_BINARY_OP_DIVMOD: {
            if (r == 0) {
                hv_raise_ZeroDivisionError();
            }
            hv_obj_t items[2] = {
                hv_obj_new_int(hv_small_int_floor_divide(l, r)), hv_obj_new_small_int(hv_small_int_modulo(l, r))};
            return hv_obj_new_tuple(2, items);
        }
        default:
            // Tells hv_binary_op that two small integers do not support this operator. Containment
            // ends here as well, and the caller treats that case separately.
            return HV_OBJ_NULL;
    }
}

// By the time this runs for an `in` test, hv_binary_op may have exchanged the operands, so the
// types are then printed container first.
[[noreturn]] void unsupported_binary(hv_binary_op_t op, hv_obj_t lhs, hv_obj_t rhs) {
    hv_raise_msg_varg(&hv_type_TypeError, HV_ERROR_TEXT("unsupported types for %q: '%q', '%q'"),
        op_name_for_message(op), hv_obj_get_type_qstr(lhs), hv_obj_get_type_qstr(rhs));
}

}  // namespace

// Operators with a fixed meaning are settled first, then two small integers take the fast path.
// After that the left operand's slot is asked, an in-place operator is retried as the plain one,
// the right operand gets the reversed operator, and containment falls back to iteration. A null
// from a slot means "not supported, go on"; an exception raised in a slot ends the search.
hv_obj_t hv_binary_op(hv_binary_op_t op, hv_obj_t lhs, hv_obj_t rhs) {
    if (op == HV_BINARY_OP_EQUAL || op == HV_BINARY_OP_NOT_EQUAL) {
        return hv_obj_equal_not_equal(op, lhs, rhs);
    }
    if (op == HV_BINARY_OP_IS) {
        // Compares the object words themselves. A small integer is encoded in its word, so equal
        // small integers are also identical.
        return hv_obj_new_bool(lhs == rhs);
    }
    if (op == HV_BINARY_OP_IS_NOT) {
        return hv_obj_new_bool(lhs != rhs);
    }
    if (op == HV_BINARY_OP_NOT_IN) {
        return hv_obj_new_bool(!hv_obj_is_true(hv_binary_op(HV_BINARY_OP_IN, lhs, rhs)));
    }
    if (op == HV_BINARY_OP_EXCEPTION_MATCH) {
        if (hv_obj_is_exception_type(rhs)) {
            return hv_obj_new_bool(hv_obj_exception_match(lhs, rhs));
        }
        if (hv_obj_is_type(rhs, &hv_type_tuple)) {
            // The tuple is checked from left to right and the search stops at the first match. An
            // entry that is not an exception type is therefore reported only if it is reached:
            // matching a ValueError against (ValueError, 3) answers true without looking at the 3.
            hv_obj_tuple_t *t = (hv_obj_tuple_t *)rhs;
            for (size_t i = 0; i < t->len; i++) {
                if (!hv_obj_is_exception_type(t->items[i])) {
                    unsupported_binary(op, lhs, rhs);
                }
                if (hv_obj_exception_match(lhs, t->items[i])) {
                    return hv_const_true;
                }
            }
            return hv_const_false;
        }
        unsupported_binary(op, lhs, rhs);
    }
    if (hv_obj_is_small_int(lhs)) {
        if (hv_obj_is_small_int(rhs)) {
            hv_obj_t res = small_int_binary_op(op, lhs, rhs);
            if (res != HV_OBJ_NULL) {
                return res;
            }
            // A null is final for two small integers except in a containment test. `1 in 2` goes
            // on, so that the failure is reported as an object that isn't iterable.
            if (op != HV_BINARY_OP_IN && op != HV_BINARY_OP_CONTAINS) {
                unsupported_binary(op, lhs, rhs);
            }
        }
    }
    // `x in c` arrives with x on the left, but the container has to decide. The operands are
    // exchanged once here and the operator is renamed, so the code below can ask the left operand
    // as usual.
    if (op == HV_BINARY_OP_IN) {
        op = HV_BINARY_OP_CONTAINS;
        hv_obj_t t = lhs;
        lhs = rhs;
        rhs = t;
    }
    const hv_obj_type_t *type = hv_obj_get_type(lhs);
    hv_binary_op_fun_t slot = HV_OBJ_TYPE_GET_SLOT_OR_NULL(type, binary_op);
    // A small integer on the left goes straight to the integer implementation, whatever the slot
    // lookup gave. This serves mixed operands such as 2 + 1.5.
    if (hv_obj_is_small_int(lhs)) {
        slot = hv_obj_int_binary_op;
    }
    if (slot != nullptr) {
        hv_obj_t res = slot(op, lhs, rhs);
        if (res != HV_OBJ_NULL) {
            return res;
        }
    }
    // A type that declines the in-place form gets a second chance with the plain operator, and the
    // result is then a new object. The recursion goes one level deep, because the plain operator
    // is outside the in-place range.
    if (op >= HV_BINARY_OP_INPLACE_OR && op <= HV_BINARY_OP_INPLACE_POWER) {
        return hv_binary_op((hv_binary_op_t)(op + (HV_BINARY_OP_OR - HV_BINARY_OP_INPLACE_OR)), lhs, rhs);
    }
    if (op >= HV_BINARY_OP_OR && op <= HV_BINARY_OP_POWER) {
        // Asks the right operand with the operands exchanged. By the table's order add is entry 27
        // and the distance is 15, which gives entry 42, __radd__. Divmod lies past the end of the
        // range and gets no reversed attempt.
        hv_binary_op_t rop = (hv_binary_op_t)(op + (HV_BINARY_OP_REVERSE_OR - HV_BINARY_OP_OR));
        const hv_obj_type_t *rtype = hv_obj_get_type(rhs);
        hv_binary_op_fun_t rslot =
            hv_obj_is_small_int(rhs) ? hv_obj_int_binary_op : HV_OBJ_TYPE_GET_SLOT_OR_NULL(rtype, binary_op);
        if (rslot != nullptr) {
            hv_obj_t res = rslot(rop, rhs, lhs);
            if (res != HV_OBJ_NULL) {
                return res;
            }
        }
        unsupported_binary(op, lhs, rhs);
    }
    // Last resort for containers without a test of their own: walk the items until one equals the
    // value. The iterator's state sits in this frame, so the iterator must not outlive the call.
    // On an endless iterator the loop ends only when a match turns up.
    if (op == HV_BINARY_OP_CONTAINS) {
        hv_obj_iter_buf_t iter_buf;
        hv_obj_t iter = hv_getiter(lhs, &iter_buf);
        hv_obj_t next;
        while ((next = hv_iternext(iter)) != HV_OBJ_STOP_ITERATION) {
            if (hv_obj_equal(next, rhs)) {
                return hv_const_true;
            }
        }
        return hv_const_false;
    }
    unsupported_binary(op, lhs, rhs);
}

// ---- Calls ----

hv_obj_t hv_call_function_0(hv_obj_t fun) { return hv_call_function_n_kw(fun, 0, 0, nullptr); }

hv_obj_t hv_call_function_1(hv_obj_t fun, hv_obj_t arg) { return hv_call_function_n_kw(fun, 1, 0, &arg); }

hv_obj_t hv_call_function_2(hv_obj_t fun, hv_obj_t arg1, hv_obj_t arg2) {
    hv_obj_t args[2] = {arg1, arg2};
    return hv_call_function_n_kw(fun, 2, 0, args);
}

// The common end point of calls. `args` holds n_args positional words followed by n_kw pairs of
// key and value, so n_kw counts pairs and not words.
hv_obj_t hv_call_function_n_kw(hv_obj_t fun, size_t n_args, size_t n_kw, const hv_obj_t *args) {
    const hv_obj_type_t *type = hv_obj_get_type(fun);
    if (HV_OBJ_TYPE_HAS_SLOT(type, call)) {
        return HV_OBJ_TYPE_GET_SLOT(type, call)(fun, n_args, n_kw, args);
    }
    hv_raise_msg_varg(&hv_type_TypeError, HV_ERROR_TEXT("'%q' object isn't callable"), (qstr)type->name);
}

hv_obj_t hv_call_method_n_kw(size_t n_args, size_t n_kw, const hv_obj_t *args) {
    // The array is laid out as hv_load_method leaves it: function, self or null, then the
    // arguments. With a self the window starts one word earlier and counts one argument more:
    // n_args = 2 passes three words from args + 1. Without one it passes two words from args + 2.
    // No copying is needed in either case.
    int adjust = (args[1] == HV_OBJ_NULL) ? 0 : 1;
    return hv_call_function_n_kw(args[0], n_args + adjust, n_kw, args + 2 - adjust);
}

hv_obj_t hv_call_method_self_n_kw(hv_obj_t meth, hv_obj_t self, size_t n_args, size_t n_kw, const hv_obj_t *args) {
    // Self needs its own word in front of the arguments, and the caller's array has no room for
    // it, so everything is copied. Two positional arguments and one keyword take 1 + 2 + 2 = 5
    // words.
    size_t n = 1 + n_args + 2 * n_kw;
    hv_obj_t *buf = (hv_obj_t *)hv_pystack_alloc(n * sizeof(hv_obj_t));
    buf[0] = self;
    // A call without arguments may come with no argument array at all.
    if (n > 1) memcpy(buf + 1, args, (n - 1) * sizeof(hv_obj_t));
    hv_obj_t res = hv_call_function_n_kw(meth, n_args + 1, n_kw, buf);
    // Released after the call, since the callee reads its arguments from this buffer.
    hv_pystack_free(buf);
    return res;
}

namespace {

// A growable argument array on the Python stack: positional words first, keyword pairs after them.
struct star_args_t {
    // The block must stay the newest one on the Python stack until the call is made, or
    // star_args_grow could not enlarge it in place.
    hv_obj_t *args;
    // Capacity in words. A keyword pair takes two of them.
    size_t alloc;
    // Fixed once the first keyword is stored, because the positions of the pairs are counted from
    // it.
    size_t n_pos;
};

void star_args_grow(star_args_t *a, size_t need) {
    if (need <= a->alloc) {
        return;
    }
    // At least doubles, so adding items one at a time from an iterator does not reallocate at each
    // step.
    size_t new_alloc = a->alloc * 2 > need ? a->alloc * 2 : need;
    // The array is the newest Python-stack block: free it and allocate the larger one at the same place.
    hv_obj_t *old = a->args;
    // The whole old capacity is copied if the block moves, because this function does not know how
    // many words are in use.
    size_t used = a->alloc;
    hv_pystack_free(old);
    hv_obj_t *n = (hv_obj_t *)hv_pystack_alloc(m_array_size(sizeof(hv_obj_t), new_alloc));
    // Nothing is allocated between the free and the new allocation, so the old words are still
    // intact. Usually the block starts at the same address and no copy is needed; memmove covers a
    // move to an overlapping place.
    if (n != old) {
        memmove(n, old, used * sizeof(hv_obj_t));
    }
    a->args = n;
    a->alloc = new_alloc;
}

void store_kw(star_args_t *a, size_t *n_kw_used, hv_obj_t key, hv_obj_t value) {
    qstr q = hv_obj_str_get_qstr(key);
    // Room is made for the pair before it is written. With n_pos = 2 and one pair stored, 2 + 2 *
    // 2 = 6 words are needed; the key goes to index 4 and the value to 5. Repeated keys are not
    // merged here.
    star_args_grow(a, a->n_pos + 2 * (*n_kw_used + 1));
    a->args[a->n_pos + 2 * *n_kw_used] = hv_obj_new_qstr(q);
    a->args[a->n_pos + 2 * *n_kw_used + 1] = value;
    *n_kw_used += 1;
}

// Whether positional argument `i` of a call is a `*` argument: bit i of the call's bitmap. Only the first
// 30 positions can carry one (the bitmap is a small int); later positions are plain.
bool is_star_arg(hv_uint_t star_args, size_t i) { return i < 30 && (star_args & ((hv_uint_t)1 << i)) != 0; }

}  // namespace

// Builds one flat argument array for a call with * or ** and hands it to hv_call_function_n_kw.
// The input holds the function, a self word if have_self, the positional arguments, the keyword
// pairs and finally the bitmap of starred positions. A pair with a null key stands for a **
// argument, whose value is the mapping.
hv_obj_t hv_call_method_n_kw_var(bool have_self, size_t n_args_n_kw, const hv_obj_t *args) {
    hv_obj_t fun = *args++;
    hv_obj_t self = HV_OBJ_NULL;
    if (have_self) {
        self = *args++;
    }
    // The counts are packed into one number, eight bits each: 0x0102 means two positional
    // arguments and one keyword pair. The bitmap is then at index 2 + 2 * 1 = 4, counted after the
    // function and self.
    size_t n_args = n_args_n_kw & 0xff;
    size_t n_kw = (n_args_n_kw >> 8) & 0xff;
    hv_uint_t star_args = (hv_uint_t)hv_obj_small_int_value(args[n_args + 2 * n_kw]);

    // Estimate the sizes.
    size_t pos_est = n_args + (self != HV_OBJ_NULL ? 1 : 0);
    // A starred argument is replaced by its items, so it adds its length minus the one word
    // already counted: f(a, *[1, 2, 3]) gives 2 + 3 - 1 = 4. Objects without a known length stay
    // at one word, and the array grows later if that was too little.
    for (size_t i = 0; i < n_args; i++) {
        if (is_star_arg(star_args, i)) {
            hv_obj_t len = hv_obj_len_maybe(args[i]);
            if (len != HV_OBJ_NULL && hv_obj_is_small_int(len)) {
                pos_est += hv_obj_small_int_value(len) - 1;
            }
        }
    }
    size_t kw_est = n_kw;
    for (size_t i = 0; i < n_kw; i++) {
        hv_obj_t key = args[n_args + 2 * i];
        // Only a real dictionary is measured; another mapping keeps its one pair in the estimate
        // and is handled by growth.
        if (key == HV_OBJ_NULL && hv_obj_is_type(args[n_args + 2 * i + 1], &hv_type_dict)) {
            kw_est += hv_obj_dict_len(args[n_args + 2 * i + 1]) - 1;
        }
    }
    star_args_t a;
    a.alloc = pos_est + 2 * kw_est;
    // A call whose estimate is zero, such as f(*[]), still gets a block, so there is something to
    // pass and to free below.
    if (a.alloc == 0) {
        a.alloc = 1;
    }
    // The estimate comes from the lengths the starred objects report: its byte count saturates rather than
    // wraps, so a length past the stack's size raises instead of allocating too little.
    a.args = (hv_obj_t *)hv_pystack_alloc(m_array_size(sizeof(hv_obj_t), a.alloc));
    a.n_pos = 0;
    if (self != HV_OBJ_NULL) {
        a.args[a.n_pos++] = self;
    }
    for (size_t i = 0; i < n_args; i++) {
        hv_obj_t arg = args[i];
        if (!is_star_arg(star_args, i)) {
            // Checked even for plain arguments, since an earlier starred iterator may have
            // produced more items than estimated and used up the room.
            star_args_grow(&a, a.n_pos + 1);
            a.args[a.n_pos++] = arg;
        } else if (hv_obj_is_type(arg, &hv_type_tuple) || hv_obj_is_type(arg, &hv_type_list)) {
            // Tuples and lists expose their items as an array, so they are copied in one go
            // without creating an iterator.
            size_t len;
            hv_obj_t *items;
            hv_obj_get_array(arg, &len, &items);
            star_args_grow(&a, a.n_pos + len);
            memcpy(a.args + a.n_pos, items, len * sizeof(hv_obj_t));
            a.n_pos += len;
        } else {
            // The iterator keeps its state in this frame and is finished before the block ends.
            // The array may grow between two items, so it is reached through `a` each time.
            hv_obj_iter_buf_t iter_buf;
            hv_obj_t iterable = hv_getiter(arg, &iter_buf);
            hv_obj_t item;
            while ((item = hv_iternext(iterable)) != HV_OBJ_STOP_ITERATION) {
                star_args_grow(&a, a.n_pos + 1);
                a.args[a.n_pos++] = item;
            }
        }
    }
    // Pairs are stored only after the positional arguments are complete, because they start at
    // n_pos. From here on the count is the real number of pairs, which ** arguments can make
    // larger or smaller than n_kw.
    size_t n_kw_used = 0;
    for (size_t i = 0; i < n_kw; i++) {
        hv_obj_t key = args[n_args + 2 * i];
        hv_obj_t value = args[n_args + 2 * i + 1];
        if (key != HV_OBJ_NULL) {
            store_kw(&a, &n_kw_used, key, value);
        } else if (hv_obj_is_type(value, &hv_type_dict)) {
            hv_map_t *map = hv_obj_dict_get_map(value);
            // Walks the table's slots up to its capacity, since filled slots need not be
            // contiguous.
            for (size_t j = 0; j < map->alloc; j++) {
                if (hv_map_slot_is_filled(map, j)) {
                    store_kw(&a, &n_kw_used, map->table[j].key, map->table[j].value);
                }
            }
        } else {
            // Another mapping is read through its own methods: keys() gives the names and
            // __getitem__ the values. The third word holds the key as the one argument, right
            // behind the function and self.
            hv_obj_t dest[3];
            hv_load_method(value, HV_QSTR_keys, dest);
            // No buffer is passed, so hv_getiter allocates the iterator's state on the heap where
            // it needs one.
            hv_obj_t iterable = hv_getiter(hv_call_method_n_kw(0, 0, dest), nullptr);
            hv_obj_t key2;
            while ((key2 = hv_iternext(iterable)) != HV_OBJ_STOP_ITERATION) {
                hv_load_method(value, HV_QSTR___getitem__, dest);
                dest[2] = key2;
                hv_obj_t v = hv_call_method_n_kw(1, 0, dest);
                store_kw(&a, &n_kw_used, key2, v);
            }
        }
    }
    hv_obj_t res = hv_call_function_n_kw(fun, a.n_pos, n_kw_used, a.args);
    hv_pystack_free(a.args);
    return res;
}

// ---- Attributes ----

void hv_convert_member_lookup(hv_obj_t self, const hv_obj_type_t *type, hv_obj_t member, hv_obj_t *dest) {
    // Decides how a class member found by name is presented. dest[0] receives the value or
    // function; dest[1] receives the object to bind and is written only when there is one, so
    // callers must set it to null first. A null `self` means the member was looked up on the type
    // itself. Small integers and null skip the test, having no type header to read.
    if (hv_obj_is_obj(member) && member != HV_OBJ_NULL) {
        const hv_obj_type_t *m_type = ((hv_obj_base_t *)member)->type;
        if (m_type->flags & TYPEFLAG_METHOD_BINDING) {
            // No self is bound here, so calling the attribute on an instance passes just the
            // written arguments. Python functions of the class do not have the native flag and are
            // bound below.
            if ((m_type->flags & TYPEFLAG_NATIVE_FUNCTION) && (type->flags & TYPEFLAG_USER_CLASS)) {
                dest[0] = member;  // a built-in function stored on a user class is a plain function
            } else if (self == HV_OBJ_NULL && (m_type->flags & TYPEFLAG_NATIVE_FUNCTION) && type != &hv_type_object) {
                // A native method fetched from its type, not from an object, is wrapped together
                // with that type, because the bare function does not record which type it belongs
                // to. hv_type_object is exempt from this.
                hv_obj_checked_fun_t *o = hv_obj_malloc(hv_obj_checked_fun_t, &hv_type_checked_fun);
                o->type = type;
                o->fun = member;
                dest[0] = HV_OBJ_FROM_PTR(o);
            } else if (self == HV_OBJ_NULL) {
                dest[0] = member;
            } else {
                dest[0] = member;
                dest[1] = self;
            }
            return;
        }
        // The wrapper is removed and nothing is bound, whether the lookup came from an instance or
        // from the type.
        if (m_type == &hv_type_staticmethod) {
            dest[0] = ((hv_obj_static_class_method_t *)member)->fun;
            return;
        }
        if (m_type == &hv_type_classmethod) {
            // A class method gets a class as its first argument. An instance is replaced by its
            // type, a type passed as self is kept, and without a self the type being searched is
            // used.
            if (self != HV_OBJ_NULL && !hv_obj_is_type(self, &hv_type_type)) {
                self = HV_OBJ_FROM_PTR(hv_obj_get_type(self));
            } else if (self == HV_OBJ_NULL) {
                self = HV_OBJ_FROM_PTR(type);
            }
            dest[0] = ((hv_obj_static_class_method_t *)member)->fun;
            dest[1] = self;
            return;
        }
        // For native types the getter runs right here, so a plain lookup may execute code and
        // raise. On a user class, or without an object, the property itself is answered by the
        // last line.
        if (m_type == &hv_type_property && self != HV_OBJ_NULL && !(type->flags & TYPEFLAG_USER_CLASS)) {
            const hv_obj_t *proxy = hv_obj_property_get((hv_obj_t)member);
            if (proxy[0] == hv_const_none) {
                hv_raise_AttributeError(HV_ERROR_TEXT("unreadable attribute"));
            }
            dest[0] = hv_call_function_1(proxy[0], self);
            return;
        }
    }
    dest[0] = member;
}

// The result has three forms: dest[0] null means no such attribute, dest[1] null means a plain
// value, and both set mean a function with the self to pass. An absent attribute is not an error
// here, but a property getter or an attr slot may still raise.
void hv_load_method_maybe(hv_obj_t obj, qstr attr, hv_obj_t *dest) {
    if (hv_obj_is_instance(obj) && hv_obj_instance_load_common(obj, attr, dest)) {
        return;
    }
    // Cleared before the native lookups, because the paths below write dest only when they find
    // something.
    dest[0] = HV_OBJ_NULL;
    dest[1] = HV_OBJ_NULL;
    const hv_obj_type_t *type = hv_obj_get_type(obj);
    if (attr == HV_QSTR___class__) {
        dest[0] = HV_OBJ_FROM_PTR(type);
        return;
    }
    // Such a type has a native next function and no method object for it. The general built-in
    // next bound to the object takes its place.
    if (attr == HV_QSTR___next__ && (type->flags & TYPEFLAG_ITER_IS_NEXT) && HV_OBJ_TYPE_HAS_SLOT(type, iter)) {
        dest[0] = HV_OBJ_FROM_PTR(&hv_builtin_next_obj);
        dest[1] = obj;
        return;
    }
    if (HV_OBJ_TYPE_HAS_SLOT(type, attr)) {
        HV_OBJ_TYPE_GET_SLOT(type, attr)(obj, attr, dest);
        // The sentinel in dest[1] is the slot's way of saying "not mine, search the locals
        // dictionary". Other contents are final, including a null dest[0] for an attribute that is
        // absent.
        if (dest[1] != HV_OBJ_SENTINEL) {
            return;
        }
        dest[1] = HV_OBJ_NULL;
        dest[0] = HV_OBJ_NULL;
    }
    if (HV_OBJ_TYPE_HAS_SLOT(type, locals_dict)) {
        hv_obj_dict_t *locals = HV_OBJ_TYPE_GET_SLOT(type, locals_dict);
        hv_map_elem_t *elem = hv_map_lookup_name(&locals->map, attr);
        if (elem != nullptr) {
            // A property on a type without the special-accessors flag is treated as absent: dest
            // is still null from above.
            if (hv_obj_is_type(elem->value, &hv_type_property) && !(type->flags & TYPEFLAG_SPECIAL_ACCESSORS)) {
                return;
            }
            hv_convert_member_lookup(obj, type, elem->value, dest);
        }
    }
}

// The raising form of hv_load_method_maybe. After it returns, dest[0] is not null. Types get a
// message with their own name, since "'type' object" would not say which one was searched.
void hv_load_method(hv_obj_t base, qstr attr, hv_obj_t *dest) {
    hv_load_method_maybe(base, attr, dest);
    if (dest[0] == HV_OBJ_NULL) {
        if (hv_obj_is_type(base, &hv_type_type)) {
            hv_raise_msg_varg(&hv_type_AttributeError, HV_ERROR_TEXT("type object '%q' has no attribute '%q'"),
                (qstr)((hv_obj_type_t *)base)->name, attr);
        }
        hv_raise_msg_varg(&hv_type_AttributeError, HV_ERROR_TEXT("'%s' object has no attribute '%q'"),
            hv_obj_get_type_str(base), attr);
    }
}

// Turns a failing lookup into "absent". An AttributeError is swallowed, or whatever was raised if
// catch_all_exc is set; otherwise the exception is passed on. The handler must be popped on the
// normal path, because it lives in this frame.
void hv_load_method_protected(hv_obj_t obj, qstr attr, hv_obj_t *dest, bool catch_all_exc) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        hv_load_method_maybe(obj, attr, dest);
        nlr_pop();
    } else {
        if (!catch_all_exc
            && !hv_obj_exception_match((hv_obj_t)nlr.ret_val, HV_OBJ_FROM_PTR(&hv_type_AttributeError))) {
            nlr_jump(nlr.ret_val);
        }
        // The lookup may have written part of the result before it raised, so both words are
        // cleared.
        dest[0] = HV_OBJ_NULL;
        dest[1] = HV_OBJ_NULL;
    }
}

hv_obj_t hv_load_attr(hv_obj_t base, qstr attr) {
    hv_obj_t dest[2];
    hv_load_method(base, attr, dest);
    // Without a self the value stands alone. Otherwise function and self are joined in a new
    // bound-method object, an allocation that callers of hv_load_method avoid by passing the two
    // words straight to the call.
    if (dest[1] == HV_OBJ_NULL) {
        return dest[0];
    }
    return hv_obj_new_bound_meth(dest[0], dest[1]);
}

// Stores an attribute, or deletes it when `value` is null. User instances are tried first, then
// the type's attr slot, then a property of a native type. A request that none of them accepts ends
// in AttributeError.
void hv_store_attr(hv_obj_t base, qstr attr, hv_obj_t value) {
    if (hv_obj_is_instance(base) && hv_obj_instance_store_common(base, attr, value)) {
        return;
    }
    const hv_obj_type_t *type = hv_obj_get_type(base);
    if (HV_OBJ_TYPE_HAS_SLOT(type, attr)) {
        // The same slot serves loads and stores. The sentinel in dest[0] marks a store, and the
        // slot reports success by setting that word to null.
        hv_obj_t dest[2] = {HV_OBJ_SENTINEL, value};
        HV_OBJ_TYPE_GET_SLOT(type, attr)(base, attr, dest);
        if (dest[0] == HV_OBJ_NULL) {
            return;
        }
    } else if (HV_OBJ_TYPE_HAS_SLOT(type, locals_dict)) {
        hv_map_t *locals = &HV_OBJ_TYPE_GET_SLOT(type, locals_dict)->map;
        hv_map_elem_t *elem = hv_map_lookup_name(locals, attr);
        if (elem != nullptr && hv_obj_is_type(elem->value, &hv_type_property)) {
            const hv_obj_t *proxy = hv_obj_property_get(elem->value);
            // The property's entries are getter, setter and deleter in this order, with None for a
            // missing one. A missing setter or deleter falls through to the error.
            if (value != HV_OBJ_NULL && proxy[1] != hv_const_none) {
                hv_call_function_2(proxy[1], base, value);
                return;
            }
            if (value == HV_OBJ_NULL && proxy[2] != hv_const_none) {
                hv_call_function_1(proxy[2], base);
                return;
            }
        }
    }
    hv_raise_msg_varg(&hv_type_AttributeError, HV_ERROR_TEXT("can't set attribute '%q'"), attr);
}

// ---- Iteration ----

hv_obj_t hv_getiter(hv_obj_t o_in, hv_obj_iter_buf_t *iter_buf) {
    // An object that is its own iterator is returned unchanged. Otherwise the type's getiter
    // function is called, and if there is none or it answers null, the object is iterated by index
    // through __getitem__. The caller may lend a buffer for the iterator's state, which must then
    // live as long as the iterator.
    const hv_obj_type_t *type = hv_obj_get_type(o_in);
    if ((type->flags & TYPEFLAG_ITER_IS_NEXT) == TYPEFLAG_ITER_IS_NEXT
        && (type->flags & TYPEFLAG_ITER_IS_STREAM) != TYPEFLAG_ITER_IS_STREAM) {
        return o_in;
    }
    if (HV_OBJ_TYPE_HAS_SLOT(type, iter)) {
        hv_getiter_fun_t getiter;
        // The stream flag is compared as a whole mask and before the pair flag is tested. A
        // stream's slot holds a next function, so it must not be read as a getiter or as a pair of
        // functions.
        if ((type->flags & TYPEFLAG_ITER_IS_STREAM) == TYPEFLAG_ITER_IS_STREAM) {
            return o_in;
        }
        if (type->flags & TYPEFLAG_ITER_IS_PAIR) {
            getiter = ((const hv_getiter_iternext_custom_t *)HV_OBJ_TYPE_GET_SLOT(type, iter))->getiter;
        } else {
            getiter = (hv_getiter_fun_t)HV_OBJ_TYPE_GET_SLOT(type, iter);
        }
        // Native iterators keep their state in the buffer, so one is allocated if the caller gave
        // none. The getiter of user instances is left to manage without it.
        if (iter_buf == nullptr && getiter != hv_obj_instance_getiter) {
            iter_buf = m_new_obj(hv_obj_iter_buf_t);
        }
        hv_obj_t iter = getiter(o_in, iter_buf);
        if (iter != HV_OBJ_NULL) {
            return iter;
        }
    }
    hv_obj_t dest[2];
    hv_load_method_maybe(o_in, HV_QSTR___getitem__, dest);
    if (dest[0] != HV_OBJ_NULL) {
        if (iter_buf == nullptr) {
            iter_buf = m_new_obj(hv_obj_iter_buf_t);
        }
        // Receives the method and its self as found, so the index loop need not look up
        // __getitem__ again.
        return hv_obj_new_getitem_iter(dest, iter_buf);
    }
    hv_raise_msg_varg(&hv_type_TypeError, HV_ERROR_TEXT("'%q' object isn't iterable"), (qstr)type->name);
}

namespace {

hv_iternext_fun_t type_iternext(const hv_obj_type_t *type) {
    // A stream's iter slot holds its line reader (hv_stream_unbuffered_iter), a next function like any other.
    if (type->flags & TYPEFLAG_ITER_IS_NEXT) {
        return (hv_iternext_fun_t)HV_OBJ_TYPE_GET_SLOT(type, iter);
    }
    // The slot points at a record with both functions, and the next function is taken from it. A
    // type with neither flag has only a getiter in its slot, which must not be called as a next
    // function; null reports that.
    if (type->flags & TYPEFLAG_ITER_IS_PAIR) {
        return ((const hv_getiter_iternext_custom_t *)HV_OBJ_TYPE_GET_SLOT(type, iter))->iternext;
    }
    return nullptr;
}

// The next item by the type's next function, or by calling __next__ (dest is filled for the latter);
// *by_method tells which; a TypeError is raised when neither exists.
hv_obj_t iternext_or_method(hv_obj_t o_in, hv_obj_t *dest, bool *by_method) {
    const hv_obj_type_t *type = hv_obj_get_type(o_in);
    hv_iternext_fun_t next = HV_OBJ_TYPE_HAS_SLOT(type, iter) ? type_iternext(type) : nullptr;
    if (next != nullptr) {
        *by_method = false;
        // Cleared first, so that a value left by an earlier iterator is not taken for the return
        // value of this one.
        HV_STATE_THREAD(stop_iteration_arg) = HV_OBJ_NULL;
        return next(o_in);
    }
    // The method is looked up but not called, which lets the two callers differ in how they treat
    // an exception from it.
    hv_load_method_maybe(o_in, HV_QSTR___next__, dest);
    if (dest[0] == HV_OBJ_NULL) {
        hv_raise_msg_varg(&hv_type_TypeError, HV_ERROR_TEXT("'%q' object isn't an iterator"), (qstr)type->name);
    }
    *by_method = true;
    return HV_OBJ_NULL;
}

}  // namespace

// Like hv_iternext, but without a handler around __next__: the end of a Python-level iterator may
// arrive as a raised StopIteration as well as the stop marker, and the caller has to deal with
// both.
hv_obj_t hv_iternext_allow_raise(hv_obj_t o_in) {
    hv_obj_t dest[2];
    bool by_method;
    hv_obj_t ret = iternext_or_method(o_in, dest, &by_method);
    return by_method ? hv_call_method_n_kw(0, 0, dest) : ret;
}

hv_obj_t hv_iternext(hv_obj_t o_in) {
    // Iterators can be nested in one another and each level uses native stack, so the depth is
    // checked on entry.
    hv_cstack_check();
    hv_obj_t dest[2];
    bool by_method;
    hv_obj_t ret = iternext_or_method(o_in, dest, &by_method);
    if (!by_method) {
        return ret;
    }
    nlr_buf_t nlr;
    // Only the __next__ call needs the handler. Native next functions returned above; they report
    // their end with the stop marker, and their exceptions pass straight through.
    if (nlr_push(&nlr) == 0) {
        ret = hv_call_method_n_kw(0, 0, dest);
        nlr_pop();
        return ret;
    }
    hv_obj_t exc = (hv_obj_t)nlr.ret_val;
    if (hv_obj_exception_match(exc, HV_OBJ_FROM_PTR(&hv_type_StopIteration))) {
        // The exception is reduced to the stop marker, but its value is saved for a caller that
        // wants it.
        HV_STATE_THREAD(stop_iteration_arg) = hv_obj_exception_get_value(exc);
        return HV_OBJ_STOP_ITERATION;
    }
    nlr_jump(exc);
}

// Fills `items` in reverse: for a, b, c = 1, 2, 3 it becomes 3, 2, 1. The number of values must
// match exactly, otherwise ValueError is raised.
void hv_unpack_sequence(hv_obj_t seq_in, size_t num, hv_obj_t *items) {
    size_t seq_len;
    if (hv_obj_is_type(seq_in, &hv_type_tuple) || hv_obj_is_type(seq_in, &hv_type_list)) {
        hv_obj_t *seq_items;
        hv_obj_get_array(seq_in, &seq_len, &seq_items);
        // With a tuple or list the length is known, so a mismatch is found before an item is
        // written.
        if (seq_len < num) {
            goto too_short;
        } else if (seq_len > num) {
            goto too_long;
        }
        for (size_t i = 0; i < num; i++) {
            items[i] = seq_items[num - 1 - i];
        }
    } else {
        hv_obj_iter_buf_t iter_buf;
        hv_obj_t iterable = hv_getiter(seq_in, &iter_buf);
        for (seq_len = 0; seq_len < num; seq_len++) {
            hv_obj_t el = hv_iternext(iterable);
            if (el == HV_OBJ_STOP_ITERATION) {
                goto too_short;
            }
            items[num - 1 - seq_len] = el;
        }
        // One item more than needed is requested to find out whether the iterator has ended. Hence
        // a surplus item is consumed before the error is raised.
        if (hv_iternext(iterable) != HV_OBJ_STOP_ITERATION) {
            goto too_long;
        }
    }
    return;
too_short:
    // At this point seq_len is the number of values that were available, in both branches.
    hv_raise_ValueError_varg(HV_ERROR_TEXT("need more than %d values to unpack"), (int)seq_len);
too_long:
    hv_raise_ValueError_varg(HV_ERROR_TEXT("too many values to unpack (expected %d)"), (int)num);
}

void hv_unpack_ex(hv_obj_t seq_in, size_t num_in, hv_obj_t *items) {
    // The low byte counts the targets before the starred one and the next byte those after it. For
    // a, *b, c = 1, 2, 3, 4 both are 1 and the result is 4, [2, 3], 1: the right-hand targets
    // reversed, the list, then the left-hand targets reversed.
    size_t num_left = num_in & 0xff;
    size_t num_right = (num_in >> 8) & 0xff;
    size_t seq_len;
    if (hv_obj_is_type(seq_in, &hv_type_tuple) || hv_obj_is_type(seq_in, &hv_type_list)) {
        hv_obj_t *seq_items;
        hv_obj_get_array(seq_in, &seq_len, &seq_items);
        if (seq_len < num_left + num_right) {
            goto too_short;
        }
        for (size_t i = 0; i < num_right; i++) {
            items[i] = seq_items[seq_len - 1 - i];
        }
        // The starred target gets a new list even when nothing is left over for it; its length is
        // then 0.
        items[num_right] = hv_obj_new_list(seq_len - num_left - num_right, seq_items + num_left);
        for (size_t i = 0; i < num_left; i++) {
            items[num_right + 1 + i] = seq_items[num_left - 1 - i];
        }
        return;
    }
    {
        // Any other iterable: the first items go directly, the rest into a list that then gives up the last.
        hv_obj_t iterable = hv_getiter(seq_in, nullptr);
        hv_obj_t item;
        for (seq_len = 0; seq_len < num_left; seq_len++) {
            item = hv_iternext(iterable);
            if (item == HV_OBJ_STOP_ITERATION) {
                goto too_short;
            }
            // The left-hand values fill the array from its end downwards. With one target on each
            // side the first item goes to index 1 + 1 + 1 - 1 - 0 = 2.
            items[num_left + num_right + 1 - 1 - seq_len] = item;
        }
        hv_obj_t rest = hv_obj_new_list(0, nullptr);
        // The number of remaining items is unknown, so they are collected until the end; an
        // endless iterator does not finish here.
        while ((item = hv_iternext(iterable)) != HV_OBJ_STOP_ITERATION) {
            hv_obj_list_append(rest, item);
        }
        size_t rest_len;
        hv_obj_t *rest_items;
        // The item array is fetched after the last append, because appending may move it.
        hv_obj_list_get(rest, &rest_len, &rest_items);
        if (rest_len < num_right) {
            // The message counts the values taken from the front as well as those in the list.
            seq_len = num_left + rest_len;
            goto too_short;
        }
        items[num_right] = rest;
        for (size_t i = 0; i < num_right; i++) {
            items[num_right - 1 - i] = rest_items[rest_len - num_right + i];
        }
        // The right-hand values are copied out before the list is shortened. With 2, 3, 4
        // collected and one target on the right, 4 moves to index 0 and the list keeps 2, 3.
        hv_obj_list_set_len(rest, rest_len - num_right);
    }
    return;
too_short:
    hv_raise_ValueError_varg(HV_ERROR_TEXT("need more than %d values to unpack"), (int)seq_len);
}

// ---- Imports ----

hv_obj_t hv_import_name(qstr name, hv_obj_t fromlist, hv_obj_t level) {
    // The order is that of Python's __import__: name, globals, locals, fromlist, level. An
    // override defined by the program is called with the same five arguments as the default.
    hv_obj_t args[5] = {hv_obj_new_qstr(name), HV_OBJ_FROM_PTR(hv_globals_get()), hv_const_none, fromlist, level};
    hv_obj_dict_t *over = HV_STATE_VM(hv_module_builtins_override_dict);
    if (over != nullptr) {
        hv_map_elem_t *elem = hv_map_lookup_name(&over->map, HV_QSTR___import__);
        if (elem != nullptr) {
            return hv_call_function_n_kw(elem->value, 5, 0, args);
        }
    }
    return hv_builtin___import___default(5, args);
}

hv_obj_t hv_import_from(hv_obj_t module, qstr name) {
    hv_obj_t dest[2];
    // An attribute of the module takes precedence over a submodule of the same name. Because the
    // lookup may answer a function with a self, that case has to be joined into a bound method
    // first.
    hv_load_method_maybe(module, name, dest);
    if (dest[1] != HV_OBJ_NULL) {
        return hv_obj_new_bound_meth(dest[0], dest[1]);
    }
    if (dest[0] != HV_OBJ_NULL) {
        return dest[0];
    }
    // A submodule of a package not yet imported.
    hv_load_method_maybe(module, HV_QSTR___path__, dest);
    // A module with __path__ is a package, and only then is a submodule tried. For package "pkg"
    // and name "mod" the text is "pkg.mod", 3 + 1 + 3 = 7 bytes. It needs no terminating NUL,
    // since the length is passed along.
    if (dest[0] != HV_OBJ_NULL) {
        hv_obj_t dest_name[2];
        hv_load_method(module, HV_QSTR___name__, dest_name);
        size_t pkg_len;
        const char *pkg = hv_obj_str_get_data(dest_name[0], &pkg_len);
        size_t name_len = qstr_len(name);
        size_t len = pkg_len + 1 + name_len;
        char *buf = (char *)hv_pystack_alloc(len);
        memcpy(buf, pkg, pkg_len);
        buf[pkg_len] = '.';
        memcpy(buf + pkg_len + 1, qstr_str(name), name_len);
        // Interned before the buffer is released, because the bytes are read from it. A full name
        // above 255 bytes raises here.
        qstr full = qstr_from_strn(buf, len);
        hv_pystack_free(buf);
        hv_obj_t args[5] = {
            hv_obj_new_qstr(full), hv_const_none, hv_const_none, hv_const_true, hv_obj_new_small_int(0)};
        // Level 0 asks for an absolute import. The true value stands in for a non-empty fromlist,
        // which in Python's __import__ selects the submodule itself and not the top package.
        return hv_builtin___import___default(5, args);
    }
    hv_raise_msg_varg(&hv_type_ImportError, HV_ERROR_TEXT("can't import name %q"), name);
}

void hv_import_all(hv_obj_t module) {
    hv_map_t *map = hv_obj_dict_get_map(HV_OBJ_FROM_PTR(hv_obj_module_get_globals(module)));
    for (size_t i = 0; i < map->alloc; i++) {
        if (hv_map_slot_is_filled(map, i)) {
            qstr name = hv_obj_str_get_qstr(map->table[i].key);
            // Names with a leading underscore are left out. No list of exported names is
            // consulted; the rest of the module's globals go into the current locals.
            if (*qstr_str(name) != '_') {
                hv_store_name(name, map->table[i].value);
            }
        }
    }
}

// ---- Raising and resumption ----

hv_obj_t hv_make_raise_obj(hv_obj_t o) {
    // A class is instantiated without arguments, which may run Python code and raise in turn. For
    // an object that is not an exception the TypeError is returned, not raised, so the caller has
    // something to throw either way.
    if (hv_obj_is_exception_type(o)) {
        return hv_call_function_n_kw(o, 0, 0, nullptr);
    }
    if (hv_obj_is_exception_instance(o)) {
        return o;
    }
    return hv_obj_new_exception_msg(&hv_type_TypeError, HV_ERROR_TEXT("exceptions must derive from BaseException"));
}

// Drives one step of an iterator or generator by sending a value or, if send_value is null, by
// throwing throw_value. The answer tells what *ret_val holds: an item for YIELD, the final value
// for NORMAL, an exception to raise for EXCEPTION. Generators and coroutines have their own
// implementation; the rest covers foreign iterators.
hv_vm_return_kind_t hv_resume(hv_obj_t self_in, hv_obj_t send_value, hv_obj_t throw_value, hv_obj_t *ret_val) {
    const hv_obj_type_t *type = hv_obj_get_type(self_in);
    if (type == &hv_type_gen_instance || type == &hv_type_coro_instance) {
        return hv_obj_gen_resume(self_in, send_value, throw_value, ret_val);
    }
    hv_iternext_fun_t next = HV_OBJ_TYPE_HAS_SLOT(type, iter) ? type_iternext(type) : nullptr;
    // Sending None is the same as asking for the next item, so a native next function can be
    // called directly. Another value needs a send method.
    if (send_value == hv_const_none && next != nullptr) {
        HV_STATE_THREAD(stop_iteration_arg) = HV_OBJ_NULL;
        hv_obj_t ret = next(self_in);
        if (ret != HV_OBJ_STOP_ITERATION) {
            *ret_val = ret;
            return HV_VM_RETURN_YIELD;
        }
        // The next function may have left a return value behind. Null means it did not, and the
        // result is then None.
        hv_obj_t arg = HV_STATE_THREAD(stop_iteration_arg);
        *ret_val = arg == HV_OBJ_NULL ? hv_const_none : arg;
        return HV_VM_RETURN_NORMAL;
    }
    hv_obj_t dest[3];
    dest[2] = send_value;
    // These methods run without a handler here, so a StopIteration that ends the iterator reaches
    // the caller as a jump and not as a return kind.
    if (send_value != HV_OBJ_NULL) {
        if (send_value == hv_const_none) {
            hv_load_method_maybe(self_in, HV_QSTR___next__, dest);
            if (dest[0] != HV_OBJ_NULL) {
                *ret_val = hv_call_method_n_kw(0, 0, dest);
                return HV_VM_RETURN_YIELD;
            }
        }
        hv_load_method(self_in, HV_QSTR_send, dest);
        dest[2] = send_value;
        *ret_val = hv_call_method_n_kw(1, 0, dest);
        return HV_VM_RETURN_YIELD;
    }
    // GeneratorExit asks the iterator to finish, so close is called and the step counts as
    // completed. An iterator without close gets no call, and the exception is handed back at the
    // end.
    if (hv_obj_exception_match(throw_value, HV_OBJ_FROM_PTR(&hv_type_GeneratorExit))) {
        hv_load_method_maybe(self_in, HV_QSTR_close, dest);
        if (dest[0] != HV_OBJ_NULL) {
            *ret_val = hv_call_method_n_kw(0, 0, dest);
            return HV_VM_RETURN_NORMAL;
        }
    } else {
        // An iterator with a throw method may handle the exception and go on, in which case its
        // answer counts as the next item.
        hv_load_method_maybe(self_in, HV_QSTR_throw, dest);
        if (dest[0] != HV_OBJ_NULL) {
            dest[2] = throw_value;
            *ret_val = hv_call_method_n_kw(1, 0, dest);
            return HV_VM_RETURN_YIELD;
        }
    }
    // A StopIteration passed out unchanged would look like a normal end to the surrounding code,
    // so it is replaced by a RuntimeError.
    if (hv_obj_exception_match(throw_value, HV_OBJ_FROM_PTR(&hv_type_StopIteration))) {
        *ret_val = hv_obj_new_exception_msg(&hv_type_RuntimeError, HV_ERROR_TEXT("generator raised StopIteration"));
    } else {
        *ret_val = hv_make_raise_obj(throw_value);
    }
    return HV_VM_RETURN_EXCEPTION;
}

// ---- Jump callbacks ----

void hv_globals_locals_set_from_nlr_jump_callback(void *ctx_in) {
    // The registered pointer is the address of the record's callback member, so that member has to
    // stay first for this cast to find the rest.
    hv_nonlocal_globals_locals_t *ctx = (hv_nonlocal_globals_locals_t *)ctx_in;
    hv_globals_set(ctx->globals);
    hv_locals_set(ctx->locals);
}

void hv_call_function_1_from_nlr_jump_callback(void *ctx_in) {
    // The function and its argument were stored when the callback was registered. The result of
    // the call is dropped, since nobody is left to receive it.
    hv_nonlocal_call_1_t *ctx = (hv_nonlocal_call_1_t *)ctx_in;
    hv_call_function_1(ctx->func, ctx->arg);
}

// ---- Running source text ----

hv_obj_t hv_parse_compile_execute(hv_lexer_t *lex, int input_kind, hv_obj_dict_t *globals, hv_obj_dict_t *locals) {
    // The node lives on this frame, which the jump passes through; it holds plain words only.
    hv_nonlocal_globals_locals_t ctx;
    // The dictionaries are saved and the callback is registered before they are switched. From
    // then on a syntax error or an exception in the executed code restores them as well.
    ctx.globals = hv_globals_get();
    ctx.locals = hv_locals_get();
    nlr_push_jump_callback(&ctx.callback, hv_globals_locals_set_from_nlr_jump_callback);
    // Null globals mean compile only: the current dictionaries stay in place and the module
    // function is returned without being called. Otherwise the switch precedes compilation, which
    // takes the current globals, and both pointers are installed as given.
    if (globals != nullptr) {
        hv_globals_set(globals);
        hv_locals_set(locals);
    }
    // Read before the parser gets the lexer, so that `lex` is not touched after parsing.
    qstr source_name = lex->source_name;
    hv_parse_tree_t tree = hv_parse(lex, (hv_parse_input_kind_t)input_kind);
    hv_obj_t module_fun = hv_compile(&tree, source_name, input_kind == HV_PARSE_SINGLE_INPUT);
    hv_obj_t ret = module_fun;
    if (globals != nullptr) {
        ret = hv_call_function_0(module_fun);
    }
    // Passing true runs the callback as it is removed, so the normal way out restores the
    // dictionaries through the same code as a jump.
    nlr_pop_jump_callback(true);
    return ret;
}
