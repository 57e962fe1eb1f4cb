// array.array, bytearray and memoryview (see objarray.h), and the array module.
#include "py/objarray.h"

#include <string.h>

#include "py/gc.h"
#include "py/hvprint.h"
#include "py/objint.h"
#include "py/objmodule.h"
#include "py/objslice.h"
#include "py/objstr.h"
#include "py/runtime.h"
#include "py/sequence.h"


namespace {

inline hv_obj_array_t *as_array(hv_obj_t o) { return (hv_obj_array_t *)HV_OBJ_TO_PTR(o); }

inline bool is_memoryview(const hv_obj_array_t *o) { return o->base.type == &hv_type_memoryview; }

inline char code_of(const hv_obj_array_t *o) { return (char)(o->typecode & 0x7F); }

inline size_t item_size(const hv_obj_array_t *o) { return hv_binary_get_size('@', code_of(o), nullptr); }

// Offset of the first element: the view offset of a memoryview, 0 otherwise.
inline size_t view_offset(const hv_obj_array_t *o) { return is_memoryview(o) ? o->free : 0; }

// The storage of every empty array made here: never written (any growth first moves the elements into a
// heap block, see array_resize), and never null, so copies of zero bytes always get valid pointers.
alignas(8) uint8_t empty_items[8];

hv_obj_array_t *array_new(char typecode, size_t n) {
    size_t sz = hv_binary_get_size('@', typecode, nullptr);
    hv_obj_array_t *o =
        hv_obj_malloc(hv_obj_array_t, typecode == BYTEARRAY_TYPECODE ? &hv_type_bytearray : &hv_type_array);
    o->typecode = (uint8_t)typecode;
    o->free = 0;
    o->len = n;
    o->items = n > 0 ? m_malloc_without_collect(m_array_size(sz, n)) : (void *)empty_items;
    return o;
}

// Grows the storage to exactly `n_elems` elements (MemoryError leaves it as it was).
// Storage that is not a heap block (a bytearray by reference to memory its maker owns) is copied into a new
// block instead: the object then owns its elements and the maker's memory is left alone.
void array_resize(hv_obj_array_t *o, size_t n_elems) {
    // The size is worked out before anything is changed, and items is replaced only after the
    // allocation returns, which keeps the object intact if it raises. Neither len nor free is
    // touched here: the caller must set them to match the new capacity.
    size_t bytes = m_array_size(item_size(o), n_elems);
    if (!gc_ptr_on_heap(o->items)) {
        void *fresh = m_malloc_without_collect(bytes);
        size_t used = o->len * item_size(o);
        // Copies the smaller of the old contents and the new block. For an empty array used is 0,
        // so the shared placeholder is simply swapped for the fresh block.
        if (used > 0 && bytes > 0) {
            memcpy(fresh, o->items, used < bytes ? used : bytes);
        }
        o->items = fresh;
        return;
    }
    o->items = m_realloc(o->items, bytes);
}

// Appends through iteration, for initializers and extend without a buffer.
void array_append_all(hv_obj_array_t *o, hv_obj_t iterable) {
    // The iterator state can live in this stack buffer, so it must stay in scope until the loop
    // ends.
    hv_obj_iter_buf_t iter_buf;
    hv_obj_t iter = hv_getiter(iterable, &iter_buf);
    hv_obj_t item;
    while ((item = hv_iternext(iter)) != HV_OBJ_STOP_ITERATION) {
        hv_obj_array_append(HV_OBJ_FROM_PTR(o), item);
    }
}

// Builds the elements in one of three ways: a raw byte copy, appends when the initializer has no
// known length, or a fill of preallocated storage when it has one.
hv_obj_t array_construct(char typecode, hv_obj_t initializer) {
    hv_buffer_info_t bufinfo;
    // A bytearray takes the raw bytes of any buffer, while an array does so just for bytes and
    // bytearray. An array built from another array goes through iteration instead, so its values
    // are converted one by one rather than reinterpreted.
    if ((typecode == BYTEARRAY_TYPECODE || hv_obj_is_type(initializer, &hv_type_bytes)
            || hv_obj_is_type(initializer, &hv_type_bytearray))
        && hv_get_buffer(initializer, &bufinfo, HV_BUFFER_READ)) {
        size_t sz = hv_binary_get_size('@', typecode, nullptr);
        // The bytes must fill whole elements: 6 bytes with 2-byte items give 3 elements, and 5
        // bytes raise.
        if (bufinfo.len % sz != 0) {
            hv_raise_ValueError(HV_ERROR_TEXT("bytes length not a multiple of item size"));
        }
        size_t n = bufinfo.len / sz;
        hv_obj_array_t *o = array_new(typecode, n);
        memcpy(o->items, bufinfo.buf, bufinfo.len);
        return HV_OBJ_FROM_PTR(o);
    }
    hv_obj_t len_in = hv_obj_len_maybe(initializer);
    if (len_in == HV_OBJ_NULL) {
        hv_obj_array_t *o = array_new(typecode, 0);
        array_append_all(o, initializer);
        return HV_OBJ_FROM_PTR(o);
    }
    // The reported length is only a hint for the allocation. The loop below accepts an iterator
    // that yields more or fewer items than that.
    size_t n = (size_t)hv_obj_small_int_value(len_in);
    hv_obj_array_t *o = array_new(typecode, n);
    hv_obj_iter_buf_t iter_buf;
    hv_obj_t iter = hv_getiter(initializer, &iter_buf);
    hv_obj_t item;
    size_t i = 0;
    while ((item = hv_iternext(iter)) != HV_OBJ_STOP_ITERATION) {
        if (i < n) {
            hv_binary_set_val_array(typecode, o->items, i++, item);
        } else {
            // More items than the reported length: keep them as appended elements.
            hv_obj_array_append(HV_OBJ_FROM_PTR(o), item);
        }
    }
    // With 4 reported and 3 yielded, len becomes 3 and free 1, so a later append uses the slot
    // that is left. If there were extra items, i stopped at n and the append calls have already
    // kept len and free right.
    if (i < n) {
        // Fewer items than reported: the rest of the storage is unused.
        o->free = n - i;
        o->len = i;
    }
    return HV_OBJ_FROM_PTR(o);
}

// ---- Constructors ----

hv_obj_t array_make_new(const hv_obj_type_t *type, size_t n_args, size_t n_kw, const hv_obj_t *args) {
    (void)type;
    hv_arg_check_num(n_args, n_kw, 1, 2, false);
    const char *code = hv_obj_str_get_str(args[0]);
    char c = code[0];
    // These codes are refused here even where the packing helpers know them; the bytearray code in
    // particular would make array_new return a bytearray from the array constructor.
    if (c == 'x' || c == 'e' || c == BYTEARRAY_TYPECODE) {
        hv_raise_ValueError(HV_ERROR_TEXT("bad typecode"));
    }
    // The size is dropped, so the call matters just for its own check of the code, made before any
    // storage is allocated.
    hv_binary_get_size('@', c, nullptr);
    if (n_args == 1) {
        return HV_OBJ_FROM_PTR(array_new(c, 0));
    }
    return array_construct(c, args[1]);
}

// Picks the meaning from the first argument: an integer is a count of zero bytes, a string needs a
// second argument, and anything else is handed to array_construct as a buffer or iterable.
hv_obj_t bytearray_make_new(const hv_obj_type_t *type, size_t n_args, size_t n_kw, const hv_obj_t *args) {
    (void)type;
    hv_arg_check_num(n_args, n_kw, 0, 3, false);
    if (n_args == 0) {
        return HV_OBJ_FROM_PTR(array_new(BYTEARRAY_TYPECODE, 0));
    }
    if (hv_obj_is_small_int(args[0]) || hv_obj_is_type(args[0], &hv_type_int)) {
        if (n_args > 1) {
            hv_raise_TypeError(HV_ERROR_TEXT("wrong number of arguments"));
        }
        hv_int_t n = hv_obj_get_int(args[0]);
        if (n < 0) {
            hv_raise_ValueError(HV_ERROR_TEXT("negative count"));
        }
        return hv_obj_new_bytearray_of_zeros((size_t)n);
    }
    if (hv_obj_is_str(args[0])) {
        // A second argument must be present, but its value is not read: the string's stored bytes
        // are copied as they are.
        if (n_args == 1) {
            hv_raise_TypeError(HV_ERROR_TEXT("string argument without an encoding"));
        }
        size_t len;
        const char *data = hv_obj_str_get_data(args[0], &len);
        return hv_obj_new_bytearray(len, data);
    }
    return array_construct(BYTEARRAY_TYPECODE, args[0]);
}

// Makes a view over the argument's buffer, taking its element code and dividing its byte length by
// the item size. No elements are copied.
hv_obj_t memoryview_make_new(const hv_obj_type_t *type, size_t n_args, size_t n_kw, const hv_obj_t *args) {
    (void)type;
    hv_arg_check_num(n_args, n_kw, 1, 1, false);
    hv_buffer_info_t bufinfo;
    hv_get_buffer_raise(args[0], &bufinfo, HV_BUFFER_READ);
    char code = (char)bufinfo.typecode;
    size_t sz = hv_binary_get_size('@', code, nullptr);
    hv_obj_array_t *self = as_array(hv_obj_new_memoryview((uint8_t)code, bufinfo.len / sz, bufinfo.buf));
    // The buffer of a view starts at its first element, not at the start of the storage. Taking
    // over items and free keeps the base pointer that holds the owner alive, with the offset apart
    // from it. The offset carries over unchanged because both views have the same code.
    if (hv_obj_is_type(args[0], &hv_type_memoryview)) {
        hv_obj_array_t *other = as_array(args[0]);
        self->items = other->items;
        self->free = other->free;
    }
    hv_buffer_info_t wbuf;
    // Writability is found by asking for a write buffer, so a view of a read-only view stays
    // read-only.
    if (hv_get_buffer(args[0], &wbuf, HV_BUFFER_WRITE)) {
        self->typecode |= HV_OBJ_ARRAY_TYPECODE_FLAG_RW;
    }
    return HV_OBJ_FROM_PTR(self);
}

// ---- Printing ----

void array_print(const hv_print_t *print, hv_obj_t self_in, hv_print_kind_t kind) {
    (void)kind;
    hv_obj_array_t *o = as_array(self_in);
    // The code, not the type, selects the form: a bytearray prints as a quoted byte string, an
    // array as its code and a list that is left out when empty.
    if (code_of(o) == BYTEARRAY_TYPECODE) {
        hv_print_str(print, "bytearray(b");
        hv_str_print_quoted(print, (const uint8_t *)o->items, o->len, true);
        hv_print_str(print, ")");
        return;
    }
    hv_printf(print, "array('%c'", code_of(o));
    if (o->len > 0) {
        hv_print_str(print, ", [");
        for (size_t i = 0; i < o->len; i++) {
            if (i > 0) {
                hv_print_str(print, ", ");
            }
            hv_obj_print_helper(print, hv_binary_get_val_array(code_of(o), o->items, i), PRINT_REPR);
        }
        hv_print_str(print, "]");
    }
    hv_print_str(print, ")");
}

// ---- Operators ----

hv_obj_t array_unary_op(hv_unary_op_t op, hv_obj_t self_in) {
    hv_obj_array_t *o = as_array(self_in);
    switch (op) {
        case HV_UNARY_OP_BOOL:
            return hv_obj_new_bool(o->len != 0);
        case HV_UNARY_OP_LEN:
            // The length is in elements, not bytes, and for a view covers just the viewed part.
            return hv_obj_new_small_int((hv_int_t)o->len);
        default:
            // HV_OBJ_NULL tells the caller that the operator is not supported here.
            return HV_OBJ_NULL;
    }
}

// Code for comparisons: the bytearray code counts as "B", letters folded to lower case.
char fold_code(char c, bool *is_unsigned) {
    if (c == BYTEARRAY_TYPECODE) {
        c = 'B';
    }
    *is_unsigned = c >= 'A' && c <= 'Z';
    return *is_unsigned ? (char)(c - 'A' + 'a') : c;
}

// Plain substring search over bytes. The empty needle is answered first, which also keeps
// needle[0] from being read when there is none.
bool bytes_contain(const uint8_t *hay, size_t hay_len, const uint8_t *needle, size_t needle_len) {
    if (needle_len == 0) {
        return true;
    }
    // Adding on the left instead of subtracting on the right avoids an unsigned wrap: a needle
    // longer than hay gives no passes at all.
    for (size_t i = 0; i + needle_len <= hay_len; i++) {
        if (hay[i] == needle[0] && memcmp(hay + i, needle, needle_len) == 0) {
            return true;
        }
    }
    return false;
}

// A new array or bytearray (by the code) of `n` elements.
hv_obj_array_t *array_new_like(char code, size_t n) { return array_new(code, n); }

hv_obj_t array_binary_op(hv_binary_op_t op, hv_obj_t lhs_in, hv_obj_t rhs_in) {
    hv_obj_array_t *lhs = as_array(lhs_in);
    char lcode = code_of(lhs);
    size_t lsz = item_size(lhs);
    uint8_t *ldata = (uint8_t *)lhs->items + view_offset(lhs) * lsz;
    switch (op) {
        case HV_BINARY_OP_ADD: {
            hv_buffer_info_t rinfo;
            if (is_memoryview(lhs) || !hv_get_buffer(rhs_in, &rinfo, HV_BUFFER_READ)) {
                return HV_OBJ_NULL;
            }
            size_t rn = rinfo.len / lsz;
            hv_obj_array_t *res = array_new_like(lcode, lhs->len + rn);
            memcpy(res->items, ldata, lhs->len * lsz);
            memcpy((uint8_t *)res->items + lhs->len * lsz, rinfo.buf, rn * lsz);
            return HV_OBJ_FROM_PTR(res);
        }
        case HV_BINARY_OP_INPLACE_ADD:
            if (is_memoryview(lhs)) {
                return HV_OBJ_NULL;
            }
            hv_obj_array_extend(lhs_in, rhs_in);
            return lhs_in;
        case HV_BINARY_OP_MULTIPLY:
        case HV_BINARY_OP_INPLACE_MULTIPLY: {
            hv_int_t n;
            if (!hv_obj_get_int_maybe(rhs_in, &n)) {
                return HV_OBJ_NULL;
            }
            if (n < 0) {
                n = 0;  // a negative count repeats nothing, as for the other sequences
            }
            size_t total_bytes = hv_seq_multiply_len(lhs->len * lsz, (size_t)n);
            if (op == HV_BINARY_OP_MULTIPLY) {
                hv_obj_array_t *res = array_new_like(lcode, total_bytes / lsz);
                hv_seq_multiply(ldata, lsz, lhs->len, (size_t)n, res->items);
                return HV_OBJ_FROM_PTR(res);
            }
            if (is_memoryview(lhs)) {
                return HV_OBJ_NULL;
            }
            size_t old_len = lhs->len;
            if (n == 0 || old_len == 0) {
                lhs->free += lhs->len;
                lhs->len = 0;
                return lhs_in;
            }
            array_resize(lhs, old_len * (size_t)n);
            uint8_t *items = (uint8_t *)lhs->items;
            for (hv_int_t i = 1; i < n; i++) {
                memcpy(items + (size_t)i * old_len * lsz, items, old_len * lsz);
            }
            lhs->len = old_len * (size_t)n;
            lhs->free = 0;
            return lhs_in;
        }
        case HV_BINARY_OP_CONTAINS: {
            hv_buffer_info_t rinfo;
            if (hv_get_buffer(rhs_in, &rinfo, HV_BUFFER_READ)) {
                if (lhs->base.type == &hv_type_bytearray) {
                    return hv_obj_new_bool(bytes_contain(ldata, lhs->len * lsz, (const uint8_t *)rinfo.buf, rinfo.len));
                }
                return hv_const_false;
            }
            if (hv_obj_is_small_int(rhs_in) || hv_obj_is_type(rhs_in, &hv_type_int) || hv_obj_is_float(rhs_in)) {
                hv_raise_NotImplementedError(nullptr);
            }
            return hv_const_false;
        }
        case HV_BINARY_OP_EQUAL:
        case HV_BINARY_OP_LESS:
        case HV_BINARY_OP_LESS_EQUAL:
        case HV_BINARY_OP_MORE:
        case HV_BINARY_OP_MORE_EQUAL: {
            hv_buffer_info_t rinfo;
            if (!hv_get_buffer(rhs_in, &rinfo, HV_BUFFER_READ)) {
                return hv_const_false;
            }
            bool lu, ru;
            char lf = fold_code(lcode, &lu);
            char rf = fold_code((char)rinfo.typecode, &ru);
            if (lf == rf && lf != 'f' && lf != 'd' && (op == HV_BINARY_OP_EQUAL || lu || ru)) {
                return hv_obj_new_bool(
                    hv_seq_cmp_bytes(op, ldata, lhs->len * lsz, (const uint8_t *)rinfo.buf, rinfo.len));
            }
            hv_raise_NotImplementedError(nullptr);
        }
        default:
            return HV_OBJ_NULL;
    }
}

// ---- Subscription ----

// Stores `value` into the slice [start, stop) of `o`.
hv_obj_t array_store_slice(hv_obj_array_t *o, size_t start, size_t stop, hv_obj_t value) {
    size_t sz = item_size(o);
    hv_buffer_info_t src;
    if (hv_obj_is_type(value, &hv_type_array) || hv_obj_is_type(value, &hv_type_bytearray)
        || hv_obj_is_type(value, &hv_type_memoryview)) {
        hv_get_buffer_raise(value, &src, HV_BUFFER_READ);
        // Item sizes must match but codes need not, so signed bytes can be stored into an unsigned
        // array with their bits unchanged.
        if (item_size(as_array(value)) != sz) {
            hv_raise_ValueError(HV_ERROR_TEXT("lhs and rhs should be compatible"));
        }
    } else if (hv_obj_is_type(value, &hv_type_bytes)) {
        hv_get_buffer_raise(value, &src, HV_BUFFER_READ);
        if (sz != 1) {
            hv_raise_ValueError(HV_ERROR_TEXT("lhs and rhs should be compatible"));
        }
    } else {
        hv_raise_NotImplementedError(HV_ERROR_TEXT("array/bytes required on right side"));
    }
    size_t src_len = src.len / sz;
    size_t slice_len = stop - start;
    // A view cannot change the size of its owner, so the lengths must agree exactly. memmove is
    // needed because the source may overlap the same storage.
    if (is_memoryview(o)) {
        if (!(o->typecode & HV_OBJ_ARRAY_TYPECODE_FLAG_RW)) {
            return HV_OBJ_NULL;
        }
        if (src_len != slice_len) {
            hv_raise_ValueError(HV_ERROR_TEXT("lhs and rhs should be compatible"));
        }
        memmove((uint8_t *)o->items + (o->free + start) * sz, src.buf, slice_len * sz);
        return hv_const_none;
    }
    // Growing example: with 5 elements, storing 3 into [1:2] gives a growth of 2. The tail of 3
    // elements moves from index 2 to 4, the source fills 1 to 3, and len becomes 7.
    if (src_len > slice_len) {
        size_t growth = src_len - slice_len;
        // Resizing gives exactly len + growth elements, so free is set to growth here and falls to
        // 0 below. When the array is assigned into itself, the check must come before the resize,
        // while both pointers still refer to the old block.
        if (growth > o->free) {
            bool from_self = src.buf == o->items;
            array_resize(o, o->len + growth);
            o->free = growth;
            if (from_self) {
                src.buf = o->items;
            }
        }
        uint8_t *items = (uint8_t *)o->items;
        // Move the tail first: the source (possibly this array) lies before the tail's new place.
        memmove(items + (stop + growth) * sz, items + stop * sz, (o->len - stop) * sz);
        memmove(items + start * sz, src.buf, src_len * sz);
        o->len += growth;
        o->free -= growth;
    } else {
        // Also handles equal lengths, with shrink 0. With 6 elements, storing 1 into [1:4] gives a
        // shrink of 2: the tail moves from index 4 to 2, len becomes 4 and the two vacated slots
        // are zeroed.
        size_t shrink = slice_len - src_len;
        uint8_t *items = (uint8_t *)o->items;
        // The source is copied before the tail moves, since it may lie in this same storage. The
        // copy ends at or before stop, so it cannot overwrite the tail.
        memmove(items + start * sz, src.buf, src_len * sz);
        memmove(items + (start + src_len) * sz, items + stop * sz, (o->len - stop) * sz);
        memset(items + (o->len - shrink) * sz, 0, shrink * sz);
        o->len -= shrink;
        o->free += shrink;
    }
    return hv_const_none;
}

// One entry point for three operations, told apart by value: HV_OBJ_NULL deletes, HV_OBJ_SENTINEL
// loads, and anything else is stored.
hv_obj_t array_subscr(hv_obj_t self_in, hv_obj_t index, hv_obj_t value) {
    if (value == HV_OBJ_NULL) {
        return HV_OBJ_NULL;  // deletion is unsupported
    }
    hv_obj_array_t *o = as_array(self_in);
    char code = code_of(o);
    if (hv_obj_is_type(index, &hv_type_slice)) {
        hv_bound_slice_t s;
        if (!hv_seq_get_fast_slice_indexes(o->len, index, &s)) {
            hv_raise_NotImplementedError(HV_ERROR_TEXT("only slices with step=1 (aka None) are supported"));
        }
        size_t start = (size_t)s.start;
        // A stop before start is treated as an empty slice at start, which keeps the unsigned stop
        // - start from wrapping.
        size_t stop = s.stop > s.start ? (size_t)s.stop : start;
        if (value != HV_OBJ_SENTINEL) {
            return array_store_slice(o, start, stop, value);
        }
        if (is_memoryview(o)) {
            size_t off = o->free + start;
            // The offset has to fit the 24-bit free field; a larger one would be cut off and the
            // view would point elsewhere.
            if (off > 0xFFFFFF) {
                hv_raise_msg(&hv_type_OverflowError, HV_ERROR_TEXT("memoryview offset too large"));
            }
            // Passing the whole typecode keeps the writable flag. Slicing [3:7] of a view at
            // offset 2 gives offset 5 and length 4 on the same items pointer, so views of views do
            // not chain.
            hv_obj_array_t *res = as_array(hv_obj_new_memoryview((uint8_t)o->typecode, stop - start, o->items));
            res->free = off;
            return HV_OBJ_FROM_PTR(res);
        }
        size_t sz = item_size(o);
        hv_obj_array_t *res = array_new(code, stop - start);
        // Arrays and bytearrays copy their slice, so later changes to either side do not show in
        // the other.
        memcpy(res->items, (uint8_t *)o->items + start * sz, (stop - start) * sz);
        return HV_OBJ_FROM_PTR(res);
    }
    // The index is checked against the visible length before the offset is added: index 2 in a
    // view at offset 4 reads element 6 of the storage.
    size_t i = hv_get_index(o->base.type, o->len, index, false) + view_offset(o);
    if (value == HV_OBJ_SENTINEL) {
        return hv_binary_get_val_array(code, o->items, i);
    }
    if (is_memoryview(o) && !(o->typecode & HV_OBJ_ARRAY_TYPECODE_FLAG_RW)) {
        return HV_OBJ_NULL;
    }
    hv_binary_set_val_array(code, o->items, i, value);
    return hv_const_none;
}

// ---- Iteration ----

// `cur` counts from the start of the view; a memoryview's offset never changes, so it is read from the view.
typedef struct array_it_t {
    hv_obj_base_t base;
    // The iterator type is a shared one, so the function that advances it is kept in the object
    // itself.
    hv_iternext_fun_t iternext;
    hv_obj_array_t *array;
    size_t cur;
} array_it_t;
// The iterator is built inside the caller's buffer rather than allocated, so it must not outgrow
// it.
static_assert(sizeof(array_it_t) <= sizeof(hv_obj_iter_buf_t), "fits the iterator buffer");

hv_obj_t array_it_iternext(hv_obj_t self_in) {
    array_it_t *it = (array_it_t *)self_in;
    hv_obj_array_t *o = it->array;
    // The length, storage and offset are read anew at each step, so elements appended during a
    // loop are visited and a moved block does no harm.
    if (it->cur < o->len) {
        return hv_binary_get_val_array(code_of(o), o->items, view_offset(o) + it->cur++);
    }
    return HV_OBJ_STOP_ITERATION;
}

hv_obj_t array_getiter(hv_obj_t self_in, hv_obj_iter_buf_t *iter_buf) {
    array_it_t *it = (array_it_t *)iter_buf;
    it->base.type = &hv_type_polymorph_iter;
    it->iternext = array_it_iternext;
    it->array = as_array(self_in);
    it->cur = 0;
    return HV_OBJ_FROM_PTR(it);
}

// ---- Buffer ----

hv_int_t array_get_buffer(hv_obj_t self_in, hv_buffer_info_t *bufinfo, hv_uint_t flags) {
    hv_obj_array_t *o = as_array(self_in);
    size_t sz = item_size(o);
    // A nonzero return refuses the request. Just views can be read-only, and they still grant a
    // read.
    if (is_memoryview(o) && (flags & HV_BUFFER_WRITE) && !(o->typecode & HV_OBJ_ARRAY_TYPECODE_FLAG_RW)) {
        return 1;
    }
    // Consumers get the address of the first visible element, a length in bytes and the code
    // without the writable flag.
    bufinfo->buf = (uint8_t *)o->items + view_offset(o) * sz;
    bufinfo->len = o->len * sz;
    bufinfo->typecode = code_of(o);
    return 0;
}

// ---- Methods ----

hv_obj_t memoryview_cast(hv_obj_t self_in, hv_obj_t typecode_in) {
    hv_obj_array_t *self = as_array(self_in);
    char code = hv_obj_str_get_str(typecode_in)[0];
    size_t old_sz = item_size(self);
    size_t new_sz = hv_binary_get_size('@', code, nullptr);
    size_t bytes = self->len * old_sz;
    size_t offset_bytes = self->free * old_sz;
    // A view whose start does not fall on an element of the new size cannot be expressed as an offset.
    if (bytes % new_sz != 0 || offset_bytes % new_sz != 0) {
        hv_raise_TypeError(HV_ERROR_TEXT("memoryview: length is not a multiple of itemsize"));
    }
    hv_obj_array_t *res = as_array(hv_obj_new_memoryview((uint8_t)code, bytes / new_sz, self->items));
    res->free = offset_bytes / new_sz;
    res->typecode |= self->typecode & HV_OBJ_ARRAY_TYPECODE_FLAG_RW;
    return HV_OBJ_FROM_PTR(res);
}
HV_DEFINE_CONST_FUN_OBJ_2(memoryview_cast_obj, memoryview_cast);

hv_obj_t memoryview_hex(hv_obj_t self_in) {
    hv_buffer_info_t bufinfo;
    array_get_buffer(self_in, &bufinfo, HV_BUFFER_READ);
    vstr_t vstr;
    // Two digits for each byte plus one spare position, so the loop does not need to grow the
    // string.
    vstr_init(&vstr, bufinfo.len * 2 + 1);
    static const char digits[] = "0123456789abcdef";
    const uint8_t *p = (const uint8_t *)bufinfo.buf;
    for (size_t i = 0; i < bufinfo.len; i++) {
        // The high half of the byte comes first, so 0x3F is written as 3f.
        vstr_add_byte(&vstr, (uint8_t)digits[p[i] >> 4]);
        vstr_add_byte(&vstr, (uint8_t)digits[p[i] & 15]);
    }
    return hv_obj_new_str_from_utf8_vstr(&vstr);
}
HV_DEFINE_CONST_FUN_OBJ_1(memoryview_hex_obj, memoryview_hex);

const hv_rom_map_elem_t array_locals_dict_table[] = {
    {HV_ROM_QSTR(HV_QSTR_append), HV_ROM_PTR(&hv_obj_array_append_obj)},
    {HV_ROM_QSTR(HV_QSTR_extend), HV_ROM_PTR(&hv_obj_array_extend_obj)},
};
HV_DEFINE_CONST_DICT(array_locals_dict, array_locals_dict_table);

const hv_rom_map_elem_t memoryview_locals_dict_table[] = {
    {HV_ROM_QSTR(HV_QSTR_cast), HV_ROM_PTR(&memoryview_cast_obj)},
    {HV_ROM_QSTR(HV_QSTR_hex), HV_ROM_PTR(&memoryview_hex_obj)},
};
HV_DEFINE_CONST_DICT(memoryview_locals_dict, memoryview_locals_dict_table);

}  // namespace

