// Generic operations on objects (type lookup, printing, truth, equality, length, subscription, conversions,
// sequence access, index normalisation, buffers, identity), the NoneType, bool and singleton types.
#include "py/obj.h"

#include <string.h>

#include "py/argcheck.h"
#include "py/hvprint.h"
#include "py/objexcept.h"
#include "py/runtime.h"
#include "py/stackctrl.h"
#include "py/hal.h"

// ---- Type of a word ----

namespace {
// Indexed by bits 3-4 of an interned-string or immediate word.
const hv_obj_type_t *const qstr_or_immediate_types[4] = {
    &hv_type_str,
    &hv_type_NoneType,
    &hv_type_str,
    &hv_type_bool,
};
}  // namespace

// The low bits of the word tell the kinds apart: bit 0 set is a small integer, both low bits clear
// is a pointer to an object that begins with its type, and a word ending in binary 10 is an
// interned string, an immediate or a float. Only the pointer case reads memory.
const hv_obj_type_t *hv_obj_get_type(hv_const_obj_t o) {
    hv_uint_t w = hv_obj_word(o);
    if (w & 1) {
        return &hv_type_int;
    }
    if ((w & 3) == 0) {
        return ((const hv_obj_base_t *)o)->type;
    }
    if (hv_obj_is_qstr_or_immediate(o)) {
        // Bits 3-4 reading 01 give index 1 (NoneType) and 11 give index 3 (bool). Indexes 0 and 2
        // are both str, so for a string word only bit 3 has to be clear.
        return qstr_or_immediate_types[(w >> 3) & 3];
    }
    // A float has no test of its own here: it is whatever the three tests above leave over.
    return &hv_type_float;
}

const char *hv_obj_get_type_str(hv_const_obj_t o) { return qstr_str(hv_obj_get_type(o)->name); }

void *hv_obj_malloc_helper(size_t num_bytes, const hv_obj_type_t *type) {
    hv_obj_base_t *base = (hv_obj_base_t *)m_malloc(num_bytes);
    // Only the type word is set here; the remaining fields are the caller's to fill.
    base->type = type;
    return base;
}

void *hv_obj_malloc_with_finaliser_helper(size_t num_bytes, const hv_obj_type_t *type) {
    hv_obj_base_t *base = (hv_obj_base_t *)m_malloc_with_finaliser(num_bytes);
    base->type = type;
    return base;
}

// ---- Printing ----

void hv_obj_print_helper(const hv_print_t *print, hv_obj_t o, hv_print_kind_t kind) {
    hv_cstack_check();
    hv_hal_check_point();
    if (hv_hal_is_interrupted()) {
        return;
    }
    if (o == HV_OBJ_NULL) {
        hv_print_str(print, "(nil)");
        return;
    }
    const hv_obj_type_t *type = hv_obj_get_type(o);
    if (kind == PRINT_JSON && !(type->flags & TYPEFLAG_JSON)) {
        hv_raise_msg_varg(&hv_type_TypeError, HV_ERROR_TEXT("can't convert %q to %q"), (qstr)type->name, HV_QSTR_json);
    }
    if (HV_OBJ_TYPE_HAS_SLOT(type, print)) {
        HV_OBJ_TYPE_GET_SLOT(type, print)(print, o, kind);
    } else {
        hv_printf(print, "<%q>", (qstr)type->name);
    }
}

void hv_obj_print(hv_obj_t o, hv_print_kind_t kind) { hv_obj_print_helper(&hv_sys_stdout_print, o, kind); }

void hv_obj_print_exception(const hv_print_t *print, hv_obj_t exc) { hv_obj_print_exception_with_limit(print, exc, 0); }

namespace {
// One traceback line from a (file, line, block) triplet.
void print_traceback_entry(const hv_print_t *print, const size_t *entry) {
    hv_cprintf(print, HV_ERROR_TEXT("  File \"%q\", line %d"), (qstr)entry[0], (int)entry[1]);
    if (entry[2] == 0) {
        hv_print_str(print, "\n");
    } else {
        hv_cprintf(print, HV_ERROR_TEXT(", in %q\r\n"), (qstr)entry[2]);
    }
}
}  // namespace

