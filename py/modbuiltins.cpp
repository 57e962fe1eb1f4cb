// The builtins module: its table and the built-in functions that programs need from it.
#include <string.h>

#include "py/builtin.h"
#include "py/objlist.h"
#include "py/objmodule.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "py/stackctrl.h"
#include "py/stream.h"

// Implements Python's built-in functions and gathers them, with the built-in types and exceptions,
// into the constant table of the builtins module. Typically a function converts its arguments,
// hands the work to the runtime's operator, attribute, iterator or print calls and wraps the
// result; errors leave as raised exceptions. The functions are private and are reached through
// function objects that fix the argument counts, and the table maps names to those objects. The
// dictionary, the module and its registration are built on that table in turn. Little state is
// shared: the REPL hook writes `_`, and next reads the thread's stop-iteration argument.
extern const hv_obj_type_t hv_type_bytearray;
extern const hv_obj_type_t hv_type_frozenset;
extern const hv_obj_type_t hv_type_memoryview;
extern const hv_obj_type_t hv_type_set;
extern const hv_obj_type_t hv_type_slice;
extern const hv_obj_type_t hv_type_range;
extern const hv_obj_type_t hv_type_enumerate;
extern const hv_obj_type_t hv_type_zip;
extern const hv_obj_type_t hv_type_map;
extern const hv_obj_type_t hv_type_filter;
extern const hv_obj_type_t hv_type_reversed;
extern const hv_obj_fun_builtin_var_t hv_builtin_sorted_obj;
// The table takes this object's address before its definition near the end, so it has to be
// declared first. The extern matters too: a const object at namespace scope has internal linkage
// in C++ unless a visible declaration says otherwise.
extern const hv_obj_fun_builtin_fixed_t hv_builtin___repl_print___obj;
extern const hv_obj_module_t hv_module_builtins;
// open comes with the filesystem: a weak reference, so the entry is null and name lookup skips it while
// nothing defines it (a weak reference alone does not pull an object out of the firmware library).