// Must not be called on a view, where free is an offset and not spare room.
hv_obj_t hv_obj_array_append(hv_obj_t self_in, hv_obj_t arg) {
    hv_obj_array_t *self = as_array(self_in);
    size_t sz = item_size(self);
    // Growing by 8 elements at a time spares a reallocation on each append. From len 3 with no
    // room, storage becomes 11 elements: indexes 4 to 10 are zeroed, index 3 is written by the
    // store below, and the call ends with len 4 and free 7.
    if (self->free == 0) {
        array_resize(self, self->len + 8);
        self->free = 8;
        memset((uint8_t *)self->items + (self->len + 1) * sz, 0, 7 * sz);
    }
    hv_binary_set_val_array(code_of(self), self->items, self->len, arg);
    // Counted after the store, so a value that cannot be converted raises with len unchanged.
    self->len++;
    self->free--;
    return hv_const_none;
}

hv_obj_t hv_obj_array_extend(hv_obj_t self_in, hv_obj_t arg_in) {
    hv_obj_array_t *self = as_array(self_in);
    size_t sz = item_size(self);
    hv_buffer_info_t src;
    // Without a buffer the items are appended singly, so those added before an error stay in the
    // array. With one, the raw bytes are taken without converting values between codes.
    if (!hv_get_buffer(arg_in, &src, HV_BUFFER_READ)) {
        array_append_all(self, arg_in);
        return hv_const_none;
    }
    size_t count = src.len / sz;
    // Unlike append, this leaves no slack: with len 10, free 2 and 5 new elements, the storage
    // becomes exactly 15 and free 0.
    if (self->free < count) {
        array_resize(self, self->len + count);
        self->free = 0;
        // When an array extends itself, the old source pointer may refer to the released block.
        // len has not changed yet, so the buffer still describes the old elements, and the copy
        // goes right after them without overlap.
        if (self_in == arg_in) {
            hv_get_buffer(arg_in, &src, HV_BUFFER_READ);  // the storage moved
        }
    } else {
        self->free -= count;
    }
    memcpy((uint8_t *)self->items + self->len * sz, src.buf, count * sz);
    self->len += count;
    return hv_const_none;
}