// Prints the chained exception first, by recursion, then the traceback of `exc`, then `exc`
// itself. An object that is not an exception instance gets only the last step.
void hv_obj_print_exception_with_limit(const hv_print_t *print, hv_obj_t exc, hv_int_t limit) {
    if (hv_obj_is_exception_instance(exc)) {
        hv_obj_exception_t *native = hv_obj_exception_get_native(exc);
        hv_obj_t chained = HV_OBJ_NULL;
        hv_rom_error_text_t joining;
        // The context is preferred unless it is suppressed or absent; then the cause is taken.
        // With no cause either, `chained` becomes None, which fails the instance test below, so
        // nothing is printed for it.
        if (!native->suppress_context && native->context != nullptr) {
            chained = HV_OBJ_FROM_PTR(native->context);
            joining = HV_ERROR_TEXT("During handling of the above exception, another exception occurred:");
        } else {
            chained = native->cause != nullptr ? HV_OBJ_FROM_PTR(native->cause) : hv_const_none;
            joining = HV_ERROR_TEXT("The above exception was the direct cause of the following exception:");
        }
        if (hv_obj_is_exception_instance(chained)) {
            hv_obj_exception_t *chained_native = hv_obj_exception_get_native(chained);
            // The mark ends the recursion when a chain of exceptions loops back on itself. It is
            // held only while the nested print runs, so the same exception can be printed again
            // later.
            if (!chained_native->marked) {
                chained_native->marked = true;
                hv_obj_print_exception_with_limit(print, chained, limit);
                chained_native->marked = false;
                hv_print_str(print, "\n");
                hv_cprintf(print, joining);
                hv_print_str(print, "\n\n");
            }
        }

        size_t n, *values;
        hv_obj_exception_get_traceback(exc, &n, &values);
        if (n % 3 != 0) {
            __builtin_trap();  // a traceback is made of whole triplets
        }
        if (n > 0) {
            hv_cprintf(print, HV_ERROR_TEXT("Traceback (most recent call last):\r\n"));
            // Entries are stored innermost first. A positive limit prints the `limit` outermost frames and 0
            // all of them, outermost first; a negative limit prints the -limit innermost frames, from the
            // innermost outward.
            hv_int_t t = 3 * limit;
            // With three frames n is 9. A limit of 2 gives t = 6 and last = 3, so the entries at 6
            // and 3 are printed and the innermost, at 0, is left out. A limit of 5 gives t = 15,
            // more than n, so last is 0 and all three appear.
            if (t >= 0) {
                hv_int_t last = t > 0 && (hv_int_t)n - t > 0 ? (hv_int_t)n - t : 0;
                // The index has to be signed: when last is 0 the loop ends by i reaching -3.
                for (hv_int_t i = (hv_int_t)n - 3; i >= last; i -= 3) {
                    print_traceback_entry(print, values + i);
                }
            } else {
                // With n = 9, a limit of -2 gives count = 6 and prints the entries at 0 and 3; a
                // limit of -5 is cut down to the 9 words there are.
                hv_int_t count = -t < (hv_int_t)n ? -t : (hv_int_t)n;
                for (hv_int_t i = 0; i < count; i += 3) {
                    print_traceback_entry(print, values + i);
                }
            }
        }
    }
    hv_obj_print_helper(print, exc, PRINT_EXC);
    hv_print_str(print, "\n");
}

// ---- Truth, length, equality ----

