// Dicts and OrderedDicts: construction, printing (also as JSON), subscription, equality, the | operators,
// iteration, the key/value/item views and the methods. Every operation reaches the dict record through
// native_dict, so it also works on instances of user subclasses.
#include "py/objdict.h"

#include "py/argcheck.h"
#include "py/hvprint.h"
#include "py/objfun.h"
#include "py/objlist.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "py/stackctrl.h"
#include "py/sequence.h"
#include "py/stackctrl.h"

namespace {

hv_obj_t dict_make_new(const hv_obj_type_t *type, size_t n_args, size_t n_kw, const hv_obj_t *args);

// The dict record of a dict, an OrderedDict or an instance of a user subclass of either.
hv_obj_dict_t *native_dict(hv_obj_t self_in) {
    // The two built-in types are themselves the record, told by their constructor slot. An
    // instance of a user subclass holds its record as a separate object, which the cast below
    // fetches.
    if (hv_obj_is_dict_or_ordereddict(self_in)) {
        return (hv_obj_dict_t *)self_in;
    }
    hv_obj_t native = hv_obj_cast_to_native_base(self_in, HV_OBJ_FROM_PTR(&hv_type_dict));
    // Must run before the record is used, since an instance can exist before its native part has
    // been set up.
    hv_obj_assert_native_inited(native);
    return (hv_obj_dict_t *)native;
}

// Allocates an empty record with room for n entries; 0 is a valid start because stores grow the
// map. The type alone decides ordering: only hv_type_ordereddict itself sets is_ordered, which
// makes the table a gapless array in insertion order, a layout that dict_popitem and
// dict_move_to_end index directly.
hv_obj_dict_t *dict_alloc(const hv_obj_type_t *type, size_t n) {
    hv_obj_dict_t *o = hv_obj_malloc(hv_obj_dict_t, type);
    hv_map_init(&o->map, n);
    o->map.is_ordered = type == &hv_type_ordereddict;
    return o;
}

// Prints in two modes. JSON takes both separators from the printer and quotes keys; any other kind
// becomes repr, so str() of a dict also shows its strings quoted. An OrderedDict with one entry
// prints as OrderedDict({1: 2}), a plain dict as {1: 2}.
void dict_print(const hv_print_t *print, hv_obj_t self_in, hv_print_kind_t kind) {
    hv_obj_dict_t *self = native_dict(self_in);
    if (kind != PRINT_JSON) {
        kind = PRINT_REPR;
    }
    const char *item_sep = hv_seq_item_separator(print, kind);
    // The cast to the extended printer is valid only for JSON printing, so the kind has to be
    // tested before key_separator is read.
    const char *key_sep = kind == PRINT_JSON ? ((const hv_print_ext_t *)print)->key_separator : ": ";
    bool named = kind != PRINT_JSON && self->base.type != &hv_type_dict;
    if (named) {
        hv_printf(print, "%q(", (qstr)self->base.type->name);
    }
    hv_print_str(print, "{");
    size_t cur = 0;
    bool first = true;
    hv_map_elem_t *next;
    while ((next = dict_iter_next(self, &cur)) != nullptr) {
        if (!first) {
            hv_print_str(print, item_sep);
        }
        first = false;
        // JSON object keys must be strings. A string key brings its own quotes when printed, while
        // another key is wrapped here: {1: 2} gives "1" as its key.
        bool quote = kind == PRINT_JSON && !hv_obj_is_str(next->key);
        if (quote) {
            hv_print_str(print, "\"");
        }
        hv_obj_print_helper(print, next->key, kind);
        if (quote) {
            hv_print_str(print, "\"");
        }
        hv_print_str(print, key_sep);
        hv_obj_print_helper(print, next->value, kind);
    }
    hv_print_str(print, "}");
    if (named) {
        hv_print_str(print, ")");
    }
}

// Stores the entries of `other` (a mapping or an iterable of pairs) into self.
void dict_update_from(hv_obj_t self_in, hv_obj_t other) {
    if (hv_obj_is_dict_or_ordereddict(other)) {
        // Updating a dict from itself would change nothing, and returning early avoids storing
        // into the table being walked. Callers pass the native record as self_in, so comparing the
        // pointers is enough.
        if (other == self_in) {
            return;
        }
        size_t cur = 0;
        hv_map_elem_t *e;
        while ((e = dict_iter_next((hv_obj_dict_t *)other, &cur)) != nullptr) {
            hv_obj_dict_store(self_in, e->key, e->value);
        }
        return;
    }
    // From here on, each item must yield exactly two values. Pairs are stored as they arrive, so
    // an error at a later item leaves the earlier pairs in the dict.
    hv_obj_iter_buf_t buf;
    hv_obj_t iterable = hv_getiter(other, &buf);
    hv_obj_t item;
    while ((item = hv_iternext(iterable)) != HV_OBJ_STOP_ITERATION) {
        if (hv_obj_is_type(item, &hv_type_tuple) || hv_obj_is_type(item, &hv_type_list)) {
            // What iterating a tuple or a list yields, read from its array.
            size_t n;
            hv_obj_t *pair_items;
            hv_obj_get_array(item, &n, &pair_items);
            if (n != 2) {
                hv_raise_ValueError(HV_ERROR_TEXT("dict update sequence has wrong length"));
            }
            hv_obj_dict_store(self_in, pair_items[0], pair_items[1]);
            continue;
        }
        hv_obj_iter_buf_t pair_buf;
        hv_obj_t pair = hv_getiter(item, &pair_buf);
        hv_obj_t key = hv_iternext(pair);
        // If the item had no first value, the stop marker is reused as the second, so an exhausted
        // iterator is not advanced again.
        hv_obj_t value = key == HV_OBJ_STOP_ITERATION ? key : hv_iternext(pair);
        // The third step must find the end. The string "ab" gives key "a" and value "b"; "a" fails
        // on the missing value and "abc" on the extra one.
        if (value == HV_OBJ_STOP_ITERATION || hv_iternext(pair) != HV_OBJ_STOP_ITERATION) {
            hv_raise_ValueError(HV_ERROR_TEXT("dict update sequence has wrong length"));
        }
        hv_obj_dict_store(self_in, key, value);
    }
}

// Stores keyword arguments into self. A null map means there were none. The loop runs over alloc
// rather than used because filled slots need not be adjacent.
void dict_update_kw(hv_obj_t self_in, hv_map_t *kwargs) {
    for (size_t i = 0; kwargs != nullptr && i < kwargs->alloc; i++) {
        if (hv_map_slot_is_filled(kwargs, i)) {
            hv_obj_dict_store(self_in, kwargs->table[i].key, kwargs->table[i].value);
        }
    }
}

// Constructor of both built-in types. Its address also serves as their mark:
// hv_obj_is_dict_or_ordereddict and dict_fromkeys compare a type's make_new slot with it, so
// giving either type another constructor would break those tests.
hv_obj_t dict_make_new(const hv_obj_type_t *type, size_t n_args, size_t n_kw, const hv_obj_t *args) {
    hv_arg_check_num(n_args, n_kw, 0, 1, true);
    hv_obj_t dict = HV_OBJ_FROM_PTR(dict_alloc(type, 0));
    if (n_args > 0) {
        dict_update_from(dict, args[0]);
    }
    if (n_kw > 0) {
        hv_map_t kwargs;
        // The keyword arguments follow the positional ones in args as n_kw key and value pairs, so
        // the map wraps them in place. They are stored last and therefore win: dict({"a": 1}, a=2)
        // gives a the value 2.
        hv_map_init_fixed_table(&kwargs, n_kw, args + n_args);
        dict_update_kw(dict, &kwargs);
    }
    return dict;
}

hv_obj_t dict_unary_op(hv_unary_op_t op, hv_obj_t self_in) {
    hv_obj_dict_t *self = native_dict(self_in);
    switch (op) {
        case HV_UNARY_OP_BOOL:
            return hv_obj_new_bool(self->map.used != 0);
        case HV_UNARY_OP_LEN:
            return hv_obj_new_small_int((hv_int_t)self->map.used);
        default:
            // Null reports that this type does not handle the operator.
            return HV_OBJ_NULL;
    }
}

// Compares two records of the same type. The early size test is also what makes the one-way walk
// below sufficient: with equal counts and unique keys, finding every key of a in b means that b
// has no others.
bool dict_equal(hv_obj_dict_t *a, hv_obj_dict_t *b) {
    hv_cstack_check();  // values may be dicts nested to any depth
    if (a->map.used != b->map.used) {
        return false;
    }
    if (a->base.type == &hv_type_ordereddict) {  // both are: equality is asked only within one type
        // Entry by entry, in order.
        size_t ca = 0, cb = 0;
        hv_map_elem_t *ea, *eb;
        // Position matters here: entries 1, 2 against 2, 1 differ at the first step even though
        // the keys and values match.
        while ((ea = dict_iter_next(a, &ca)) != nullptr) {
            eb = dict_iter_next(b, &cb);
            if (eb == nullptr || !hv_obj_equal(ea->key, eb->key) || !hv_obj_equal(ea->value, eb->value)) {
                return false;
            }
        }
        return true;
    }
    size_t cur = 0;
    hv_map_elem_t *next;
    while ((next = dict_iter_next(a, &cur)) != nullptr) {
        hv_map_elem_t *elem = hv_map_lookup(&b->map, next->key, HV_MAP_LOOKUP);
        if (elem == nullptr || !hv_obj_equal(next->value, elem->value)) {
            return false;
        }
    }
    return true;
}

// The left operand is reduced to its native record. A null result means that the operator is not
// supported.
hv_obj_t dict_binary_op(hv_binary_op_t op, hv_obj_t lhs_in, hv_obj_t rhs_in) {
    hv_obj_dict_t *o = native_dict(lhs_in);
    switch (op) {
        case HV_BINARY_OP_CONTAINS:
            return hv_obj_new_bool(hv_map_lookup(&o->map, rhs_in, HV_MAP_LOOKUP) != nullptr);
        case HV_BINARY_OP_EQUAL: {
            // The right operand may be anything, so it is reduced to a native record without
            // native_dict; null means it is no dict at all. Records of different types are
            // unequal, so a dict never equals an OrderedDict here, whatever their entries.
            hv_obj_t rhs = hv_obj_is_dict_or_ordereddict(rhs_in)
                               ? rhs_in
                               : hv_obj_cast_to_native_base(rhs_in, HV_OBJ_FROM_PTR(&hv_type_dict));
            if (rhs == HV_OBJ_NULL || ((hv_obj_dict_t *)rhs)->base.type != o->base.type) {
                return hv_const_false;
            }
            return hv_obj_new_bool(dict_equal(o, (hv_obj_dict_t *)rhs));
        }
        case HV_BINARY_OP_OR: {
            // The result is a new, writable dict of the left record's type. The right side is
            // stored second, so its values replace those of shared keys: {1: 2} | {1: 3} gives {1:
            // 3}.
            hv_obj_t res = hv_obj_dict_copy(HV_OBJ_FROM_PTR(o));
            dict_update_from(res, rhs_in);
            return res;
        }
        case HV_BINARY_OP_INPLACE_OR:
            // Checked up front because the store checks only run per entry, and an empty right
            // side would otherwise pass on a fixed dict.
            hv_ensure_not_fixed(o);
            dict_update_from(HV_OBJ_FROM_PTR(o), rhs_in);
            // Returns the original operand, not the record, so that a variable holding a subclass
            // instance still refers to that instance after the assignment.
            return lhs_in;
        default:
            return HV_OBJ_NULL;
    }
}

// One entry point for three operations, chosen by value: null deletes the key, the sentinel reads
// it, and anything else is stored. Reading or deleting a missing key raises KeyError with the key
// as its argument.
hv_obj_t dict_subscr(hv_obj_t self_in, hv_obj_t index, hv_obj_t value) {
    hv_obj_t self = HV_OBJ_FROM_PTR(native_dict(self_in));
    if (value == HV_OBJ_NULL) {
        hv_obj_dict_delete(self, index);
        return hv_const_none;
    }
    if (value == HV_OBJ_SENTINEL) {
        hv_map_elem_t *elem = hv_map_lookup(&((hv_obj_dict_t *)self)->map, index, HV_MAP_LOOKUP);
        if (elem == nullptr) {
            hv_raise_type_arg(&hv_type_KeyError, index);
        }
        return elem->value;
    }
    hv_obj_dict_store(self, index, value);
    return hv_const_none;
}

// Iteration over keys, values or items, one iterator type each. The iterator lives in the caller's buffer
// and remembers the dict's size: an iteration over a dict that grew or shrank would skip or repeat entries.
struct dict_it_t {
    hv_obj_base_t base;
    hv_obj_dict_t *dict;
    // The next slot to examine, not the number of entries already returned.
    size_t cur;
    size_t used;  // the dict's size when iteration began; SIZE_MAX once a change has been reported
};
static_assert(sizeof(dict_it_t) <= sizeof(hv_obj_iter_buf_t), "fits the iterator buffer");

// The shared step of all three iterators; null means the end. Only the entry count is compared, so
// giving an existing key a new value during the loop is allowed, while adding or removing a key
// makes the next step raise.
hv_map_elem_t *dict_it_next_elem(hv_obj_t self_in) {
    dict_it_t *self = (dict_it_t *)self_in;
    if (self->dict->map.used != self->used) {
        self->used = SIZE_MAX;  // every later step fails too
        hv_raise_RuntimeError(HV_ERROR_TEXT("dictionary changed size during iteration"));
    }
    return dict_iter_next(self->dict, &self->cur);
}
hv_obj_t dict_keys_next(hv_obj_t self_in) {
    hv_map_elem_t *e = dict_it_next_elem(self_in);
    return e == nullptr ? HV_OBJ_STOP_ITERATION : e->key;
}
hv_obj_t dict_values_next(hv_obj_t self_in) {
    hv_map_elem_t *e = dict_it_next_elem(self_in);
    return e == nullptr ? HV_OBJ_STOP_ITERATION : e->value;
}
hv_obj_t dict_items_next(hv_obj_t self_in) {
    hv_map_elem_t *e = dict_it_next_elem(self_in);
    if (e == nullptr) {
        return HV_OBJ_STOP_ITERATION;
    }
    // Each step builds a fresh tuple, so a caller may keep the items it has received.
    hv_obj_t items[2] = {e->key, e->value};
    return hv_obj_new_tuple(2, items);
}

HV_DEFINE_CONST_OBJ_TYPE(dict_keys_iter_type, HV_QSTR_iterator, TYPEFLAG_ITER_IS_NEXT, iter, dict_keys_next);
HV_DEFINE_CONST_OBJ_TYPE(dict_values_iter_type, HV_QSTR_iterator, TYPEFLAG_ITER_IS_NEXT, iter, dict_values_next);
HV_DEFINE_CONST_OBJ_TYPE(dict_items_iter_type, HV_QSTR_iterator, TYPEFLAG_ITER_IS_NEXT, iter, dict_items_next);

// Sets up an iterator in the caller's buffer, or on the heap when there is none. The heap block
// has the full buffer size, so both cases share one layout. The kind is turned into the iterator's
// type here, and that type alone then selects the step function.
hv_obj_t dict_it_new(hv_obj_dict_t *dict, hv_dict_view_kind_t kind, hv_obj_iter_buf_t *iter_buf) {
    dict_it_t *o = iter_buf != nullptr ? (dict_it_t *)iter_buf : (dict_it_t *)m_new_obj(hv_obj_iter_buf_t);
    o->base.type = kind == HV_DICT_VIEW_KEYS     ? &dict_keys_iter_type
                   : kind == HV_DICT_VIEW_VALUES ? &dict_values_iter_type
                                                 : &dict_items_iter_type;
    o->dict = dict;
    o->cur = 0;
    o->used = dict->map.used;
    return HV_OBJ_FROM_PTR(o);
}

// Iterating a dict directly yields its keys.
hv_obj_t dict_getiter(hv_obj_t self_in, hv_obj_iter_buf_t *iter_buf) {
    return dict_it_new(native_dict(self_in), HV_DICT_VIEW_KEYS, iter_buf);
}

// ---- Views: keys(), values(), items() ----

hv_obj_dict_t *view_dict(hv_obj_t view) { return (hv_obj_dict_t *)((hv_obj_dict_view_t *)view)->dict; }

// Each call starts a new iterator, so a view can be walked repeatedly and takes the dict's current
// size each time.
hv_obj_t dict_view_getiter(hv_obj_t self_in, hv_obj_iter_buf_t *iter_buf) {
    return dict_it_new(view_dict(self_in), ((hv_obj_dict_view_t *)self_in)->kind, iter_buf);
}

void dict_view_print(const hv_print_t *print, hv_obj_t self_in, hv_print_kind_t kind) {
    (void)kind;
    hv_obj_dict_view_t *v = (hv_obj_dict_view_t *)self_in;
    // The kind is used directly as the index, so this order must match the numeric values of
    // hv_dict_view_kind_t.
    static const char *const names[] = {"dict_items", "dict_keys", "dict_values"};  // by kind
    hv_print_str(print, names[v->kind]);
    hv_print_str(print, "([");
    hv_obj_iter_buf_t buf;
    // Going through the view's own iterator gives the right elements for each kind; an items view
    // therefore prints tuples, as in dict_items([(1, 2)]).
    hv_obj_t it = dict_view_getiter(self_in, &buf);
    hv_obj_t item;
    bool first = true;
    while ((item = hv_iternext(it)) != HV_OBJ_STOP_ITERATION) {
        if (!first) {
            hv_print_str(print, ", ");
        }
        first = false;
        hv_obj_print_helper(print, item, PRINT_REPR);
    }
    hv_print_str(print, "])");
}

hv_obj_t dict_view_unary_op(hv_unary_op_t op, hv_obj_t self_in) {
    hv_obj_dict_view_t *v = (hv_obj_dict_view_t *)self_in;
    switch (op) {
        case HV_UNARY_OP_LEN:
            return hv_obj_new_small_int((hv_int_t)view_dict(self_in)->map.used);
        case HV_UNARY_OP_BOOL:
            return hv_obj_new_bool(view_dict(self_in)->map.used != 0);
        case HV_UNARY_OP_HASH:
            // Only a values view has a hash, taken from its identity. Keys and items views report
            // the operator as unsupported.
            if (v->kind == HV_DICT_VIEW_VALUES) {
                return hv_obj_new_small_int((hv_int_t)(uintptr_t)self_in);
            }
            return HV_OBJ_NULL;
        default:
            return HV_OBJ_NULL;
    }
}

hv_obj_t dict_view_binary_op(hv_binary_op_t op, hv_obj_t lhs_in, hv_obj_t rhs_in) {
    hv_obj_dict_view_t *v = (hv_obj_dict_view_t *)lhs_in;
    // Membership in a keys view is one map lookup. For the other kinds, null leaves the operator
    // unhandled here.
    if (op == HV_BINARY_OP_CONTAINS && v->kind == HV_DICT_VIEW_KEYS) {
        return hv_obj_new_bool(hv_map_lookup(&view_dict(lhs_in)->map, rhs_in, HV_MAP_LOOKUP) != nullptr);
    }
    return HV_OBJ_NULL;
}

// A view keeps a reference to the record and copies no entries, so later changes to the dict show
// through it. For a subclass instance it refers to the native record, which view_dict relies on
// when it casts without a check.
hv_obj_t dict_view(hv_obj_t self_in, hv_dict_view_kind_t kind) {
    hv_obj_dict_view_t *o = hv_obj_malloc(hv_obj_dict_view_t, &hv_type_dict_view);
    o->dict = HV_OBJ_FROM_PTR(native_dict(self_in));
    o->kind = kind;
    return HV_OBJ_FROM_PTR(o);
}
hv_obj_t dict_keys(hv_obj_t self_in) { return dict_view(self_in, HV_DICT_VIEW_KEYS); }
hv_obj_t dict_values(hv_obj_t self_in) { return dict_view(self_in, HV_DICT_VIEW_VALUES); }
hv_obj_t dict_items(hv_obj_t self_in) { return dict_view(self_in, HV_DICT_VIEW_ITEMS); }
HV_DEFINE_CONST_FUN_OBJ_1(dict_keys_obj, dict_keys);
HV_DEFINE_CONST_FUN_OBJ_1(dict_values_obj, dict_values);
HV_DEFINE_CONST_FUN_OBJ_1(dict_items_obj, dict_items);

// ---- Methods ----

hv_obj_t dict_get(size_t n_args, const hv_obj_t *args) {
    // A missing key is not an error here and is not added: the result is the third argument if
    // given, otherwise None.
    hv_map_elem_t *elem = hv_map_lookup(&native_dict(args[0])->map, args[1], HV_MAP_LOOKUP);
    if (elem == nullptr) {
        return n_args > 2 ? args[2] : hv_const_none;
    }
    return elem->value;
}
HV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(dict_get_obj, 2, 3, dict_get);

hv_obj_t dict_pop(size_t n_args, const hv_obj_t *args) {
    hv_obj_dict_t *self = native_dict(args[0]);
    // Checked before the lookup, because the lookup itself removes the entry.
    hv_ensure_not_fixed(self);
    hv_map_elem_t *elem = hv_map_lookup(&self->map, args[1], HV_MAP_LOOKUP_REMOVE_IF_FOUND);
    if (elem == nullptr) {
        if (n_args > 2) {
            return args[2];
        }
        hv_raise_type_arg(&hv_type_KeyError, args[1]);
    }
    // The removing lookup leaves the old value in the returned slot. It must be read first and
    // then cleared, or the table would keep a reference to an object that is no longer in the
    // dict.
    hv_obj_t value = elem->value;
    elem->value = HV_OBJ_NULL;
    return value;
}
HV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(dict_pop_obj, 2, 3, dict_pop);

hv_obj_t dict_popitem(hv_obj_t self_in) {
    hv_obj_dict_t *self = native_dict(self_in);
    hv_ensure_not_fixed(self);
    if (self->map.used == 0) {
        hv_raise_msg_varg(&hv_type_KeyError, HV_ERROR_TEXT("pop from empty %q"), HV_QSTR_dict);
    }
    hv_map_elem_t *slot;
    if (self->map.is_ordered) {
        // Relies on the ordered table having no gaps: with used at 3, the entries fill slots 0 to
        // 2 and the newest is in slot 2.
        slot = &self->map.table[self->map.used - 1];  // the last entry
    } else {
        size_t cur = 0;
        slot = dict_iter_next(self, &cur);  // the lowest-numbered filled slot
    }
    hv_obj_t items[2] = {slot->key, slot->value};
    hv_obj_t result = hv_obj_new_tuple(2, items);  // before the map changes: it may raise
    if (self->map.is_ordered) {
        // Removing the last entry leaves no gap, so clearing the slot and lowering the count is
        // enough. An unordered table needs its slot marked as deleted instead.
        slot->key = HV_OBJ_NULL;
        slot->value = HV_OBJ_NULL;
        self->map.used = self->map.used - 1;
    } else {
        hv_map_mark_slot_deleted(&self->map, slot);
    }
    return result;
}
HV_DEFINE_CONST_FUN_OBJ_1(dict_popitem_obj, dict_popitem);

// One lookup both finds and inserts. A slot just added has a null value, which is how it is told
// from an existing entry; a stored None is not null and is returned unchanged.
hv_obj_t dict_setdefault(size_t n_args, const hv_obj_t *args) {
    hv_obj_dict_t *self = native_dict(args[0]);
    hv_ensure_not_fixed(self);
    hv_map_elem_t *elem = hv_map_lookup(&self->map, args[1], HV_MAP_LOOKUP_ADD_IF_NOT_FOUND);
    if (elem->value == HV_OBJ_NULL) {
        elem->value = n_args > 2 ? args[2] : hv_const_none;
    }
    return elem->value;
}
HV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(dict_setdefault_obj, 2, 3, dict_setdefault);

// Positional entries go in first and keywords second, so a keyword replaces the same key from the
// argument.
hv_obj_t dict_update(size_t n_args, const hv_obj_t *args, hv_map_t *kwargs) {
    hv_arg_check_num(n_args - 1, 0, 0, 1, false);  // at most one positional argument besides self
    hv_obj_t self = HV_OBJ_FROM_PTR(native_dict(args[0]));
    if (n_args > 1) {
        dict_update_from(self, args[1]);
    }
    dict_update_kw(self, kwargs);
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_KW(dict_update_obj, 1, dict_update);

hv_obj_t dict_clear(hv_obj_t self_in) {
    hv_obj_dict_t *self = native_dict(self_in);
    hv_ensure_not_fixed(self);
    // Views of this dict stay attached to the same record and become empty with it.
    hv_map_clear(&self->map);
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_1(dict_clear_obj, dict_clear);

// The copy is shallow: both dicts refer to the same key and value objects.
hv_obj_t dict_copy(hv_obj_t self_in) { return hv_obj_dict_copy(self_in); }
HV_DEFINE_CONST_FUN_OBJ_1(dict_copy_obj, dict_copy);

// dict.fromkeys(iterable[, value]), called on the type (args[0]).
hv_obj_t dict_fromkeys(size_t n_args, const hv_obj_t *args) {
    const hv_obj_type_t *type = (const hv_obj_type_t *)args[0];
    hv_obj_t value = n_args > 2 ? args[2] : hv_const_none;
    hv_obj_t dict;
    // Only the built-in types can be allocated directly. Their size is reserved ahead when the
    // iterable knows its length; this is just a hint, so repeated keys merely leave room unused.
    if (HV_OBJ_TYPE_GET_SLOT_OR_NULL(type, make_new) == dict_make_new) {
        size_t n = 0;
        hv_obj_t len = hv_obj_len_maybe(args[1]);
        if (len != HV_OBJ_NULL) {
            n = (size_t)hv_obj_small_int_value(len);
        }
        dict = HV_OBJ_FROM_PTR(dict_alloc(type, n));
    } else {
        dict = hv_call_function_0(args[0]);  // a user subclass: an empty instance of it
    }
    hv_obj_iter_buf_t buf;
    hv_obj_t iterable = hv_getiter(args[1], &buf);
    hv_obj_t key;
    while ((key = hv_iternext(iterable)) != HV_OBJ_STOP_ITERATION) {
        // The store finds the native record inside a subclass instance by itself. All keys share
        // one value object, so changing a mutable default through one key shows under the others;
        // a repeated key is stored once.
        hv_obj_dict_store(dict, key, value);
    }
    return dict;
}
HV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(dict_fromkeys_fun_obj, 2, 3, dict_fromkeys);
// The class method wrapper is what makes args[0] the type rather than an instance.
const hv_obj_static_class_method_t dict_fromkeys_obj = {{&hv_type_classmethod}, HV_ROM_PTR(&dict_fromkeys_fun_obj)};

// OrderedDict.move_to_end(key, last=True).
hv_obj_t dict_move_to_end(size_t n_args, const hv_obj_t *pos_args, hv_map_t *kw_args) {
    static const hv_arg_t allowed_args[] = {
        {HV_QSTR_key, HV_ARG_REQUIRED | HV_ARG_OBJ, {.u_obj = HV_OBJ_NULL}},
        {HV_QSTR_last, HV_ARG_BOOL, {.u_bool = true}},
    };
    hv_arg_val_t args[2];
    hv_arg_parse_all(n_args - 1, pos_args + 1, kw_args, 2, allowed_args, args);
    hv_obj_dict_t *self = native_dict(pos_args[0]);
    // The method table is shared with plain dict, so this method can be reached there too. The
    // check rejects it, because the moves below need the gapless ordered table.
    hv_arg_validate_type(HV_OBJ_FROM_PTR(self), &hv_type_ordereddict, HV_QSTR_self);
    hv_ensure_not_fixed(self);
    hv_map_t *map = &self->map;
    hv_map_elem_t *elem = hv_map_lookup(map, args[0].u_obj, HV_MAP_LOOKUP);
    if (elem == nullptr) {
        hv_raise_type_arg(&hv_type_KeyError, args[0].u_obj);
    }
    // Copied out first, since the memmove overwrites this slot or shifts another entry into it.
    hv_map_elem_t moved = *elem;
    size_t i = (size_t)(elem - map->table);
    if (args[1].u_bool) {
        // Closes the gap, then fills the last slot. With 4 entries and i = 1, slots 2 and 3 move
        // to 1 and 2, and the entry lands in slot 3. If it is already last, the length is 0 and
        // nothing moves.
        memmove(&map->table[i], &map->table[i + 1], (map->used - 1 - i) * sizeof(hv_map_elem_t));
        map->table[map->used - 1] = moved;
    } else {
        // The mirror case: with i = 2, slots 0 and 1 move to 1 and 2, and the entry takes slot 0.
        // The ranges overlap in both cases, so memcpy would not do.
        memmove(&map->table[1], &map->table[0], i * sizeof(hv_map_elem_t));
        map->table[0] = moved;
    }
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_KW(dict_move_to_end_obj, 2, dict_move_to_end);

// The dict subscription itself, whatever the object's class overrides.
hv_obj_t dict_getitem(hv_obj_t self_in, hv_obj_t key) { return dict_subscr(self_in, key, HV_OBJ_SENTINEL); }
HV_DEFINE_CONST_FUN_OBJ_2(dict_getitem_obj, dict_getitem);
hv_obj_t dict_setitem(hv_obj_t self_in, hv_obj_t key, hv_obj_t value) { return dict_subscr(self_in, key, value); }
HV_DEFINE_CONST_FUN_OBJ_3(dict_setitem_obj, dict_setitem);
// The null value selects deletion in dict_subscr.
hv_obj_t dict_delitem(hv_obj_t self_in, hv_obj_t key) { return dict_subscr(self_in, key, HV_OBJ_NULL); }
HV_DEFINE_CONST_FUN_OBJ_2(dict_delitem_obj, dict_delitem);

// Used by both dict and OrderedDict, so a method that suits only one of them has to check its
// receiver, as dict_move_to_end does.
const hv_rom_map_elem_t dict_locals_dict_table[] = {
    {HV_ROM_QSTR(HV_QSTR_clear), HV_ROM_PTR(&dict_clear_obj)},
    {HV_ROM_QSTR(HV_QSTR_copy), HV_ROM_PTR(&dict_copy_obj)},
    {HV_ROM_QSTR(HV_QSTR_fromkeys), HV_ROM_PTR(&dict_fromkeys_obj)},
    {HV_ROM_QSTR(HV_QSTR_get), HV_ROM_PTR(&dict_get_obj)},
    {HV_ROM_QSTR(HV_QSTR_items), HV_ROM_PTR(&dict_items_obj)},
    {HV_ROM_QSTR(HV_QSTR_keys), HV_ROM_PTR(&dict_keys_obj)},
    {HV_ROM_QSTR(HV_QSTR_move_to_end), HV_ROM_PTR(&dict_move_to_end_obj)},
    {HV_ROM_QSTR(HV_QSTR_pop), HV_ROM_PTR(&dict_pop_obj)},
    {HV_ROM_QSTR(HV_QSTR_popitem), HV_ROM_PTR(&dict_popitem_obj)},
    {HV_ROM_QSTR(HV_QSTR_setdefault), HV_ROM_PTR(&dict_setdefault_obj)},
    {HV_ROM_QSTR(HV_QSTR_update), HV_ROM_PTR(&dict_update_obj)},
    {HV_ROM_QSTR(HV_QSTR_values), HV_ROM_PTR(&dict_values_obj)},
    {HV_ROM_QSTR(HV_QSTR___getitem__), HV_ROM_PTR(&dict_getitem_obj)},
    {HV_ROM_QSTR(HV_QSTR___setitem__), HV_ROM_PTR(&dict_setitem_obj)},
    {HV_ROM_QSTR(HV_QSTR___delitem__), HV_ROM_PTR(&dict_delitem_obj)},
};
HV_DEFINE_CONST_DICT(dict_locals_dict, dict_locals_dict_table);

}  // namespace

HV_DEFINE_CONST_OBJ_TYPE(hv_type_dict, HV_QSTR_dict, TYPEFLAG_JSON, make_new, dict_make_new, print, dict_print,
    unary_op, dict_unary_op, binary_op, dict_binary_op, subscr, dict_subscr, iter, dict_getiter, locals_dict,
    &dict_locals_dict);

// Repeats dict's slots although dict is its parent: the make_new slot in particular must be
// present for hv_obj_is_dict_or_ordereddict to recognise the type.
HV_DEFINE_CONST_OBJ_TYPE(hv_type_ordereddict, HV_QSTR_OrderedDict, TYPEFLAG_JSON, make_new, dict_make_new, print,
    dict_print, unary_op, dict_unary_op, binary_op, dict_binary_op, subscr, dict_subscr, iter, dict_getiter, parent,
    &hv_type_dict, locals_dict, &dict_locals_dict);

HV_DEFINE_CONST_OBJ_TYPE(hv_type_dict_view, HV_QSTR_dict_view, 0, iter, dict_view_getiter, print, dict_view_print,
    unary_op, dict_view_unary_op, binary_op, dict_view_binary_op);

// A shared constant empty dict. With alloc at 0, dict_iter_next ends at once and never touches the
// null table, and is_fixed makes stores and deletes raise TypeError.
const hv_obj_dict_t hv_const_empty_dict_obj = {{&hv_type_dict},
    {.all_keys_are_qstrs = 0, .is_fixed = 1, .is_ordered = 1, .used = 0, .alloc = 0, .table = nullptr}};

// True for the two built-in types only. An instance of a user subclass gives false, and callers
// must then go through native_dict. The first two tests guard the type lookup against immediate
// values and null.
bool hv_obj_is_dict_or_ordereddict(hv_obj_t o) {
    return hv_obj_is_obj(o) && o != HV_OBJ_NULL
           && HV_OBJ_TYPE_GET_SLOT_OR_NULL(hv_obj_get_type(o), make_new) == dict_make_new;
}

// Walks the filled slots in table order. The caller starts cur at 0 and passes it back unchanged;
// it holds the next slot to examine. With slots 0 and 3 of 4 filled, cur goes 0, 1, 4 and the next
// call returns null. The result points into the table, so it must not be kept across a change to
// the dict.
hv_map_elem_t *dict_iter_next(hv_obj_dict_t *dict, size_t *cur) {
    for (size_t i = *cur; i < dict->map.alloc; i++) {
        if (hv_map_slot_is_filled(&dict->map, i)) {
            *cur = i + 1;
            return &dict->map.table[i];
        }
    }
    *cur = dict->map.alloc;
    return nullptr;
}

// Guards the changing operations and has to run before a lookup that adds or removes, since such a
// lookup already alters the map.
void hv_ensure_not_fixed(const hv_obj_dict_t *dict) {
    if (dict->map.is_fixed) {
        hv_raise_TypeError(nullptr);
    }
}

// Prepares a plain dict in memory the caller provides, whereas hv_obj_new_dict allocates the
// record as well.
void hv_obj_dict_init(hv_obj_dict_t *dict, size_t n_args) {
    dict->base.type = &hv_type_dict;
    hv_map_init(&dict->map, n_args);
}

hv_obj_t hv_obj_new_dict(size_t n_args) { return HV_OBJ_FROM_PTR(dict_alloc(&hv_type_dict, n_args)); }

hv_obj_t hv_obj_dict_copy(hv_obj_t self_in) {
    hv_obj_dict_t *self = native_dict(self_in);
    hv_obj_dict_t *o = hv_obj_malloc(hv_obj_dict_t, self->base.type);
    // Copies the whole map header, which keeps flags such as is_ordered. The two lines after it
    // then make the copy independent: it becomes writable even if the source was fixed, and it
    // gets its own table.
    o->map = self->map;
    o->map.is_fixed = 0;
    o->map.table = hv_map_copy_table(&self->map);
    return HV_OBJ_FROM_PTR(o);
}

// Adds the key or replaces its value; the adding lookup returns the slot in both cases. Returns
// the object it was given, not the inner record.
hv_obj_t hv_obj_dict_store(hv_obj_t self_in, hv_obj_t key, hv_obj_t value) {
    hv_obj_dict_t *self = native_dict(self_in);
    hv_ensure_not_fixed(self);
    hv_map_lookup(&self->map, key, HV_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = value;
    return self_in;
}

hv_obj_t hv_obj_dict_delete(hv_obj_t self_in, hv_obj_t key) {
    hv_obj_dict_t *self = native_dict(self_in);
    hv_ensure_not_fixed(self);
    hv_map_elem_t *elem = hv_map_lookup(&self->map, key, HV_MAP_LOOKUP_REMOVE_IF_FOUND);
    if (elem == nullptr) {
        hv_raise_type_arg(&hv_type_KeyError, key);
    }
    // Drops the reference that the removing lookup left in the slot.
    elem->value = HV_OBJ_NULL;
    return self_in;
}

// The lookup for native callers: a missing key gives null instead of raising, so the caller must
// test the result.
hv_obj_t hv_obj_dict_get(hv_obj_t self_in, hv_obj_t key) {
    hv_map_elem_t *elem = hv_map_lookup(&native_dict(self_in)->map, key, HV_MAP_LOOKUP);
    return elem == nullptr ? HV_OBJ_NULL : elem->value;
}

size_t hv_obj_dict_len(hv_obj_t self_in) { return native_dict(self_in)->map.used; }