const hv_obj_fun_builtin_fixed_t hv_obj_array_append_obj = {{&hv_type_fun_builtin_2}, {._2 = hv_obj_array_append}};
const hv_obj_fun_builtin_fixed_t hv_obj_array_extend_obj = {{&hv_type_fun_builtin_2}, {._2 = hv_obj_array_extend}};

HV_DEFINE_CONST_OBJ_TYPE(hv_type_array, HV_QSTR_array, 0, make_new, array_make_new, print, array_print, iter,
    array_getiter, unary_op, array_unary_op, binary_op, array_binary_op, subscr, array_subscr, buffer, array_get_buffer,
    locals_dict, &array_locals_dict);

// The bytearray method table is the str unit's shared one: append and extend first, then the byte-string
// methods.
HV_DEFINE_CONST_OBJ_TYPE(hv_type_bytearray, HV_QSTR_bytearray, TYPEFLAG_EQ_ACROSS_TYPES | TYPEFLAG_STACK_SLICE_OK,
    make_new, bytearray_make_new, print, array_print, iter, array_getiter, unary_op, array_unary_op, binary_op,
    array_binary_op, subscr, array_subscr, buffer, array_get_buffer, locals_dict, &hv_obj_bytearray_locals_dict);

HV_DEFINE_CONST_OBJ_TYPE(hv_type_memoryview, HV_QSTR_memoryview, TYPEFLAG_EQ_ACROSS_TYPES | TYPEFLAG_STACK_SLICE_OK,
    make_new, memoryview_make_new, iter, array_getiter, unary_op, array_unary_op, binary_op, array_binary_op, subscr,
    array_subscr, buffer, array_get_buffer, locals_dict, &memoryview_locals_dict);