namespace {

hv_obj_t builtin_abs(hv_obj_t o) { return hv_unary_op(HV_UNARY_OP_ABS, o); }
HV_DEFINE_CONST_FUN_OBJ_1(builtin_abs_obj, builtin_abs);

// Stops at the first false item, so a generator passed in may be left partly consumed. An empty
// iterable gives True.
hv_obj_t builtin_all(hv_obj_t o) {
    // Stack room that the iterator may use instead of an allocation, so it must stay in scope as
    // long as `iterable` is in use.
    hv_obj_iter_buf_t iter_buf;
    hv_obj_t iterable = hv_getiter(o, &iter_buf);
    hv_obj_t item;
    while ((item = hv_iternext(iterable)) != HV_OBJ_STOP_ITERATION) {
        if (!hv_obj_is_true(item)) {
            return hv_const_false;
        }
    }
    return hv_const_true;
}
HV_DEFINE_CONST_FUN_OBJ_1(builtin_all_obj, builtin_all);

// The mirror of builtin_all: the first true item ends the loop, and an empty iterable gives False.
hv_obj_t builtin_any(hv_obj_t o) {
    hv_obj_iter_buf_t iter_buf;
    hv_obj_t iterable = hv_getiter(o, &iter_buf);
    hv_obj_t item;
    while ((item = hv_iternext(iterable)) != HV_OBJ_STOP_ITERATION) {
        if (hv_obj_is_true(item)) {
            return hv_const_true;
        }
    }
    return hv_const_false;
}
HV_DEFINE_CONST_FUN_OBJ_1(builtin_any_obj, builtin_any);

hv_obj_t builtin_callable(hv_obj_t o) { return hv_obj_new_bool(hv_obj_is_callable(o)); }
HV_DEFINE_CONST_FUN_OBJ_1(builtin_callable_obj, builtin_callable);

// Encodes one code point as UTF-8, in one to four bytes by its size. The lead byte holds the
// length mark and the top bits, each later byte six bits under the mark 0x80. For 0x20AC the
// three-byte branch gives 0x02 | 0xE0 = 0xE2, 0x02 | 0x80 = 0x82 and 0x2C | 0x80 = 0xAC.
hv_obj_t builtin_chr(hv_obj_t o_in) {
    // The unsigned cast folds the negative check into the upper bound: -1 becomes the largest
    // hv_uint_t, fails every range test and ends in the ValueError.
    hv_uint_t c = (hv_uint_t)hv_obj_get_int(o_in);
    char buf[4];
    size_t len;
    if (c < 0x80) {
        buf[0] = (char)c;
        len = 1;
    } else if (c < 0x800) {
        buf[0] = (char)((c >> 6) | 0xC0);
        buf[1] = (char)((c & 0x3F) | 0x80);
        len = 2;
    } else if (c < 0x10000) {
        buf[0] = (char)((c >> 12) | 0xE0);
        buf[1] = (char)(((c >> 6) & 0x3F) | 0x80);
        buf[2] = (char)((c & 0x3F) | 0x80);
        len = 3;
    } else if (c < 0x110000) {
        buf[0] = (char)((c >> 18) | 0xF0);
        buf[1] = (char)(((c >> 12) & 0x3F) | 0x80);
        buf[2] = (char)(((c >> 6) & 0x3F) | 0x80);
        buf[3] = (char)((c & 0x3F) | 0x80);
        len = 4;
    } else {
        // This call must not return, because `len` and `buf` are still unset on this path.
        hv_raise_ValueError(HV_ERROR_TEXT("chr() arg not in range(0x110000)"));
    }
    // The length is passed explicitly, so chr(0) gives a string of one zero byte rather than an
    // empty one.
    return hv_obj_new_qstr(qstr_from_strn(buf, len));
}
HV_DEFINE_CONST_FUN_OBJ_1(builtin_chr_obj, builtin_chr);

// A str is measured in characters and other data in bytes: a single two-byte UTF-8 character is
// accepted as a str, while the same two bytes in a bytes object are refused.
hv_obj_t builtin_ord(hv_obj_t o_in) {
    size_t len;
    const uint8_t *str = (const uint8_t *)hv_obj_str_get_data(o_in, &len);
    if (hv_obj_is_str(o_in)) {
        size_t chars = 0;
        for (size_t i = 0; i < len; i++) {
            // Counts the bytes that are not UTF-8 continuation bytes (binary 10xxxxxx), which
            // gives the number of characters. An empty string gives 0 and ends in the TypeError.
            chars += (str[i] & 0xC0) != 0x80;
        }
        if (chars == 1) {
            hv_uint_t c = str[0];
            if (c >= 0x80) {
                // The lead byte tells how many bytes follow. This relies on the string holding
                // valid UTF-8, since the count is not compared with `len`.
                int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
                // The shift leaves the payload bits of the lead byte: masks 0x1F, 0x0F and 0x07
                // for one, two and three following bytes. For C3 A9, 0xC3 & 0x1F = 3, then (3 <<
                // 6) | 0x29 = 0xE9.
                c &= 0x3F >> extra;
                for (int i = 1; i <= extra; i++) {
                    c = (c << 6) | (str[i] & 0x3F);
                }
            }
            return hv_obj_new_small_int((hv_int_t)c);
        }
        // The shared error below then reports characters for a str, not bytes.
        len = chars;
    } else if (len == 1) {
        return hv_obj_new_small_int(str[0]);
    }
    hv_raise_TypeError_varg(HV_ERROR_TEXT("ord() expected a character, but string of length %d found"), (int)len);
}
HV_DEFINE_CONST_FUN_OBJ_1(builtin_ord_obj, builtin_ord);

hv_obj_t builtin_divmod(hv_obj_t a, hv_obj_t b) { return hv_binary_op(HV_BINARY_OP_DIVMOD, a, b); }
HV_DEFINE_CONST_FUN_OBJ_2(builtin_divmod_obj, builtin_divmod);

hv_obj_t builtin_getattr(size_t n_args, const hv_obj_t *args) {
    qstr attr = hv_obj_str_get_qstr(args[1]);
    hv_obj_t dest[2];
    if (n_args > 2) {
        hv_load_method_protected(args[0], attr, dest, false);
        // A null dest[0] is how the protected lookup reports a missing attribute. An attribute
        // that exists with the value None is still returned, not replaced by the default.
        if (dest[0] == HV_OBJ_NULL) {
            return args[2];
        }
    } else {
        // The result is not tested for null here, since without a default a missing attribute is
        // reported by raising.
        hv_load_method(args[0], attr, dest);
    }
    // The lookup answers in two slots: a plain value alone in dest[0], or a function there with
    // its self in dest[1]. The program needs one value, so such a pair is joined into a bound
    // method.
    if (dest[1] != HV_OBJ_NULL) {
        return hv_obj_new_bound_meth(dest[0], dest[1]);
    }
    return dest[0];
}
HV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(builtin_getattr_obj, 2, 3, builtin_getattr);

hv_obj_t builtin_setattr(hv_obj_t base, hv_obj_t attr, hv_obj_t value) {
    hv_store_attr(base, hv_obj_str_get_qstr(attr), value);
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_3(builtin_setattr_obj, builtin_setattr);

hv_obj_t builtin_delattr(hv_obj_t base, hv_obj_t attr) {
    // A null value asks the store operation to delete the attribute, so setattr and delattr share
    // one path.
    hv_store_attr(base, hv_obj_str_get_qstr(attr), HV_OBJ_NULL);
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_2(builtin_delattr_obj, builtin_delattr);

// Uses the same protected lookup, with the same last argument, as getattr with a default, so the
// two agree on which attributes are missing.
hv_obj_t builtin_hasattr(hv_obj_t base, hv_obj_t attr) {
    hv_obj_t dest[2];
    hv_load_method_protected(base, hv_obj_str_get_qstr(attr), dest, false);
    return hv_obj_new_bool(dest[0] != HV_OBJ_NULL);
}
HV_DEFINE_CONST_FUN_OBJ_2(builtin_hasattr_obj, builtin_hasattr);

// Hands out the live dictionary, not a copy, so writing to the result changes the program's global
// names.
hv_obj_t builtin_globals(void) { return HV_OBJ_FROM_PTR(hv_globals_get()); }
HV_DEFINE_CONST_FUN_OBJ_0(builtin_globals_obj, builtin_globals);

hv_obj_t builtin_locals(void) { return HV_OBJ_FROM_PTR(hv_locals_get()); }
HV_DEFINE_CONST_FUN_OBJ_0(builtin_locals_obj, builtin_locals);

hv_obj_t builtin_hash(hv_obj_t o) { return hv_unary_op(HV_UNARY_OP_HASH, o); }
HV_DEFINE_CONST_FUN_OBJ_1(builtin_hash_obj, builtin_hash);

hv_obj_t builtin_id(hv_obj_t o) {
    // An object reference is an address and is converted as unsigned, so one with the top bit set
    // still gives a positive id. Values that are not pointers, such as small integers, are
    // converted from their word as signed.
    if (hv_obj_is_obj(o)) {
        return hv_obj_new_int_from_uint((hv_uint_t)o);
    }
    return hv_obj_new_int((hv_int_t)o);
}
HV_DEFINE_CONST_FUN_OBJ_1(builtin_id_obj, builtin_id);

// Shared body of min and max, where `op` decides whether a candidate replaces the best so far. One
// positional argument is an iterable to walk; two or more are the candidates themselves. With
// `key`, the key results are compared but the item is returned: max("aaa", "b", key=len) compares
// 1 with 3 and returns "aaa".
hv_obj_t builtin_min_max(size_t n_args, const hv_obj_t *args, hv_map_t *kwargs, hv_binary_op_t op) {
    hv_map_elem_t *key_elem = hv_map_lookup(kwargs, hv_obj_new_qstr(HV_QSTR_key), HV_MAP_LOOKUP);
    hv_map_elem_t *default_elem;
    hv_obj_t key_fn = key_elem == nullptr ? HV_OBJ_NULL : key_elem->value;
    hv_obj_t best_key = HV_OBJ_NULL, best_obj = HV_OBJ_NULL;
    hv_obj_iter_buf_t iter_buf;
    hv_obj_t iterable = n_args == 1 ? hv_getiter(args[0], &iter_buf) : HV_OBJ_NULL;
    for (size_t i = 0;; i++) {
        hv_obj_t item;
        if (n_args == 1) {
            item = hv_iternext(iterable);
            if (item == HV_OBJ_STOP_ITERATION) {
                break;
            }
        } else {
            if (i >= n_args) {
                break;
            }
            item = args[i];
        }
        hv_obj_t key = key_fn == HV_OBJ_NULL ? item : hv_call_function_1(key_fn, item);
        // The first item is taken without a comparison, as best_key is still null then. Later
        // items must win strictly, so equal keys keep the earliest: max over 2, 5, 5 returns the
        // first 5. Only the True object itself counts as a win.
        if (best_obj == HV_OBJ_NULL || hv_binary_op(op, key, best_key) == hv_const_true) {
            best_key = key;
            best_obj = item;
        }
    }
    if (best_obj == HV_OBJ_NULL) {
        // Reached just for an empty iterable, since two or more positional arguments leave a best
        // object. The default is returned as it is, without passing through the key function.
        default_elem = hv_map_lookup(kwargs, hv_obj_new_qstr(HV_QSTR_default), HV_MAP_LOOKUP);
        if (default_elem != nullptr) {
            return default_elem->value;
        }
        hv_raise_ValueError(HV_ERROR_TEXT("arg is an empty sequence"));
    }
    return best_obj;
}

hv_obj_t builtin_max(size_t n_args, const hv_obj_t *args, hv_map_t *kwargs) {
    return builtin_min_max(n_args, args, kwargs, HV_BINARY_OP_MORE);
}
HV_DEFINE_CONST_FUN_OBJ_KW(builtin_max_obj, 1, builtin_max);

hv_obj_t builtin_min(size_t n_args, const hv_obj_t *args, hv_map_t *kwargs) {
    return builtin_min_max(n_args, args, kwargs, HV_BINARY_OP_LESS);
}
HV_DEFINE_CONST_FUN_OBJ_KW(builtin_min_obj, 1, builtin_min);

hv_obj_t builtin_pow(size_t n_args, const hv_obj_t *args) {
    // The function object admits two or three arguments so that the three-argument form gets this
    // specific error instead of a complaint about the argument count.
    if (n_args == 3) {
        hv_raise_NotImplementedError(HV_ERROR_TEXT("3-arg pow() not supported"));
    }
    return hv_binary_op(HV_BINARY_OP_POWER, args[0], args[1]);
}
HV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(builtin_pow_obj, 2, 3, builtin_pow);

hv_obj_t builtin_sum(size_t n_args, const hv_obj_t *args) {
    // The start value is the left operand of the first addition, so the items must be addable to
    // it. An empty iterable returns it unchanged, and sum([1, 2], 10) runs through 10, 11 and 13.
    hv_obj_t value = n_args == 2 ? args[1] : hv_obj_new_small_int(0);
    hv_obj_iter_buf_t iter_buf;
    hv_obj_t iterable = hv_getiter(args[0], &iter_buf);
    hv_obj_t item;
    while ((item = hv_iternext(iterable)) != HV_OBJ_STOP_ITERATION) {
        value = hv_binary_op(HV_BINARY_OP_ADD, value, item);
    }
    return value;
}
HV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(builtin_sum_obj, 1, 2, builtin_sum);

// Positional arguments are the objects to print, and options come by keyword only. The options are
// parsed and the stream is checked before anything is written, so a bad option leaves no partial
// output.
hv_obj_t builtin_print(size_t n_args, const hv_obj_t *pos_args, hv_map_t *kw_args) {
    // The order must match the rows of allowed_args, because the parser fills `args` by row. A new
    // option needs a name here, a row there and a larger `args`.
    enum { ARG_sep, ARG_end, ARG_flush, ARG_file };
    static const hv_arg_t allowed_args[] = {
        {HV_QSTR_sep, HV_ARG_KW_ONLY | HV_ARG_OBJ, {.u_rom_obj = HV_ROM_QSTR(HV_QSTR__space_)}},
        {HV_QSTR_end, HV_ARG_KW_ONLY | HV_ARG_OBJ, {.u_rom_obj = HV_ROM_QSTR(HV_QSTR__0x0a_)}},
        {HV_QSTR_flush, HV_ARG_KW_ONLY | HV_ARG_BOOL, {.u_bool = false}},
        {HV_QSTR_file, HV_ARG_KW_ONLY | HV_ARG_OBJ, {.u_rom_obj = HV_ROM_PTR(&hv_sys_stdout_obj)}},
    };
    hv_arg_val_t args[4];
    hv_arg_parse_all(0, nullptr, kw_args, HV_ARRAY_SIZE(allowed_args), allowed_args, args);
    size_t sep_len, end_len;
    const char *sep_data = hv_obj_str_get_data(args[ARG_sep].u_obj, &sep_len);
    const char *end_data = hv_obj_str_get_data(args[ARG_end].u_obj, &end_len);
    hv_obj_t file = args[ARG_file].u_obj;
    // Called for its check alone: the result is dropped, and it raises when `file` does not
    // support writing.
    hv_get_stream_raise(file, HV_STREAM_OP_WRITE);
    hv_print_t print = {HV_OBJ_TO_PTR(file), hv_stream_write_adaptor};
    for (size_t i = 0; i < n_args; i++) {
        // The separator goes before each item but the first, so print() without arguments writes
        // `end` alone.
        if (i > 0) {
            hv_print_strn(&print, sep_data, sep_len, 0, 0, 0);
        }
        hv_obj_print_helper(&print, pos_args[i], PRINT_STR);
    }
    hv_print_strn(&print, end_data, end_len, 0, 0, 0);
    // Flushing comes last so that `end` is included.
    if (args[ARG_flush].u_bool) {
        hv_stream_flush(file);
    }
    return hv_const_none;
}

// Prints into a growing memory buffer rather than a stream, so repr uses the same print helper as
// print does. The 16 is a starting size, not a limit.
hv_obj_t builtin_repr(hv_obj_t o_in) {
    vstr_t vstr;
    hv_print_t print;
    vstr_init_print(&vstr, 16, &print);
    hv_obj_print_helper(&print, o_in, PRINT_REPR);
    return hv_obj_new_str_from_vstr(&vstr);
}

hv_obj_t builtin_len(hv_obj_t o) { return hv_obj_len(o); }

// Passes no iterator buffer, unlike the loops above: the iterator outlives this call, so it cannot
// sit in this function's stack frame.
hv_obj_t builtin_iter(hv_obj_t o) { return hv_getiter(o, nullptr); }

hv_obj_t builtin_next(hv_obj_t o) {
    hv_obj_t ret = hv_iternext_allow_raise(o);
    // The end of iteration can arrive as this internal sentinel instead of an exception. It must
    // not reach the program as a value, so it is turned into StopIteration here.
    if (ret == HV_OBJ_STOP_ITERATION) {
        // The sentinel cannot carry a value, so the exception's argument, such as a generator's
        // return value, is taken from the thread state.
        hv_raise_StopIteration(HV_STATE_THREAD(stop_iteration_arg));
    }
    return ret;
}

// The compiler in REPL mode calls this for every expression statement: the value's repr, kept as `_`.
hv_obj_t builtin_repl_print(hv_obj_t o) {
    // None prints nothing and leaves `_` as it was.
    if (o != hv_const_none) {
        hv_obj_print_helper(&hv_sys_stdout_print, o, PRINT_REPR);
        hv_print_str(&hv_sys_stdout_print, "\n");
        // Stored after printing, so a repr that raises leaves the former `_` in place. A global
        // `_` of the program's own hides this one, since globals are searched before builtins.
        hv_store_attr(HV_OBJ_FROM_PTR(&hv_module_builtins), HV_QSTR__, o);
    }
    return hv_const_none;
}

// Each row pairs an interned name with the address of a constant object, so the table can stay in
// read-only memory.
const hv_rom_map_elem_t builtins_table[] = {
    {HV_ROM_QSTR(HV_QSTR___name__), HV_ROM_QSTR(HV_QSTR_builtins)},
    {HV_ROM_QSTR(HV_QSTR___build_class__), HV_ROM_PTR(&hv_builtin___build_class___obj)},
    {HV_ROM_QSTR(HV_QSTR___import__), HV_ROM_PTR(&hv_builtin___import___obj)},
    {HV_ROM_QSTR(HV_QSTR___repl_print__), HV_ROM_PTR(&hv_builtin___repl_print___obj)},
    {HV_ROM_QSTR(HV_QSTR_bool), HV_ROM_PTR(&hv_type_bool)},
    {HV_ROM_QSTR(HV_QSTR_bytes), HV_ROM_PTR(&hv_type_bytes)},
    {HV_ROM_QSTR(HV_QSTR_bytearray), HV_ROM_PTR(&hv_type_bytearray)},
    {HV_ROM_QSTR(HV_QSTR_complex), HV_ROM_PTR(&hv_type_complex)},
    {HV_ROM_QSTR(HV_QSTR_dict), HV_ROM_PTR(&hv_type_dict)},
    {HV_ROM_QSTR(HV_QSTR_enumerate), HV_ROM_PTR(&hv_type_enumerate)},
    {HV_ROM_QSTR(HV_QSTR_filter), HV_ROM_PTR(&hv_type_filter)},
    {HV_ROM_QSTR(HV_QSTR_float), HV_ROM_PTR(&hv_type_float)},
    {HV_ROM_QSTR(HV_QSTR_frozenset), HV_ROM_PTR(&hv_type_frozenset)},
    {HV_ROM_QSTR(HV_QSTR_int), HV_ROM_PTR(&hv_type_int)},
    {HV_ROM_QSTR(HV_QSTR_list), HV_ROM_PTR(&hv_type_list)},
    {HV_ROM_QSTR(HV_QSTR_map), HV_ROM_PTR(&hv_type_map)},
    {HV_ROM_QSTR(HV_QSTR_memoryview), HV_ROM_PTR(&hv_type_memoryview)},
    {HV_ROM_QSTR(HV_QSTR_object), HV_ROM_PTR(&hv_type_object)},
    {HV_ROM_QSTR(HV_QSTR_property), HV_ROM_PTR(&hv_type_property)},
    {HV_ROM_QSTR(HV_QSTR_range), HV_ROM_PTR(&hv_type_range)},
    {HV_ROM_QSTR(HV_QSTR_reversed), HV_ROM_PTR(&hv_type_reversed)},
    {HV_ROM_QSTR(HV_QSTR_set), HV_ROM_PTR(&hv_type_set)},
    {HV_ROM_QSTR(HV_QSTR_slice), HV_ROM_PTR(&hv_type_slice)},
    {HV_ROM_QSTR(HV_QSTR_str), HV_ROM_PTR(&hv_type_str)},
    {HV_ROM_QSTR(HV_QSTR_super), HV_ROM_PTR(&hv_type_super)},
    {HV_ROM_QSTR(HV_QSTR_tuple), HV_ROM_PTR(&hv_type_tuple)},
    {HV_ROM_QSTR(HV_QSTR_type), HV_ROM_PTR(&hv_type_type)},
    {HV_ROM_QSTR(HV_QSTR_zip), HV_ROM_PTR(&hv_type_zip)},
    {HV_ROM_QSTR(HV_QSTR_classmethod), HV_ROM_PTR(&hv_type_classmethod)},
    {HV_ROM_QSTR(HV_QSTR_staticmethod), HV_ROM_PTR(&hv_type_staticmethod)},
    {HV_ROM_QSTR(HV_QSTR_Ellipsis), HV_ROM_PTR(&hv_const_ellipsis_obj)},
    {HV_ROM_QSTR(HV_QSTR_NotImplemented), HV_ROM_PTR(&hv_const_notimplemented_obj)},
    {HV_ROM_QSTR(HV_QSTR_abs), HV_ROM_PTR(&builtin_abs_obj)},
    {HV_ROM_QSTR(HV_QSTR_all), HV_ROM_PTR(&builtin_all_obj)},
    {HV_ROM_QSTR(HV_QSTR_any), HV_ROM_PTR(&builtin_any_obj)},
    {HV_ROM_QSTR(HV_QSTR_bin), HV_ROM_PTR(&hv_builtin_bin_obj)},
    {HV_ROM_QSTR(HV_QSTR_callable), HV_ROM_PTR(&builtin_callable_obj)},
    {HV_ROM_QSTR(HV_QSTR_compile), HV_ROM_PTR(&hv_builtin_compile_obj)},
    {HV_ROM_QSTR(HV_QSTR_chr), HV_ROM_PTR(&builtin_chr_obj)},
    {HV_ROM_QSTR(HV_QSTR_delattr), HV_ROM_PTR(&builtin_delattr_obj)},
    {HV_ROM_QSTR(HV_QSTR_dir), HV_ROM_PTR(&hv_builtin_dir_obj)},
    {HV_ROM_QSTR(HV_QSTR_divmod), HV_ROM_PTR(&builtin_divmod_obj)},
    {HV_ROM_QSTR(HV_QSTR_eval), HV_ROM_PTR(&hv_builtin_eval_obj)},
    {HV_ROM_QSTR(HV_QSTR_exec), HV_ROM_PTR(&hv_builtin_exec_obj)},
    {HV_ROM_QSTR(HV_QSTR_getattr), HV_ROM_PTR(&builtin_getattr_obj)},
    {HV_ROM_QSTR(HV_QSTR_setattr), HV_ROM_PTR(&builtin_setattr_obj)},
    {HV_ROM_QSTR(HV_QSTR_globals), HV_ROM_PTR(&builtin_globals_obj)},
    {HV_ROM_QSTR(HV_QSTR_hasattr), HV_ROM_PTR(&builtin_hasattr_obj)},
    {HV_ROM_QSTR(HV_QSTR_hash), HV_ROM_PTR(&builtin_hash_obj)},
    {HV_ROM_QSTR(HV_QSTR_help), HV_ROM_PTR(&hv_builtin_help_obj)},
    {HV_ROM_QSTR(HV_QSTR_hex), HV_ROM_PTR(&hv_builtin_hex_obj)},
    {HV_ROM_QSTR(HV_QSTR_id), HV_ROM_PTR(&builtin_id_obj)},
    {HV_ROM_QSTR(HV_QSTR_input), HV_ROM_PTR(&hv_builtin_input_obj)},
    {HV_ROM_QSTR(HV_QSTR_isinstance), HV_ROM_PTR(&hv_builtin_isinstance_obj)},
    {HV_ROM_QSTR(HV_QSTR_issubclass), HV_ROM_PTR(&hv_builtin_issubclass_obj)},
    {HV_ROM_QSTR(HV_QSTR_iter), HV_ROM_PTR(&hv_builtin_iter_obj)},
    {HV_ROM_QSTR(HV_QSTR_len), HV_ROM_PTR(&hv_builtin_len_obj)},
    {HV_ROM_QSTR(HV_QSTR_locals), HV_ROM_PTR(&builtin_locals_obj)},
    {HV_ROM_QSTR(HV_QSTR_max), HV_ROM_PTR(&builtin_max_obj)},
    {HV_ROM_QSTR(HV_QSTR_min), HV_ROM_PTR(&builtin_min_obj)},
    {HV_ROM_QSTR(HV_QSTR_next), HV_ROM_PTR(&hv_builtin_next_obj)},
    {HV_ROM_QSTR(HV_QSTR_oct), HV_ROM_PTR(&hv_builtin_oct_obj)},
    {HV_ROM_QSTR(HV_QSTR_open), HV_ROM_PTR(&hv_builtin_open_obj)},
    {HV_ROM_QSTR(HV_QSTR_ord), HV_ROM_PTR(&builtin_ord_obj)},
    {HV_ROM_QSTR(HV_QSTR_pow), HV_ROM_PTR(&builtin_pow_obj)},
    {HV_ROM_QSTR(HV_QSTR_print), HV_ROM_PTR(&hv_builtin_print_obj)},
    {HV_ROM_QSTR(HV_QSTR_repr), HV_ROM_PTR(&hv_builtin_repr_obj)},
    {HV_ROM_QSTR(HV_QSTR_round), HV_ROM_PTR(&hv_builtin_round_obj)},
    {HV_ROM_QSTR(HV_QSTR_sorted), HV_ROM_PTR(&hv_builtin_sorted_obj)},
    {HV_ROM_QSTR(HV_QSTR_sum), HV_ROM_PTR(&builtin_sum_obj)},
    {HV_ROM_QSTR(HV_QSTR_BaseException), HV_ROM_PTR(&hv_type_BaseException)},
    {HV_ROM_QSTR(HV_QSTR_ArithmeticError), HV_ROM_PTR(&hv_type_ArithmeticError)},
    {HV_ROM_QSTR(HV_QSTR_AssertionError), HV_ROM_PTR(&hv_type_AssertionError)},
    {HV_ROM_QSTR(HV_QSTR_AttributeError), HV_ROM_PTR(&hv_type_AttributeError)},
    {HV_ROM_QSTR(HV_QSTR_EOFError), HV_ROM_PTR(&hv_type_EOFError)},
    {HV_ROM_QSTR(HV_QSTR_Exception), HV_ROM_PTR(&hv_type_Exception)},
    {HV_ROM_QSTR(HV_QSTR_GeneratorExit), HV_ROM_PTR(&hv_type_GeneratorExit)},
    {HV_ROM_QSTR(HV_QSTR_ImportError), HV_ROM_PTR(&hv_type_ImportError)},
    {HV_ROM_QSTR(HV_QSTR_IndentationError), HV_ROM_PTR(&hv_type_IndentationError)},
    {HV_ROM_QSTR(HV_QSTR_IndexError), HV_ROM_PTR(&hv_type_IndexError)},
    {HV_ROM_QSTR(HV_QSTR_KeyboardInterrupt), HV_ROM_PTR(&hv_type_KeyboardInterrupt)},
    {HV_ROM_QSTR(HV_QSTR_ReloadException), HV_ROM_PTR(&hv_type_ReloadException)},
    {HV_ROM_QSTR(HV_QSTR_KeyError), HV_ROM_PTR(&hv_type_KeyError)},
    {HV_ROM_QSTR(HV_QSTR_LookupError), HV_ROM_PTR(&hv_type_LookupError)},
    {HV_ROM_QSTR(HV_QSTR_MemoryError), HV_ROM_PTR(&hv_type_MemoryError)},
    {HV_ROM_QSTR(HV_QSTR_NameError), HV_ROM_PTR(&hv_type_NameError)},
    {HV_ROM_QSTR(HV_QSTR_NotImplementedError), HV_ROM_PTR(&hv_type_NotImplementedError)},
    {HV_ROM_QSTR(HV_QSTR_OSError), HV_ROM_PTR(&hv_type_OSError)},
    {HV_ROM_QSTR(HV_QSTR_TimeoutError), HV_ROM_PTR(&hv_type_TimeoutError)},
    {HV_ROM_QSTR(HV_QSTR_ConnectionError), HV_ROM_PTR(&hv_type_ConnectionError)},
    {HV_ROM_QSTR(HV_QSTR_BrokenPipeError), HV_ROM_PTR(&hv_type_BrokenPipeError)},
    {HV_ROM_QSTR(HV_QSTR_OverflowError), HV_ROM_PTR(&hv_type_OverflowError)},
    {HV_ROM_QSTR(HV_QSTR_RuntimeError), HV_ROM_PTR(&hv_type_RuntimeError)},
    {HV_ROM_QSTR(HV_QSTR_StopAsyncIteration), HV_ROM_PTR(&hv_type_StopAsyncIteration)},
    {HV_ROM_QSTR(HV_QSTR_StopIteration), HV_ROM_PTR(&hv_type_StopIteration)},
    {HV_ROM_QSTR(HV_QSTR_SyntaxError), HV_ROM_PTR(&hv_type_SyntaxError)},
    {HV_ROM_QSTR(HV_QSTR_SystemExit), HV_ROM_PTR(&hv_type_SystemExit)},
    {HV_ROM_QSTR(HV_QSTR_TypeError), HV_ROM_PTR(&hv_type_TypeError)},
    {HV_ROM_QSTR(HV_QSTR_UnicodeError), HV_ROM_PTR(&hv_type_UnicodeError)},
    {HV_ROM_QSTR(HV_QSTR_ValueError), HV_ROM_PTR(&hv_type_ValueError)},
    {HV_ROM_QSTR(HV_QSTR_ZeroDivisionError), HV_ROM_PTR(&hv_type_ZeroDivisionError)},
    {HV_ROM_QSTR(HV_QSTR_Warning), HV_ROM_PTR(&hv_type_Warning)},
    {HV_ROM_QSTR(HV_QSTR_FutureWarning), HV_ROM_PTR(&hv_type_FutureWarning)},
    {HV_ROM_QSTR(HV_QSTR_help), HV_ROM_PTR(&hv_builtin_help_obj)},
    {HV_ROM_QSTR(HV_QSTR_input), HV_ROM_PTR(&hv_builtin_input_obj)},
    {HV_ROM_QSTR(HV_QSTR_open), HV_ROM_PTR(&hv_builtin_open_obj)},
};
// Counts rows, so adding or removing one stops the build until the number is brought into line.
static_assert(HV_ARRAY_SIZE(builtins_table) == 106, "the builtins module has 106 entries");

}  // namespace

// These objects stand outside the unnamed namespace so that other sources can link to them, while
// the functions they wrap stay private.
HV_DEFINE_CONST_FUN_OBJ_KW(hv_builtin_print_obj, 0, builtin_print);
HV_DEFINE_CONST_FUN_OBJ_1(hv_builtin_repr_obj, builtin_repr);
HV_DEFINE_CONST_FUN_OBJ_1(hv_builtin_len_obj, builtin_len);
HV_DEFINE_CONST_FUN_OBJ_1(hv_builtin_iter_obj, builtin_iter);
HV_DEFINE_CONST_FUN_OBJ_1(hv_builtin_next_obj, builtin_next);
HV_DEFINE_CONST_FUN_OBJ_1(hv_builtin___repl_print___obj, builtin_repl_print);

// The order matters: the dictionary wraps the table, the module takes that dictionary as its
// globals, and the registration refers to the module.
HV_DEFINE_CONST_DICT(hv_module_builtins_globals, builtins_table);
HV_DEFINE_BUILTIN_MODULE(hv_module_builtins, hv_module_builtins_globals);
HV_REGISTER_MODULE(builtins, hv_module_builtins);