bool hv_obj_is_true(hv_obj_t o) {
    // The constants and small integers are settled from the word alone. Other objects are asked
    // for a truth value, then for a length, and an object that offers neither counts as true.
    if (o == hv_const_false || o == hv_const_none) {
        return false;
    }
    if (o == hv_const_true) {
        return true;
    }
    if (hv_obj_is_small_int(o)) {
        return hv_obj_small_int_value(o) != 0;
    }
    const hv_obj_type_t *type = hv_obj_get_type(o);
    if (HV_OBJ_TYPE_HAS_SLOT(type, unary_op)) {
        hv_obj_t result = HV_OBJ_TYPE_GET_SLOT(type, unary_op)(HV_UNARY_OP_BOOL, o);
        if (result != HV_OBJ_NULL) {
            // The answer is compared with the True object itself, so a type's BOOL operation has
            // to return that constant for true; any other non-null result counts as false.
            return result == hv_const_true;
        }
    }
    hv_obj_t len = hv_obj_len_maybe(o);
    // The length is compared as a word, which works because a zero length is expected as a small
    // integer.
    return !(len != HV_OBJ_NULL && len == hv_obj_new_small_int(0));
}

bool hv_obj_is_callable(hv_obj_t o) {
    const hv_obj_type_t *type = hv_obj_get_type(o);
    if (!HV_OBJ_TYPE_HAS_SLOT(type, call)) {
        return false;
    }
    // Having this call slot does not settle the matter for an instance, so the instance itself is
    // asked.
    if (HV_OBJ_TYPE_GET_SLOT(type, call) == hv_obj_instance_call) {
        return hv_obj_instance_is_callable(o);
    }
    return true;
}

hv_obj_t hv_obj_len_maybe(hv_obj_t o) {
    // The length of a bytes object is read straight from its field, without going through the
    // type's unary_op. For other types a null result means that there is no length; hv_obj_len
    // turns that into a TypeError.
    if (hv_obj_is_type(o, &hv_type_bytes)) {
        return hv_obj_new_small_int((hv_int_t)((const hv_obj_str_t *)o)->len);
    }
    const hv_obj_type_t *type = hv_obj_get_type(o);
    if (HV_OBJ_TYPE_HAS_SLOT(type, unary_op)) {
        return HV_OBJ_TYPE_GET_SLOT(type, unary_op)(HV_UNARY_OP_LEN, o);
    }
    return HV_OBJ_NULL;
}

hv_obj_t hv_obj_len(hv_obj_t o) {
    hv_obj_t len = hv_obj_len_maybe(o);
    if (len == HV_OBJ_NULL) {
        hv_raise_msg_varg(
            &hv_type_TypeError, HV_ERROR_TEXT("object of type '%s' has no len()"), hv_obj_get_type_str(o));
    }
    return len;
}

namespace {

// Asks the type of `lhs` whether lhs op rhs (op EQUAL or NOT_EQUAL); HV_OBJ_NULL when it cannot decide.
hv_obj_t ask_equality(hv_binary_op_t op, hv_obj_t lhs, hv_obj_t rhs) {
    const hv_obj_type_t *type = hv_obj_get_type(lhs);
    if (!HV_OBJ_TYPE_HAS_SLOT(type, binary_op)) {
        return HV_OBJ_NULL;
    }
    // Without the flag a type is asked only about operands of exactly its own type; even a
    // subclass counts as a different type here.
    if (!(type->flags & TYPEFLAG_EQ_ACROSS_TYPES) && type != hv_obj_get_type(rhs)) {
        return HV_OBJ_NULL;
    }
    hv_binary_op_fun_t binary_op = HV_OBJ_TYPE_GET_SLOT(type, binary_op);
    // A type with its own != is asked for that first. If it gives no answer, the result is derived
    // from == below.
    if (op == HV_BINARY_OP_NOT_EQUAL && (type->flags & TYPEFLAG_EQ_HAS_NE)) {
        hv_obj_t r = binary_op(HV_BINARY_OP_NOT_EQUAL, lhs, rhs);
        if (r != HV_OBJ_NULL) {
            return r;
        }
    }
    hv_obj_t r = binary_op(HV_BINARY_OP_EQUAL, lhs, rhs);
    // Null has to be passed on before the inversion, since it means "undecided" and not "false";
    // the caller may then ask the other operand.
    if (r == HV_OBJ_NULL || op == HV_BINARY_OP_EQUAL) {
        return r;
    }
    // A derived != is a bool, whereas the direct answers above may be any object the type
    // returned.
    return hv_obj_new_bool(!hv_obj_is_true(r));
}

}  // namespace