hv_obj_t hv_obj_new_bytearray(size_t n, const void *items) {
    hv_obj_array_t *o = array_new(BYTEARRAY_TYPECODE, n);
    // With n of 0 the items pointer is not touched, so it may be null.
    if (n > 0) {
        memcpy(o->items, items, n);
    }
    return HV_OBJ_FROM_PTR(o);
}

hv_obj_t hv_obj_new_bytearray_of_zeros(size_t n) {
    return HV_OBJ_FROM_PTR(array_new(BYTEARRAY_TYPECODE, n));  // heap blocks come back zero-filled
}

// The caller must keep the memory valid while the object uses it. Writes to existing elements go
// straight into that memory; free starts at 0, so the first append reaches array_resize, which
// moves the elements to a new block if the memory is not on the heap.
hv_obj_t hv_obj_new_bytearray_by_ref(size_t n, void *items) {
    hv_obj_array_t *o = hv_obj_malloc(hv_obj_array_t, &hv_type_bytearray);
    o->typecode = BYTEARRAY_TYPECODE;
    o->free = 0;
    o->len = n;
    o->items = items;
    return HV_OBJ_FROM_PTR(o);
}

// The typecode is stored as given, so a caller may include the writable flag. For a view that
// starts further in, pass the start of the storage as items and set free afterwards, as slicing
// and cast do.
hv_obj_t hv_obj_new_memoryview(uint8_t typecode, size_t nitems, void *items) {
    hv_obj_array_t *o = hv_obj_malloc(hv_obj_array_t, &hv_type_memoryview);
    o->typecode = typecode;
    o->free = 0;
    o->len = nitems;
    o->items = items;
    return HV_OBJ_FROM_PTR(o);
}

// ---- The array module ----

namespace {

// The module exports the array type alone; bytearray and memoryview are not reached through it.
const hv_rom_map_elem_t array_module_globals_table[] = {
    {HV_ROM_QSTR(HV_QSTR___name__), HV_ROM_QSTR(HV_QSTR_array)},
    {HV_ROM_QSTR(HV_QSTR_array), HV_ROM_PTR(&hv_type_array)},
};
HV_DEFINE_CONST_DICT(array_module_globals, array_module_globals_table);

}  // namespace

HV_DEFINE_BUILTIN_MODULE(hv_module_array, array_module_globals);
HV_REGISTER_EXTENSIBLE_MODULE(array, hv_module_array);
