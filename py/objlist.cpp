// Lists: construction, capacity management, printing, comparison, subscription with slices, iteration, the
// methods and the quicksort behind sort().
//
// Capacity: a list never has fewer than LIST_MIN_ALLOC slots; append doubles a full array, extend by a list
// grows it to exactly what is needed plus LIST_MIN_ALLOC, pop halves it once less than half is used. Slots
// from len to alloc are always zero, so the collector never sees stale pointers. Every growth allocates the
// new array before any count changes, so a MemoryError leaves the list as it was.
#include "py/objlist.h"

#include <string.h>

#include "py/argcheck.h"
#include "py/hvprint.h"
#include "py/objfun.h"
#include "py/objslice.h"
#include "py/objtuple.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "py/sequence.h"
#include "py/stackctrl.h"

namespace {

// Implements the list type in two layers that share one record of items, len and alloc. The slot
// functions and methods accept a list or an instance of a subclass and turn it into that record
// with native_list; the append, insert, pop, remove and clear functions further down cast their
// argument directly, so they must be given the record itself. A resize may move the array, so
// searches and comparisons, which can run Python code, receive the addresses of items and len
// instead of their values. Sorting detaches the array from the list for the same reason.
constexpr size_t LIST_MIN_ALLOC = 4;

// The list record of a list or of an instance of a list subclass.
inline hv_obj_list_t *native_list(hv_obj_t self_in) {
    if (hv_obj_is_type(self_in, &hv_type_list)) [[likely]] {
        return (hv_obj_list_t *)self_in;
    }
    hv_obj_t native = hv_obj_cast_to_native_base(self_in, HV_OBJ_FROM_PTR(&hv_type_list));
    hv_obj_assert_native_inited(native);
    return (hv_obj_list_t *)native;
}

// Sets up o with n items copied from `items`, or all None when it is null, in an array of `alloc` slots (at
// least n and LIST_MIN_ALLOC).
void list_fill(hv_obj_list_t *o, size_t n, size_t alloc, const hv_obj_t *items) {
    o->base.type = &hv_type_list;
    o->alloc = alloc;
    o->len = n;
    o->items = m_new(hv_obj_t, alloc);
    if (items != nullptr) {
        memcpy(o->items, items, n * sizeof(hv_obj_t));
    } else {
        for (size_t i = 0; i < n; i++) {
            o->items[i] = hv_const_none;
        }
    }
    memset(o->items + n, 0, (alloc - n) * sizeof(hv_obj_t));
}

inline size_t exact_alloc(size_t n) { return n < LIST_MIN_ALLOC ? LIST_MIN_ALLOC : n; }

hv_obj_list_t *list_new_from(size_t n, const hv_obj_t *items) {
    hv_obj_list_t *o = hv_obj_malloc(hv_obj_list_t, &hv_type_list);
    list_fill(o, n, exact_alloc(n), items);
    return o;
}

hv_obj_list_t *list_new(size_t n) { return list_new_from(n, nullptr); }

// Resizes the array to exactly new_alloc slots (at least len), zeroing any new slots.
void list_resize(hv_obj_list_t *self, size_t new_alloc) {
    // The array may move here, so a pointer taken from self->items earlier must not be used
    // afterwards.
    hv_obj_t *items = m_renew(hv_obj_t, self->items, self->alloc, new_alloc);
    if (new_alloc > self->alloc) {
        memset(items + self->alloc, 0, (new_alloc - self->alloc) * sizeof(hv_obj_t));
    }
    self->items = items;
    self->alloc = new_alloc;
}

// Items are appended as they arrive: if the iterator raises midway, those already taken stay in
// the list. The iterator may live in buf, so it must not be kept beyond this call. `list` must be
// the native record, because hv_obj_list_append casts it unchecked.
void list_extend_from_iter(hv_obj_t list, hv_obj_t iterable_in) {
    hv_obj_iter_buf_t buf;
    hv_obj_t iterable = hv_getiter(iterable_in, &buf);
    hv_obj_t item;
    while ((item = hv_iternext(iterable)) != HV_OBJ_STOP_ITERATION) {
        hv_obj_list_append(list, item);
    }
}

void list_print(const hv_print_t *print, hv_obj_t o_in, hv_print_kind_t kind) {
    hv_obj_list_t *o = native_list(o_in);
    // Items print in repr form even when the list itself is printed as str, so ['a'] keeps its
    // quotes; only JSON output keeps its own kind.
    if (kind != PRINT_JSON) {
        kind = PRINT_REPR;
    }
    const char *sep = hv_seq_item_separator(print, kind);
    hv_print_str(print, "[");
    for (size_t i = 0; i < o->len; i++) {
        if (i > 0) {
            hv_print_str(print, sep);
        }
        hv_obj_print_helper(print, o->items[i], kind);
    }
    hv_print_str(print, "]");
}

// The type argument is ignored and the result is a plain list, which builtin_sorted relies on when
// it calls this directly.
hv_obj_t list_make_new(const hv_obj_type_t *type, size_t n_args, size_t n_kw, const hv_obj_t *args) {
    (void)type;
    hv_arg_check_num(n_args, n_kw, 0, 1, false);
    hv_obj_t list = hv_obj_new_list(0, nullptr);
    if (n_args == 1) {
        list_extend_from_iter(list, args[0]);
    }
    return list;
}

hv_obj_t list_unary_op(hv_unary_op_t op, hv_obj_t self_in) {
    hv_obj_list_t *self = native_list(self_in);
    switch (op) {
        case HV_UNARY_OP_BOOL:
            return hv_obj_new_bool(self->len != 0);
        case HV_UNARY_OP_LEN:
            return hv_obj_new_small_int((hv_int_t)self->len);
        default:
            // HV_OBJ_NULL tells the caller that the operation is not supported here.
            return HV_OBJ_NULL;
    }
}

hv_obj_t list_extend(hv_obj_t self_in, hv_obj_t arg_in) {
    hv_obj_list_t *self = native_list(self_in);
    // Only an exact list takes the block copy; other arguments, subclass instances included, go
    // through the iterator.
    if (hv_obj_is_type(arg_in, &hv_type_list)) {
        hv_obj_list_t *other = (hv_obj_list_t *)arg_in;
        size_t n = other->len;  // read first: the other list may be this one
        if (self->len + n > self->alloc) {
            list_resize(self, self->len + n + LIST_MIN_ALLOC);
        }
        // other->items is read only after the resize, because extending a list by itself may just
        // have moved that array. With 3 items in 4 slots, x.extend(x) needs 6, resizes to 10 and
        // copies slots 0..2 to 3..5.
        memmove(self->items + self->len, other->items, n * sizeof(hv_obj_t));
        self->len += n;
    } else {
        list_extend_from_iter(HV_OBJ_FROM_PTR(self), arg_in);
    }
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_2(list_extend_obj, list_extend);

hv_obj_t list_binary_op(hv_binary_op_t op, hv_obj_t lhs, hv_obj_t rhs) {
    hv_obj_list_t *o = native_list(lhs);
    switch (op) {
        case HV_BINARY_OP_ADD: {
            if (!hv_obj_is_type(rhs, &hv_type_list)) {
                return HV_OBJ_NULL;
            }
            hv_obj_list_t *p = (hv_obj_list_t *)rhs;
            hv_obj_list_t *s = list_new(o->len + p->len);
            memcpy(s->items, o->items, o->len * sizeof(hv_obj_t));
            memcpy(s->items + o->len, p->items, p->len * sizeof(hv_obj_t));
            return HV_OBJ_FROM_PTR(s);
        }
        case HV_BINARY_OP_INPLACE_ADD:
            list_extend(HV_OBJ_FROM_PTR(o), rhs);
            return lhs;
        case HV_BINARY_OP_MULTIPLY:
        case HV_BINARY_OP_REVERSE_MULTIPLY:
        case HV_BINARY_OP_INPLACE_MULTIPLY: {
            hv_int_t n;
            if (!hv_obj_get_int_maybe(rhs, &n)) {
                return HV_OBJ_NULL;
            }
            if (n < 0) {
                n = 0;
            }
            hv_obj_list_t *s = list_new(hv_seq_repeat_len(o->len, sizeof(hv_obj_t), (size_t)n));
            hv_seq_multiply(o->items, sizeof(hv_obj_t), o->len, (size_t)n, s->items);
            return HV_OBJ_FROM_PTR(s);
        }
        case HV_BINARY_OP_EQUAL:
        case HV_BINARY_OP_LESS:
        case HV_BINARY_OP_LESS_EQUAL:
        case HV_BINARY_OP_MORE:
        case HV_BINARY_OP_MORE_EQUAL: {
            hv_obj_t other = hv_obj_cast_to_native_base(rhs, HV_OBJ_FROM_PTR(&hv_type_list));
            if (other == HV_OBJ_NULL) {
                return op == HV_BINARY_OP_EQUAL ? hv_const_false : HV_OBJ_NULL;
            }
            hv_obj_list_t *p = (hv_obj_list_t *)other;
            return hv_obj_new_bool(hv_seq_cmp_objs_live(op, &o->items, &o->len, &p->items, &p->len));
        }
        default:
            return HV_OBJ_NULL;
    }
}

hv_obj_t list_pop(size_t n_args, const hv_obj_t *args) {
    hv_obj_list_t *self = native_list(args[0]);
    // Checked before the index is resolved, so an empty list gets this message whatever the index.
    // Deleting a single item through list_subscr comes this way too.
    if (self->len == 0) {
        hv_raise_msg_varg(&hv_type_IndexError, HV_ERROR_TEXT("pop from empty %q"), HV_QSTR_list);
    }
    size_t index = hv_get_index(&hv_type_list, self->len, n_args == 1 ? hv_obj_new_small_int(-1) : args[1], false);
    return hv_obj_list_pop(HV_OBJ_FROM_PTR(self), index);
}
HV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(list_pop_obj, 1, 2, list_pop);

// Replaces items [start, stop) by the n_new words at new_items (which must not point into this list).
void list_replace_range(hv_obj_list_t *self, size_t start, size_t stop, size_t n_new, const hv_obj_t *new_items) {
    // Needs start <= stop <= len, as these subtractions are unsigned. For example, replacing items
    // 1..2 of a 5-item list by one item gives n_old 2 and new_len 4: the two tail items move from
    // slot 3 to slot 2, the new item goes into slot 1 and slot 4 is zeroed.
    size_t n_old = stop - start;
    size_t new_len = self->len - n_old + n_new;
    if (new_len > self->alloc) {
        list_resize(self, new_len);
    }
    // The tail has to move before the new items are written, or a longer replacement would
    // overwrite it. The ranges can overlap, hence memmove.
    memmove(self->items + start + n_new, self->items + stop, (self->len - stop) * sizeof(hv_obj_t));
    if (n_new != 0) {  // new_items may be null when there are none
        memcpy(self->items + start, new_items, n_new * sizeof(hv_obj_t));
    }
    // After shrinking, the slots behind the new end still hold old items; zeroing them keeps the
    // unused part of the array empty. The capacity stays as it is.
    if (new_len < self->len) {
        memset(self->items + new_len, 0, (self->len - new_len) * sizeof(hv_obj_t));
    }
    self->len = new_len;
}

// The items of a slice with a step other than 1, in a new list with the capacity that appending them one by
// one to an empty list would reach (doubling from LIST_MIN_ALLOC).
hv_obj_t list_extract_slice(const hv_obj_list_t *self, const hv_bound_slice_t *s) {
    size_t n = 0;
    if (s->step > 0 && s->start < s->stop) {
        n = (size_t)(s->stop - s->start - 1) / (size_t)s->step + 1;
    } else if (s->step < 0 && s->start > s->stop) {
        n = (size_t)(s->start - s->stop - 1) / (0u - (size_t)s->step) + 1;
    }
    size_t alloc = LIST_MIN_ALLOC;
    while (alloc < n) {
        alloc *= 2;
    }
    hv_obj_list_t *o = hv_obj_malloc(hv_obj_list_t, &hv_type_list);
    list_fill(o, 0, alloc, nullptr);
    const hv_obj_t *items = self->items;  // read after the allocations
    for (size_t i = 0; i < n; ++i) {
        o->items[i] = items[s->start + (hv_int_t)i * s->step];
    }
    o->len = n;
    return HV_OBJ_FROM_PTR(o);
}

hv_obj_t list_subscr(hv_obj_t self_in, hv_obj_t index, hv_obj_t value) {
    hv_obj_list_t *self = native_list(self_in);
    if (hv_obj_is_type(index, &hv_type_slice)) {
        hv_bound_slice_t s;
        if (value == HV_OBJ_SENTINEL) {
            if (hv_seq_get_fast_slice_indexes(self->len, index, &s)) {
                return hv_obj_new_list((size_t)(s.stop - s.start), self->items + s.start);
            }
            hv_obj_slice_indices(index, (hv_int_t)self->len, &s);
            return list_extract_slice(self, &s);
        }
        if (!hv_seq_get_fast_slice_indexes(self->len, index, &s)) {
            hv_raise_NotImplementedError(nullptr);
        }
        size_t n_new = 0;
        hv_obj_t *new_items = nullptr;
        if (value != HV_OBJ_NULL) {
            // A list or a tuple, also an instance of a subclass of either.
            hv_obj_t native = hv_obj_cast_to_native_base(value, HV_OBJ_FROM_PTR(&hv_type_list));
            if (native == HV_OBJ_NULL) {
                native = hv_obj_cast_to_native_base(value, HV_OBJ_FROM_PTR(&hv_type_tuple));
            }
            hv_obj_get_array(native != HV_OBJ_NULL ? native : value, &n_new, &new_items);
            if (new_items == self->items) {  // x[a:b] = x: copy first
                hv_obj_list_t *copy = list_new(n_new);
                memcpy(copy->items, new_items, n_new * sizeof(hv_obj_t));
                new_items = copy->items;
            }
        }
        list_replace_range(self, (size_t)s.start, (size_t)s.stop, n_new, new_items);
        return hv_const_none;
    }
    if (hv_obj_is_small_int(index) && value != HV_OBJ_NULL) {
        // An item read or written at an index in range; anything else takes the general way and its errors.
        hv_int_t k = hv_obj_small_int_value(index);
        size_t at = k < 0 ? (size_t)k + self->len : (size_t)k;
        if (at < self->len) {
            if (value == HV_OBJ_SENTINEL) {
                return self->items[at];
            }
            self->items[at] = value;
            return hv_const_none;
        }
    }
    if (value == HV_OBJ_NULL) {
        hv_obj_t args[2] = {HV_OBJ_FROM_PTR(self), index};
        list_pop(2, args);
        return hv_const_none;
    }
    size_t i = hv_get_index(&hv_type_list, self->len, index, false);
    if (value == HV_OBJ_SENTINEL) {
        return self->items[i];
    }
    self->items[i] = value;
    return hv_const_none;
}

// Keeps the list and a position, not a pointer to the items, so it stays valid when the list's
// array moves.
struct list_it_t {
    hv_obj_base_t base;
    hv_iternext_fun_t iternext;
    hv_obj_list_t *list;
    size_t cur;
};

hv_obj_t list_it_iternext(hv_obj_t self_in) {
    list_it_t *self = (list_it_t *)self_in;
    // The length is read at each step, so items appended during a loop are visited too. Removing
    // an earlier item shifts the rest: if 1 is removed from [1, 2, 3] after it was given, cur is 1
    // and the next item is 3.
    if (self->cur < self->list->len) {
        return self->list->items[self->cur++];
    }
    return HV_OBJ_STOP_ITERATION;
}

// Builds the iterator inside the caller's buffer without allocating, so it lives only as long as
// that buffer. hv_type_polymorph_iter steps it through the iternext field.
hv_obj_t list_getiter(hv_obj_t o_in, hv_obj_iter_buf_t *iter_buf) {
    static_assert(sizeof(list_it_t) <= sizeof(hv_obj_iter_buf_t), "fits the iterator buffer");
    list_it_t *o = (list_it_t *)iter_buf;
    o->base.type = &hv_type_polymorph_iter;
    o->iternext = list_it_iternext;
    o->list = native_list(o_in);
    o->cur = 0;
    return HV_OBJ_FROM_PTR(o);
}

hv_obj_t list_append(hv_obj_t self_in, hv_obj_t arg) {
    return hv_obj_list_append(HV_OBJ_FROM_PTR(native_list(self_in)), arg);
}
HV_DEFINE_CONST_FUN_OBJ_2(list_append_obj, list_append);

hv_obj_t list_insert(hv_obj_t self_in, hv_obj_t idx, hv_obj_t obj) {
    hv_obj_list_insert(HV_OBJ_FROM_PTR(native_list(self_in)), hv_obj_get_int(idx), obj);
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_3(list_insert_obj, list_insert);

hv_obj_t list_index(size_t n_args, const hv_obj_t *args) {
    hv_obj_list_t *self = native_list(args[0]);
    // Takes the addresses of items and len because an item's equality test may change the list
    // during the search.
    return hv_seq_index_obj_live(&self->items, &self->len, n_args, args);
}
HV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(list_index_obj, 2, 4, list_index);

hv_obj_t list_count(hv_obj_t self_in, hv_obj_t value) {
    hv_obj_list_t *self = native_list(self_in);
    return hv_seq_count_obj_live(&self->items, &self->len, value);
}
HV_DEFINE_CONST_FUN_OBJ_2(list_count_obj, list_count);

hv_obj_t list_remove(hv_obj_t self_in, hv_obj_t value) {
    hv_obj_list_remove(HV_OBJ_FROM_PTR(native_list(self_in)), value);
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_2(list_remove_obj, list_remove);

hv_obj_t list_reverse(hv_obj_t self_in) {
    hv_obj_list_t *self = native_list(self_in);
    // Swaps pairs from the outside in; with 5 items these are 0 and 4, then 1 and 3, and the
    // middle one stays.
    for (size_t i = 0; i < self->len / 2; i++) {
        hv_obj_t t = self->items[i];
        self->items[i] = self->items[self->len - 1 - i];
        self->items[self->len - 1 - i] = t;
    }
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_1(list_reverse_obj, list_reverse);

hv_obj_t list_clear(hv_obj_t self_in) {
    hv_obj_list_clear(HV_OBJ_FROM_PTR(native_list(self_in)));
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_1(list_clear_obj, list_clear);

// The copy has its own array but shares the item objects, and it is a plain list even for a
// subclass instance.
hv_obj_t list_copy(hv_obj_t self_in) {
    hv_obj_list_t *self = native_list(self_in);
    return hv_obj_new_list(self->len, self->items);
}
HV_DEFINE_CONST_FUN_OBJ_1(list_copy_obj, list_copy);

// Bound directly to the public function, which finds the list itself as its first positional
// argument.
HV_DEFINE_CONST_FUN_OBJ_KW(list_sort_obj, 1, hv_obj_list_sort);

const hv_rom_map_elem_t list_locals_dict_table[] = {
    {HV_ROM_QSTR(HV_QSTR_append), HV_ROM_PTR(&list_append_obj)},
    {HV_ROM_QSTR(HV_QSTR_clear), HV_ROM_PTR(&list_clear_obj)},
    {HV_ROM_QSTR(HV_QSTR_copy), HV_ROM_PTR(&list_copy_obj)},
    {HV_ROM_QSTR(HV_QSTR_count), HV_ROM_PTR(&list_count_obj)},
    {HV_ROM_QSTR(HV_QSTR_extend), HV_ROM_PTR(&list_extend_obj)},
    {HV_ROM_QSTR(HV_QSTR_index), HV_ROM_PTR(&list_index_obj)},
    {HV_ROM_QSTR(HV_QSTR_insert), HV_ROM_PTR(&list_insert_obj)},
    {HV_ROM_QSTR(HV_QSTR_pop), HV_ROM_PTR(&list_pop_obj)},
    {HV_ROM_QSTR(HV_QSTR_remove), HV_ROM_PTR(&list_remove_obj)},
    {HV_ROM_QSTR(HV_QSTR_reverse), HV_ROM_PTR(&list_reverse_obj)},
    {HV_ROM_QSTR(HV_QSTR_sort), HV_ROM_PTR(&list_sort_obj)},
};
HV_DEFINE_CONST_DICT(list_locals_dict, list_locals_dict_table);

// The key of an item for sorting: the item itself or key_fn(item), computed afresh for every comparison.
inline hv_obj_t sort_key(hv_obj_t key_fn, hv_obj_t item) {
    return key_fn == hv_const_none ? item : hv_call_function_1(key_fn, item);
}

// Whether lhs < rhs answers `less_result`; two small integers are compared at once, as the operator would.
inline bool less_answers(hv_obj_t lhs, hv_obj_t rhs, hv_obj_t less_result) {
    if (hv_obj_is_small_int(lhs) && hv_obj_is_small_int(rhs)) {
        return hv_obj_new_bool(hv_obj_small_int_value(lhs) < hv_obj_small_int_value(rhs)) == less_result;
    }
    return hv_binary_op(HV_BINARY_OP_LESS, lhs, rhs) == less_result;
}

inline void swap_items(hv_obj_t *a, hv_obj_t *b) {
    hv_obj_t t = *a;
    *a = *b;
    *b = t;
}

}  // namespace

HV_DEFINE_CONST_OBJ_TYPE(hv_type_list, HV_QSTR_list, TYPEFLAG_JSON, make_new, list_make_new, print, list_print,
    unary_op, list_unary_op, binary_op, list_binary_op, subscr, list_subscr, iter, list_getiter, locals_dict,
    &list_locals_dict);

void hv_quicksort(hv_obj_t *head, hv_obj_t *tail, hv_obj_t key_fn, hv_obj_t less_result) {
    while (head < tail) {
        hv_cstack_check();
        hv_obj_t pivot = sort_key(key_fn, *tail);
        hv_obj_t *h = head - 1;  // one before the first item
        hv_obj_t *t = tail;
        for (;;) {
            do {
                ++h;
            } while (h < t && less_answers(sort_key(key_fn, *h), pivot, less_result));
            do {
                --t;
            } while (h < t && less_answers(pivot, sort_key(key_fn, *t), less_result));
            if (h >= t) {
                break;
            }
            swap_items(h, t);
        }
        swap_items(h, tail);
        // Recurse into the smaller side, loop over the larger one: the depth stays logarithmic.
        if (h - head < tail - h) {
            hv_quicksort(head, h - 1, key_fn, less_result);
            head = h + 1;
        } else {
            hv_quicksort(h + 1, tail, key_fn, less_result);
            tail = h - 1;
        }
    }
}

hv_obj_t hv_obj_list_sort(size_t n_args, const hv_obj_t *pos_args, hv_map_t *kw_args) {
    static const hv_arg_t allowed_args[] = {
        {HV_QSTR_key, HV_ARG_KW_ONLY | HV_ARG_OBJ, {.u_rom_obj = hv_const_none}},
        {HV_QSTR_reverse, HV_ARG_KW_ONLY | HV_ARG_BOOL, {.u_bool = false}},
    };
    hv_arg_val_t args[2];
    // Skips the list itself, so only key and reverse are parsed. This comes before the length
    // test, so wrong arguments raise for short lists too.
    hv_arg_parse_all(n_args - 1, pos_args + 1, kw_args, 2, allowed_args, args);
    hv_obj_list_t *self = native_list(pos_args[0]);
    if (self->len < 2) {
        return hv_const_none;
    }
    // The items are sorted detached from the list, which looks empty meanwhile: a key function or comparison
    // that changes the list cannot move the array from under the sort. Such changes are dropped and reported.
    hv_obj_t *items = self->items;
    size_t len = self->len, alloc = self->alloc;
    // Allocated before the list is touched, so that a MemoryError here leaves it intact.
    hv_obj_t *spare = m_new(hv_obj_t, LIST_MIN_ALLOC);
    memset(spare, 0, LIST_MIN_ALLOC * sizeof(hv_obj_t));
    self->items = spare;
    self->len = 0;
    self->alloc = LIST_MIN_ALLOC;
    nlr_buf_t nlr;
    // nlr_push answers zero at first and non-zero when an exception jumps back here. Both ways
    // reach the restoring code below; without it an exception in a comparison would leave the list
    // empty. The locals used there are set before this point and not changed afterwards, so they
    // survive the jump.
    bool ok = nlr_push(&nlr) == 0;
    if (ok) {
        hv_quicksort(items, items + len - 1, args[0].u_obj, args[1].u_bool ? hv_const_false : hv_const_true);
        nlr_pop();
    }
    bool modified = self->len != 0 || self->items != spare;
    self->items = items;
    self->len = len;
    self->alloc = alloc;
    if (!ok) {
        // The original exception takes precedence over the report of a modification. The sort only
        // swaps, so the list has all its items again, perhaps partly ordered.
        nlr_jump(nlr.ret_val);
    }
    if (modified) {
        hv_raise_ValueError(HV_ERROR_TEXT("list modified during sort"));
    }
    return hv_const_none;
}

// The sorted built-in: sorted(iterable, *, key=None, reverse=False) is a new list sorted like list.sort.
hv_obj_t builtin_sorted(size_t n_args, const hv_obj_t *args, hv_map_t *kwargs) {
    if (n_args > 1) {
        hv_raise_TypeError(HV_ERROR_TEXT("must use keyword argument for key function"));
    }
    // Copies the iterable into a new list first, so the argument itself is not reordered; the
    // keywords then go on to the sort unchanged.
    hv_obj_t list = list_make_new(&hv_type_list, 1, 0, args);
    hv_obj_list_sort(1, &list, kwargs);
    return list;
}
extern const hv_obj_fun_builtin_var_t hv_builtin_sorted_obj;
HV_DEFINE_CONST_FUN_OBJ_KW(hv_builtin_sorted_obj, 1, builtin_sorted);

void hv_obj_list_init(hv_obj_list_t *o, size_t n) { list_fill(o, n, exact_alloc(n), nullptr); }

hv_obj_t hv_obj_new_list(size_t n, const hv_obj_t *items) { return HV_OBJ_FROM_PTR(list_new_from(n, items)); }

hv_obj_t hv_obj_list_append(hv_obj_t self_in, hv_obj_t arg) {
    hv_obj_list_t *self = (hv_obj_list_t *)self_in;
    if (self->len >= self->alloc) {
        // alloc is never zero, so doubling always makes room: a fifth item in a full array of 4
        // slots makes it 8.
        list_resize(self, self->alloc * 2);
    }
    self->items[self->len++] = arg;
    return hv_const_none;
}

void hv_obj_list_insert(hv_obj_t self_in, hv_int_t index, hv_obj_t arg) {
    hv_obj_list_t *self = (hv_obj_list_t *)self_in;
    // Positions out of range are clamped instead of raising. With 3 items, -1 becomes 2, -5
    // becomes 0 and 10 becomes 3, the end.
    if (index < 0) {
        index += (hv_int_t)self->len;
        if (index < 0) {
            index = 0;
        }
    }
    if ((size_t)index > self->len) {
        index = (hv_int_t)self->len;
    }
    // Appending a placeholder first leaves growth and the new length to append. The array may
    // move, so self->items is read again below, and len - 1 is the old length: inserting at 1 of 3
    // items moves two.
    hv_obj_list_append(self_in, hv_const_none);
    memmove(self->items + index + 1, self->items + index, (self->len - 1 - (size_t)index) * sizeof(hv_obj_t));
    self->items[index] = arg;
}

// The index must already be in range, as nothing is checked here; list_pop does that for Python
// callers.
hv_obj_t hv_obj_list_pop(hv_obj_t self_in, size_t index) {
    hv_obj_list_t *self = (hv_obj_list_t *)self_in;
    hv_obj_t ret = self->items[index];
    // With len lowered first, len - index is the number of items behind the removed one: for index
    // 1 of 4 that is 2, and slot 3 is then zeroed.
    self->len -= 1;
    memmove(self->items + index, self->items + index + 1, (self->len - index) * sizeof(hv_obj_t));
    self->items[self->len] = HV_OBJ_NULL;
    // The test guarantees that half the slots still hold all items: with 8 slots, dropping to 3
    // items shrinks the array to 4.
    if (self->alloc > LIST_MIN_ALLOC && self->len * 2 < self->alloc) {
        list_resize(self, self->alloc / 2);
    }
    return ret;
}

void hv_obj_list_remove(hv_obj_t self_in, hv_obj_t value) {
    hv_obj_list_t *self = (hv_obj_list_t *)self_in;
    hv_obj_t args[2] = {self_in, value};
    // The search returns only when it found the value, so the pop below gets a valid index.
    hv_obj_t index = hv_seq_index_obj_live(&self->items, &self->len, 2, args);
    hv_obj_list_pop(self_in, (size_t)hv_obj_small_int_value(index));
}

void hv_obj_list_clear(hv_obj_t self_in) {
    hv_obj_list_t *self = (hv_obj_list_t *)self_in;
    hv_obj_t *items = m_renew(hv_obj_t, self->items, self->alloc, LIST_MIN_ALLOC);
    memset(items, 0, LIST_MIN_ALLOC * sizeof(hv_obj_t));
    self->items = items;
    self->alloc = LIST_MIN_ALLOC;
    self->len = 0;
}

// Hands out the list's own array, not a copy; the pointer is good only until the list is next
// resized.
void hv_obj_list_get(hv_obj_t self_in, size_t *len, hv_obj_t **items) {
    hv_obj_list_t *self = (hv_obj_list_t *)self_in;
    *len = self->len;
    *items = self->items;
}

// Meant for shortening: len must not exceed the current length, or unfilled slots would count as
// items. The capacity is kept.
void hv_obj_list_set_len(hv_obj_t self_in, size_t len) {
    hv_obj_list_t *self = (hv_obj_list_t *)self_in;
    for (size_t i = len; i < self->len; i++) {
        self->items[i] = HV_OBJ_NULL;
    }
    self->len = len;
}

void hv_obj_list_store(hv_obj_t self_in, hv_obj_t index, hv_obj_t value) {
    hv_obj_list_t *self = (hv_obj_list_t *)self_in;
    self->items[hv_get_index(&hv_type_list, self->len, index, false)] = value;
}