hv_obj_t hv_obj_equal_not_equal(hv_binary_op_t op, hv_obj_t o1, hv_obj_t o2) {
    bool equal;
    // Identical words are equal without asking, unless the type is flagged as one whose values may
    // differ from themselves, as NaN does. Small integers are tested first and so need no type
    // lookup.
    if (o1 == o2 && (hv_obj_is_small_int(o1) || !(hv_obj_get_type(o1)->flags & TYPEFLAG_EQ_IRREFLEXIVE))) {
        equal = true;
    } else if (hv_obj_is_str(o1)) {
        if (hv_obj_is_str(o2)) {
            equal = hv_obj_str_equal(o1, o2);
        } else {
            // Only the other operand's type is asked, with the operands swapped. Equality is
            // symmetric, so `op` stays as it is.
            hv_obj_t r = ask_equality(op, o2, o1);
            if (r != HV_OBJ_NULL) {
                return r;
            }
            equal = false;  // the words differ
        }
    } else if (hv_obj_is_small_int(o1)) {
        if (hv_obj_is_small_int(o2)) {
            // Small integers carry their value in the word, and equal words were already dealt
            // with at the top.
            equal = false;  // the words differ
        } else {
            // For 1 == True, bool is flagged to compare across types, so bool_binary_op receives
            // True on the left, turns it into 1 and compares 1 with 1.
            hv_obj_t r = ask_equality(op, o2, o1);
            if (r != HV_OBJ_NULL) {
                return r;
            }
            equal = false;
        }
    } else {
        // The left operand's type is asked first, and the right one's only if the left cannot
        // decide. When neither can, identity settles it.
        hv_obj_t r = ask_equality(op, o1, o2);
        if (r == HV_OBJ_NULL) {
            r = ask_equality(op, o2, o1);
        }
        if (r != HV_OBJ_NULL) {
            return r;
        }
        equal = o1 == o2;
    }
    return hv_obj_new_bool(op == HV_BINARY_OP_EQUAL ? equal : !equal);
}

bool hv_obj_equal(hv_obj_t o1, hv_obj_t o2) {
    // The comparison may return an object other than a bool, so its truth value is taken.
    return hv_obj_is_true(hv_obj_equal_not_equal(HV_BINARY_OP_EQUAL, o1, o2));
}

// ---- Numeric conversion ----

bool hv_obj_get_int_maybe(hv_const_obj_t arg, hv_int_t *value) {
    hv_obj_t o = (hv_obj_t)arg;
    // The first pass tries the argument itself, the second whatever its type's INT_MAYBE operation
    // returned. That result must already be a bool or an integer, as it is not converted again. On
    // failure `*value` is left unwritten.
    for (int attempt = 0; attempt < 2; attempt++) {
        // The bools are compared as words because they are neither small integers nor of type int.
        if (o == hv_const_false) {
            *value = 0;
            return true;
        }
        if (o == hv_const_true) {
            *value = 1;
            return true;
        }
        if (hv_obj_is_small_int(o)) {
            *value = hv_obj_small_int_value(o);
            return true;
        }
        if (hv_obj_is_type(o, &hv_type_int)) {
            *value = hv_obj_int_get_checked(o);
            return true;
        }
        if (attempt == 1) {
            break;
        }
        const hv_obj_type_t *type = hv_obj_get_type(o);
        if (!HV_OBJ_TYPE_HAS_SLOT(type, unary_op)) {
            break;
        }
        o = HV_OBJ_TYPE_GET_SLOT(type, unary_op)(HV_UNARY_OP_INT_MAYBE, o);
        if (o == HV_OBJ_NULL) {
            break;
        }
    }
    return false;
}

hv_int_t hv_obj_get_int(hv_const_obj_t arg) {
    hv_int_t value;
    if (!hv_obj_get_int_maybe(arg, &value)) {
        hv_raise_TypeError_int_conversion(arg);
    }
    return value;
}

hv_int_t hv_obj_get_int_truncated(hv_const_obj_t arg) {
    if (hv_obj_is_small_int(arg)) {
        return hv_obj_small_int_value(arg);
    }
    if (hv_obj_is_type(arg, &hv_type_int)) {
        return hv_obj_int_get_truncated(arg);
    }
    // Truncation is for integers proper. Bools and objects that convert through INT_MAYBE take the
    // ordinary path, where a big integer goes through the checked getter.
    return hv_obj_get_int(arg);
}

bool hv_obj_get_float_maybe(hv_obj_t arg, hv_float_t *value) {
    // Unlike the integer conversion there is no second pass: what FLOAT_MAYBE returns must already
    // be a float, so an integer result is refused. `*value` is written only on success.
    if (arg == hv_const_false) {
        *value = 0;
    } else if (arg == hv_const_true) {
        *value = 1;
    } else if (hv_obj_is_small_int(arg)) {
        *value = (hv_float_t)hv_obj_small_int_value(arg);
    } else if (hv_obj_is_float(arg)) {
        *value = hv_obj_float_get(arg);
    } else if (hv_obj_is_type(arg, &hv_type_int)) {
        *value = hv_obj_int_as_float_impl(arg);
    } else {
        const hv_obj_type_t *type = hv_obj_get_type(arg);
        if (!HV_OBJ_TYPE_HAS_SLOT(type, unary_op)) {
            return false;
        }
        hv_obj_t f = HV_OBJ_TYPE_GET_SLOT(type, unary_op)(HV_UNARY_OP_FLOAT_MAYBE, arg);
        if (f == HV_OBJ_NULL || !hv_obj_is_float(f)) {
            return false;
        }
        *value = hv_obj_float_get(f);
    }
    return true;
}

hv_float_t hv_obj_get_float(hv_obj_t arg) {
    hv_float_t value;
    if (!hv_obj_get_float_maybe(arg, &value)) {
        hv_raise_msg_varg(&hv_type_TypeError, HV_ERROR_TEXT("can't convert %s to float"), hv_obj_get_type_str(arg));
    }
    return value;
}

bool hv_obj_get_complex_maybe(hv_obj_t arg, hv_float_t *real, hv_float_t *imag) {
    // Anything that converts to a float is taken as a real number with a zero imaginary part;
    // complex objects and COMPLEX_MAYBE are tried only after that.
    if (hv_obj_get_float_maybe(arg, real)) {
        *imag = 0;
        return true;
    }
    if (hv_obj_is_type(arg, &hv_type_complex)) {
        hv_obj_complex_get(arg, real, imag);
        return true;
    }
    const hv_obj_type_t *type = hv_obj_get_type(arg);
    if (HV_OBJ_TYPE_HAS_SLOT(type, unary_op)) {
        hv_obj_t c = HV_OBJ_TYPE_GET_SLOT(type, unary_op)(HV_UNARY_OP_COMPLEX_MAYBE, arg);
        if (hv_obj_is_type(c, &hv_type_complex)) {
            hv_obj_complex_get(c, real, imag);
            return true;
        }
    }
    return false;
}

void hv_obj_get_complex(hv_obj_t arg, hv_float_t *real, hv_float_t *imag) {
    if (!hv_obj_get_complex_maybe(arg, real, imag)) {
        hv_raise_msg_varg(&hv_type_TypeError, HV_ERROR_TEXT("can't convert %s to complex"), hv_obj_get_type_str(arg));
    }
}

// ---- Sequences, indices, subscription ----

void hv_obj_get_array(hv_obj_t o, size_t *len, hv_obj_t **items) {
    const hv_obj_type_t *type = hv_obj_get_type(o);
    if (HV_OBJ_TYPE_HAS_SLOT(type, iter)
        && HV_OBJ_TYPE_GET_SLOT(type, iter) == HV_OBJ_TYPE_GET_SLOT_OR_NULL(&hv_type_tuple, iter)) {
        hv_obj_tuple_t *t = (hv_obj_tuple_t *)o;
        *len = t->len;
        *items = t->items;
    } else if (type == &hv_type_list) {
        hv_obj_list_t *l = (hv_obj_list_t *)o;
        *len = l->len;
        *items = l->items;
    } else {
        hv_raise_msg_varg(
            &hv_type_TypeError, HV_ERROR_TEXT("object '%s' isn't a tuple or list"), hv_obj_get_type_str(o));
    }
}

void hv_obj_get_array_fixed_n(hv_obj_t o, size_t len, hv_obj_t **items) {
    size_t actual;
    hv_obj_get_array(o, &actual, items);
    if (actual != len) {
        hv_raise_msg_varg(
            &hv_type_ValueError, HV_ERROR_TEXT("requested length %d but object has length %d"), (int)len, (int)actual);
    }
}

size_t hv_get_index(const hv_obj_type_t *type, size_t len, hv_obj_t index, bool is_slice) {
    hv_int_t i;
    if (hv_obj_is_small_int(index)) {
        i = hv_obj_small_int_value(index);
    } else if (!hv_obj_get_int_maybe(index, &i)) {
        hv_raise_msg_varg(&hv_type_TypeError, HV_ERROR_TEXT("%q indices must be integers, not %s"), (qstr)type->name,
            hv_obj_get_type_str(index));
    }
    // Negative indices count from the end: with len 5, -2 becomes 3. A value still negative after
    // this lies before the start.
    if (i < 0) {
        i += (hv_int_t)len;
    }
    // Slice bounds are clamped and never refused, and len itself is a valid bound. With len 5, -7
    // becomes -2 and then 0, while 9 becomes 5.
    if (is_slice) {
        if (i < 0) {
            i = 0;
        } else if ((size_t)i > len) {
            i = (hv_int_t)len;
        }
    } else {
        // A plain index must lie in 0 .. len-1. For an empty sequence the upper bound is -1, so no
        // index fits.
        hv_arg_validate_index_range(i, 0, (hv_int_t)len - 1, HV_QSTR_index);
    }
    return (size_t)i;
}

hv_obj_t hv_obj_subscr(hv_obj_t base, hv_obj_t index, hv_obj_t value) {
    const hv_obj_type_t *type = hv_obj_get_type(base);
    if (HV_OBJ_TYPE_HAS_SLOT(type, subscr)) {
        hv_obj_t r = HV_OBJ_TYPE_GET_SLOT(type, subscr)(base, index, value);
        if (r != HV_OBJ_NULL) {
            return r;
        }
    }
    if (value == HV_OBJ_NULL) {
        hv_raise_msg_varg(
            &hv_type_TypeError, HV_ERROR_TEXT("'%s' object doesn't support item deletion"), hv_obj_get_type_str(base));
    } else if (value == HV_OBJ_SENTINEL) {
        hv_raise_msg_varg(
            &hv_type_TypeError, HV_ERROR_TEXT("'%s' object isn't subscriptable"), hv_obj_get_type_str(base));
    } else {
        hv_raise_msg_varg(&hv_type_TypeError, HV_ERROR_TEXT("'%s' object doesn't support item assignment"),
            hv_obj_get_type_str(base));
    }
}

namespace {

// The generic iterator over length and subscription, kept in the caller's 4-word iterator buffer.
typedef struct subscript_iter_t {
    hv_obj_base_t base;
    hv_iternext_fun_t iternext;
    hv_obj_t obj;
    // Index of the next item to load.
    size_t cur;
} subscript_iter_t;
// The four fields take at least a word each, so they fill the buffer completely; another field
// would not fit.
static_assert(sizeof(subscript_iter_t) <= sizeof(hv_obj_iter_buf_t), "fits the iterator buffer");

hv_obj_t subscript_iternext(hv_obj_t self_in) {
    subscript_iter_t *self = (subscript_iter_t *)self_in;
    const hv_obj_type_t *type = hv_obj_get_type(self->obj);
    // The length is asked again at every step, so a sequence that shrinks ends early.
    hv_obj_t len = HV_OBJ_TYPE_GET_SLOT(type, unary_op)(HV_UNARY_OP_LEN, self->obj);
    if (len == HV_OBJ_NULL || (hv_int_t)self->cur >= hv_obj_get_int(len)) {
        return HV_OBJ_STOP_ITERATION;
    }
    hv_obj_t item =
        HV_OBJ_TYPE_GET_SLOT(type, subscr)(self->obj, hv_obj_new_small_int((hv_int_t)self->cur), HV_OBJ_SENTINEL);
    self->cur++;
    return item;
}

}  // namespace

hv_obj_t hv_obj_generic_subscript_getiter(hv_obj_t o, hv_obj_iter_buf_t *iter_buf) {
    // With a caller's buffer nothing is allocated, but the iterator is then valid only as long as
    // that buffer; without one it is made on the heap.
    subscript_iter_t *it = iter_buf != nullptr ? (subscript_iter_t *)iter_buf : m_new_obj(subscript_iter_t);
    it->base.type = &hv_type_polymorph_iter;
    it->iternext = subscript_iternext;
    it->obj = o;
    it->cur = 0;
    return HV_OBJ_FROM_PTR(it);
}

// ---- Identity, buffers, subclasses ----

hv_obj_t hv_obj_id(hv_obj_t o) {
    // A non-pointer word is its own identity; a pointer is its address (a big integer above the small range).
    return hv_obj_new_int_from_uint(hv_obj_word(o));
}

bool hv_get_buffer(hv_obj_t o, hv_buffer_info_t *bufinfo, hv_uint_t flags) {
    const hv_obj_type_t *type = hv_obj_get_type(o);
    if (HV_OBJ_TYPE_HAS_SLOT(type, buffer)
        && HV_OBJ_TYPE_GET_SLOT(type, buffer)(o, bufinfo, flags & HV_BUFFER_RW) == 0) {
        return true;
    }
    if (flags & HV_BUFFER_RAISE_IF_UNSUPPORTED) {
        hv_raise_TypeError(HV_ERROR_TEXT("object with buffer protocol required"));
    }
    return false;
}

void hv_get_buffer_raise(hv_obj_t o, hv_buffer_info_t *bufinfo, hv_uint_t flags) {
    // The result can be ignored: with the raise flag added, a failure does not return.
    hv_get_buffer(o, bufinfo, flags | HV_BUFFER_RAISE_IF_UNSUPPORTED);
}

hv_obj_t hv_identity(hv_obj_t o) { return o; }

bool hv_obj_is_subclass_fast(hv_const_obj_t object, hv_const_obj_t classinfo) {
    for (;;) {
        if (object == classinfo) {
            return true;
        }
        if (!hv_obj_is_type(object, &hv_type_type)) {
            return false;
        }
        const hv_obj_type_t *self = (const hv_obj_type_t *)object;
        if (!HV_OBJ_TYPE_HAS_SLOT(self, parent)) {
            return false;
        }
        const void *parent = HV_OBJ_TYPE_GET_SLOT(self, parent);
        if (hv_obj_is_type(parent, &hv_type_tuple)) {
            // Several bases: all but the last are searched here, the walk continues with the last.
            const hv_obj_tuple_t *bases = (const hv_obj_tuple_t *)parent;
            if (bases->len == 0) {
                return false;
            }
            hv_cstack_check();  // as deep as classes nest
            for (size_t i = 0; i + 1 < bases->len; i++) {
                if (hv_obj_is_subclass_fast(bases->items[i], classinfo)) {
                    return true;
                }
            }
            object = bases->items[bases->len - 1];
        } else {
            object = parent;
        }
    }
}

// ---- NoneType ----

namespace {

void none_print(const hv_print_t *print, hv_obj_t self_in, hv_print_kind_t kind) {
    (void)self_in;
    hv_print_str(print, kind == PRINT_JSON ? "null" : "None");
}

}  // namespace

// There is no unary_op slot, so None gets its false truth value from the word test at the start of
// hv_obj_is_true.
HV_DEFINE_CONST_OBJ_TYPE(hv_type_NoneType, HV_QSTR_NoneType, TYPEFLAG_JSON, print, none_print);

// ---- bool ----

namespace {

hv_obj_t bool_make_new(const hv_obj_type_t *type, size_t n_args, size_t n_kw, const hv_obj_t *args) {
    (void)type;
    hv_arg_check_num(n_args, n_kw, 0, 1, false);
    // The count is tested first, so args[0] is not read when there is no argument; bool() is then
    // False.
    return hv_obj_new_bool(n_args == 1 && hv_obj_is_true(args[0]));
}

void bool_print(const hv_print_t *print, hv_obj_t self_in, hv_print_kind_t kind) {
    bool value = self_in == hv_const_true;
    if (kind == PRINT_JSON) {
        hv_print_str(print, value ? "true" : "false");
    } else {
        hv_print_str(print, value ? "True" : "False");
    }
}

hv_obj_t bool_as_small_int(hv_obj_t self_in) { return hv_obj_new_small_int(self_in == hv_const_true ? 1 : 0); }

hv_obj_t bool_unary_op(hv_unary_op_t op, hv_obj_t self_in) {
    // Without this, the request would be passed on to the integer; null makes hv_obj_len report
    // that a bool has no length.
    if (op == HV_UNARY_OP_LEN) {
        return HV_OBJ_NULL;
    }
    // Other operations act on 0 or 1, so ~True is worked out as ~1 and gives -2.
    return hv_unary_op(op, bool_as_small_int(self_in));
}

hv_obj_t bool_binary_op(hv_binary_op_t op, hv_obj_t lhs_in, hv_obj_t rhs_in) {
    // Only the left operand is converted: True + 2 is carried out as 1 + 2, and the right operand
    // is passed on unchanged.
    return hv_binary_op(op, bool_as_small_int(lhs_in), rhs_in);
}

}  // namespace

// TYPEFLAG_EQ_ACROSS_TYPES lets ask_equality bring operands of other types to bool_binary_op;
// without it True == 1 would not get there.
HV_DEFINE_CONST_OBJ_TYPE(hv_type_bool, HV_QSTR_bool, TYPEFLAG_EQ_ACROSS_TYPES | TYPEFLAG_JSON, make_new, bool_make_new,
    print, bool_print, unary_op, bool_unary_op, binary_op, bool_binary_op);

// ---- Singletons ----

namespace {

void singleton_print(const hv_print_t *print, hv_obj_t self_in, hv_print_kind_t kind) {
    (void)kind;
    // The kind can be ignored, because the type lacks TYPEFLAG_JSON and hv_obj_print_helper
    // refuses JSON before calling this.
    hv_printf(print, "%q", ((const hv_obj_singleton_t *)self_in)->name);
}

}  // namespace

HV_DEFINE_CONST_OBJ_TYPE(hv_type_singleton, HV_QSTRnull, 0, print, singleton_print);

// The type has no binary_op slot, so unless the other operand's type decides, these objects are
// equal only to themselves, by address.
const hv_obj_singleton_t hv_const_ellipsis_obj = {{&hv_type_singleton}, HV_QSTR_Ellipsis};
const hv_obj_singleton_t hv_const_notimplemented_obj = {{&hv_type_singleton}, HV_QSTR_NotImplemented};
