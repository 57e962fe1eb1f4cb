// Sets and frozensets: construction, printing, hashing (frozenset), the set algebra as methods and operators,
// membership and iteration. Results keep the type of their left operand or source; every operation reaches the
// set record through native_set, so it also works on instances of user subclasses.
#include "py/objset.h"

#include "py/argcheck.h"
#include "py/hvprint.h"
#include "py/objfun.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "py/stackctrl.h"

namespace {

// Builds the set types on one hash table, where nearly every operation is a walk over an iterable
// that calls hv_set_lookup per item, with the mode choosing between test, add, remove and toggle.
// Operations that return a new set copy the left operand first and then run the in-place helper on
// the copy. Operators need a set on both sides and return null otherwise, while the methods take
// other iterables too. Helpers that remove or toggle must first check whether the argument is the
// set being changed, because set_it_iternext raises when the size changes during a walk.
bool is_set_or_frozenset(hv_obj_t o) {
    return hv_obj_is_type(o, &hv_type_set) || hv_obj_is_type(o, &hv_type_frozenset);
}

// The set record of a set, a frozenset or an instance of a user subclass of either; null for anything else.
hv_obj_set_t *native_set_maybe(hv_obj_t o) {
    // Exact types are their own record, so the common case skips the base-class casts.
    if (is_set_or_frozenset(o)) {
        return (hv_obj_set_t *)o;
    }
    hv_obj_t native = hv_obj_cast_to_native_base(o, HV_OBJ_FROM_PTR(&hv_type_set));
    if (native == HV_OBJ_NULL) {
        native = hv_obj_cast_to_native_base(o, HV_OBJ_FROM_PTR(&hv_type_frozenset));
    }
    // Checked only when a native part was found, so an unrelated object yields null, which callers
    // use to tell sets from other iterables.
    if (native != HV_OBJ_NULL) {
        hv_obj_assert_native_inited(native);
    }
    return (hv_obj_set_t *)native;
}

hv_obj_set_t *native_set(hv_obj_t o) { return native_set_maybe(o); }

// n is the starting capacity, not a count of items. Zero is fine for a set that is filled later,
// as the table grows on insertion.
hv_obj_set_t *set_alloc(const hv_obj_type_t *type, size_t n) {
    hv_obj_set_t *o = hv_obj_malloc(hv_obj_set_t, type);
    hv_set_init(&o->set, n);
    return o;
}

// hv_set_lookup returns the stored item or null, so the null test is the membership answer.
bool set_has(hv_obj_set_t *s, hv_obj_t item) { return hv_set_lookup(&s->set, item, HV_MAP_LOOKUP) != HV_OBJ_NULL; }

// A copy of the table (same size and count) in a new object of the source's type.
hv_obj_set_t *set_copy(hv_obj_set_t *self) {
    hv_obj_set_t *o = hv_obj_malloc(hv_obj_set_t, self->base.type);
    // The table is copied as a whole, so alloc has to match the source: walks and lookups use it
    // as the number of slots.
    o->set.alloc = self->set.alloc;
    o->set.used = self->set.used;
    o->set.table = hv_set_copy_table(&self->set);
    return o;
}

// Adds every item of any iterable; items already present are left alone. Passing the set itself is
// harmless to the walk, because every item is found and the size never changes. It writes to the
// record directly, so it also fills a frozenset under construction.
void set_update_from(hv_obj_set_t *self, hv_obj_t iterable_in) {
    hv_obj_iter_buf_t buf;
    hv_obj_t iterable = hv_getiter(iterable_in, &buf);
    hv_obj_t item;
    while ((item = hv_iternext(iterable)) != HV_OBJ_STOP_ITERATION) {
        hv_set_lookup(&self->set, item, HV_MAP_LOOKUP_ADD_IF_NOT_FOUND);
    }
}

void set_print(const hv_print_t *print, hv_obj_t self_in, hv_print_kind_t kind) {
    (void)kind;
    hv_obj_set_t *self = native_set(self_in);
    bool frozen = self->base.type == &hv_type_frozenset;
    // An empty set needs the call form, because {} denotes a dict in Python.
    if (self->set.used == 0) {
        hv_print_str(print, frozen ? "frozenset()" : "set()");
        return;
    }
    if (frozen) {
        hv_print_str(print, "frozenset(");
    }
    hv_print_str(print, "{");
    bool first = true;
    // Items appear in table order, not in the order they were added. A frozenset of 1 and 2 prints
    // as its braces wrapped in frozenset( ).
    for (size_t i = 0; i < self->set.alloc; i++) {
        if (hv_set_slot_is_filled(&self->set, i)) {
            if (!first) {
                hv_print_str(print, ", ");
            }
            first = false;
            hv_obj_print_helper(print, self->set.table[i], PRINT_REPR);
        }
    }
    hv_print_str(print, "}");
    if (frozen) {
        hv_print_str(print, ")");
    }
}

// Serves both set and frozenset; type decides which is made. Duplicates in the argument collapse
// while the set is filled.
hv_obj_t set_make_new(const hv_obj_type_t *type, size_t n_args, size_t n_kw, const hv_obj_t *args) {
    hv_arg_check_num(n_args, n_kw, 0, 1, false);
    hv_obj_set_t *set = set_alloc(type, 0);
    if (n_args == 1) {
        set_update_from(set, args[0]);
    }
    return HV_OBJ_FROM_PTR(set);
}

hv_obj_t set_unary_op(hv_unary_op_t op, hv_obj_t self_in) {
    hv_obj_set_t *self = native_set(self_in);
    switch (op) {
        case HV_UNARY_OP_BOOL:
            return hv_obj_new_bool(self->set.used != 0);
        case HV_UNARY_OP_LEN:
            return hv_obj_new_small_int((hv_int_t)self->set.used);
        case HV_UNARY_OP_HASH: {
            if (self->base.type != &hv_type_frozenset) {
                return HV_OBJ_NULL;  // a set is unhashable
            }
            hv_cstack_check();  // items may be frozensets nested to any depth
            // The type's address is the seed, and so the whole hash of an empty frozenset. Item
            // hashes are then added, because a sum does not depend on order: equal frozensets may
            // hold their items in different slots and must still hash alike. Item hashes 3 and 5
            // give seed + 8 either way. The arithmetic is unsigned, so it wraps on overflow.
            hv_uint_t hash = (hv_uint_t)(uintptr_t)&hv_type_frozenset;
            for (size_t i = 0; i < self->set.alloc; i++) {
                if (hv_set_slot_is_filled(&self->set, i)) {
                    hash += (hv_uint_t)hv_obj_small_int_value(hv_unary_op(HV_UNARY_OP_HASH, self->set.table[i]));
                }
            }
            return hv_obj_new_small_int((hv_int_t)hash);
        }
        default:
            return HV_OBJ_NULL;
    }
}

// Every element of a is in b.
bool set_is_subset(hv_obj_set_t *a, hv_obj_set_t *b) {
    // Looking up an item that is itself a frozenset can compare it with another through
    // set_binary_op, which leads back here once per level of nesting.
    hv_cstack_check();
    // A larger set cannot fit in a smaller one, so {1, 2, 3} against {1, 2} fails without a single
    // lookup.
    if (a->set.used > b->set.used) {
        return false;
    }
    for (size_t i = 0; i < a->set.alloc; i++) {
        // The table has unused slots among the items, so each slot is tested before it is read.
        if (hv_set_slot_is_filled(&a->set, i) && !set_has(b, a->set.table[i])) {
            return false;
        }
    }
    return true;
}

// In place: removes every item of each iterable from self (an argument that is self itself clears it).
void set_diff_update(hv_obj_set_t *self, size_t n, const hv_obj_t *others) {
    for (size_t i = 0; i < n; i++) {
        hv_obj_set_t *other = native_set_maybe(others[i]);
        // Removing items while walking the same set would change its size and make set_it_iternext
        // raise, so this case is handled by clearing. The loop goes on, and later arguments are
        // still walked.
        if (other == self) {
            hv_set_clear(&self->set);
            continue;
        }
        hv_obj_iter_buf_t buf;
        hv_obj_t iterable = hv_getiter(others[i], &buf);
        hv_obj_t item;
        while ((item = hv_iternext(iterable)) != HV_OBJ_STOP_ITERATION) {
            hv_set_lookup(&self->set, item, HV_MAP_LOOKUP_REMOVE_IF_FOUND);
        }
    }
}

// A new set (of self's type) of the items of `other` found in self.
hv_obj_set_t *set_intersect(hv_obj_set_t *self, hv_obj_t other) {
    // Results go to a separate set and self is only read, so other may be self. An item repeated
    // in other is added once.
    hv_obj_set_t *out = set_alloc(self->base.type, 0);
    hv_obj_iter_buf_t buf;
    hv_obj_t iterable = hv_getiter(other, &buf);
    hv_obj_t item;
    while ((item = hv_iternext(iterable)) != HV_OBJ_STOP_ITERATION) {
        if (set_has(self, item)) {
            hv_set_lookup(&out->set, item, HV_MAP_LOOKUP_ADD_IF_NOT_FOUND);
        }
    }
    return out;
}

// Moves the table of from into self and keeps self's identity, so existing references see the new
// contents. The old table is freed first, since the assignment overwrites the only pointer to it
// here. from is then emptied so that the table has a single owner.
void set_replace_table(hv_obj_set_t *self, hv_obj_set_t *from) {
    m_free(self->set.table);
    self->set = from->set;
    from->set.table = nullptr;
    from->set.alloc = 0;
    from->set.used = 0;
}

// Toggles each item of other in self: {1, 2} with {2, 3} loses 2 and gains 3, leaving {1, 3}.
void set_symdiff_update(hv_obj_set_t *self, hv_obj_t other) {
    // A set toggled against itself is empty; walking it while removing its items would trip the
    // size check in set_it_iternext.
    if (native_set_maybe(other) == self) {
        hv_set_clear(&self->set);
        return;
    }
    hv_obj_iter_buf_t buf;
    hv_obj_t iterable = hv_getiter(other, &buf);
    hv_obj_t item;
    while ((item = hv_iternext(iterable)) != HV_OBJ_STOP_ITERATION) {
        hv_set_lookup(&self->set, item, HV_MAP_LOOKUP_ADD_IF_NOT_FOUND_OR_REMOVE_IF_FOUND);
    }
}

hv_obj_t set_binary_op(hv_binary_op_t op, hv_obj_t lhs_in, hv_obj_t rhs) {
    hv_obj_set_t *lhs = native_set(lhs_in);
    // Handled before the operand check, because here rhs is an item to look for and need not be a
    // set.
    if (op == HV_BINARY_OP_CONTAINS) {
        return hv_obj_new_bool(set_has(lhs, rhs));
    }
    hv_obj_set_t *other = native_set_maybe(rhs);
    // Null reports an unsupported operand, so | with a list is refused here although the union
    // method accepts one.
    if (other == nullptr) {
        return HV_OBJ_NULL;
    }
    // In-place operators change a set; on a frozenset they make a new object like the plain operator.
    bool in_place = lhs->base.type == &hv_type_set;
    switch (op) {
        case HV_BINARY_OP_LESS:
            // A strictly smaller count together with the subset test makes a proper subset; {1, 2}
            // < {1, 2} fails on the count.
            return hv_obj_new_bool(lhs->set.used < other->set.used && set_is_subset(lhs, other));
        case HV_BINARY_OP_MORE:
            return hv_obj_new_bool(other->set.used < lhs->set.used && set_is_subset(other, lhs));
        case HV_BINARY_OP_EQUAL:
            // With equal counts, one subset test is enough: no element of the other side can be
            // left over.
            return hv_obj_new_bool(lhs->set.used == other->set.used && set_is_subset(lhs, other));
        case HV_BINARY_OP_LESS_EQUAL:
            return hv_obj_new_bool(set_is_subset(lhs, other));
        case HV_BINARY_OP_MORE_EQUAL:
            return hv_obj_new_bool(set_is_subset(other, lhs));
        case HV_BINARY_OP_INPLACE_OR:
        case HV_BINARY_OP_OR: {
            // The target is lhs itself only for the in-place operator on a set; otherwise it is a
            // copy and lhs stays unchanged.
            hv_obj_set_t *out = op == HV_BINARY_OP_INPLACE_OR && in_place ? lhs : set_copy(lhs);
            set_update_from(out, rhs);
            // lhs may be the record inside a subclass instance, so the in-place result must be
            // lhs_in, the object the caller holds; returning lhs would swap it for the bare inner
            // set.
            return out == lhs ? lhs_in : HV_OBJ_FROM_PTR(out);
        }
        case HV_BINARY_OP_INPLACE_XOR:
        case HV_BINARY_OP_XOR: {
            hv_obj_set_t *out = op == HV_BINARY_OP_INPLACE_XOR && in_place ? lhs : set_copy(lhs);
            // For s ^ s the target is a copy, so walking rhs while toggling does not disturb the
            // walk. For s ^= s the target is rhs's own record, which the helper clears.
            set_symdiff_update(out, rhs);
            return out == lhs ? lhs_in : HV_OBJ_FROM_PTR(out);
        }
        case HV_BINARY_OP_INPLACE_SUBTRACT:
        case HV_BINARY_OP_SUBTRACT: {
            hv_obj_set_t *out = op == HV_BINARY_OP_INPLACE_SUBTRACT && in_place ? lhs : set_copy(lhs);
            set_diff_update(out, 1, &rhs);
            return out == lhs ? lhs_in : HV_OBJ_FROM_PTR(out);
        }
        case HV_BINARY_OP_INPLACE_AND:
        case HV_BINARY_OP_AND: {
            // The intersection is built in full before lhs is touched, even for the in-place form,
            // which then takes over the new table.
            hv_obj_set_t *out = set_intersect(lhs, rhs);
            if (op == HV_BINARY_OP_INPLACE_AND && in_place) {
                set_replace_table(lhs, out);
                return lhs_in;
            }
            return HV_OBJ_FROM_PTR(out);
        }
        default:
            return HV_OBJ_NULL;
    }
}

// The iterator remembers the set's size: an iteration over a set that grew or shrank would skip or repeat
// items.
struct set_it_t {
    hv_obj_base_t base;
    hv_obj_set_t *set;
    size_t cur;
    size_t used;  // the set's size when iteration began; SIZE_MAX once a change has been reported
};
// set_getiter builds the iterator inside the caller's buffer, so it must not outgrow it.
static_assert(sizeof(set_it_t) <= sizeof(hv_obj_iter_buf_t), "fits the iterator buffer");

hv_obj_t set_it_iternext(hv_obj_t self_in) {
    set_it_t *self = (set_it_t *)self_in;
    hv_set_t *s = &self->set->set;
    // A set that began with 3 items and now has 4 fails here. The size is tested before the table
    // is read, on each step.
    if (s->used != self->used) {
        self->used = SIZE_MAX;  // every later step fails too
        hv_raise_RuntimeError(HV_ERROR_TEXT("Set changed size during iteration"));
    }
    for (size_t i = self->cur; i < s->alloc; i++) {
        if (hv_set_slot_is_filled(s, i)) {
            // The next call resumes after this slot, so no slot is visited twice.
            self->cur = i + 1;
            return s->table[i];
        }
    }
    // Parks the cursor at the end, so that another call stops without scanning the table again.
    self->cur = s->alloc;
    return HV_OBJ_STOP_ITERATION;
}

HV_DEFINE_CONST_OBJ_TYPE(set_iter_type, HV_QSTR_iterator, TYPEFLAG_ITER_IS_NEXT, iter, set_it_iternext);

hv_obj_t set_getiter(hv_obj_t set_in, hv_obj_iter_buf_t *iter_buf) {
    // No iterator object is allocated, so the buffer must stay alive as long as the iteration
    // does.
    set_it_t *o = (set_it_t *)iter_buf;
    o->base.type = &set_iter_type;
    o->set = native_set(set_in);
    o->cur = 0;
    o->used = o->set->set.used;
    return HV_OBJ_FROM_PTR(o);
}

// ---- Methods ----

hv_obj_t set_add(hv_obj_t self_in, hv_obj_t item) {
    hv_set_lookup(&native_set(self_in)->set, item, HV_MAP_LOOKUP_ADD_IF_NOT_FOUND);
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_2(set_add_obj, set_add);

hv_obj_t set_clear(hv_obj_t self_in) {
    hv_set_clear(&native_set(self_in)->set);
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_1(set_clear_obj, set_clear);

hv_obj_t set_copy_method(hv_obj_t self_in) { return HV_OBJ_FROM_PTR(set_copy(native_set(self_in))); }
HV_DEFINE_CONST_FUN_OBJ_1(set_copy_obj, set_copy_method);

// The lookup result is ignored, so a missing item is not an error; set_remove differs only in
// that.
hv_obj_t set_discard(hv_obj_t self_in, hv_obj_t item) {
    hv_set_lookup(&native_set(self_in)->set, item, HV_MAP_LOOKUP_REMOVE_IF_FOUND);
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_2(set_discard_obj, set_discard);

hv_obj_t set_remove(hv_obj_t self_in, hv_obj_t item) {
    // One lookup both finds and removes the item; null means it was absent, and the KeyError then
    // carries the item.
    if (hv_set_lookup(&native_set(self_in)->set, item, HV_MAP_LOOKUP_REMOVE_IF_FOUND) == HV_OBJ_NULL) {
        hv_raise_type_arg(&hv_type_KeyError, item);
    }
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_2(set_remove_obj, set_remove);

hv_obj_t set_pop(hv_obj_t self_in) {
    // Which item comes out depends on the table layout, not on insertion order. Null means the set
    // was empty.
    hv_obj_t item = hv_set_remove_first(&native_set(self_in)->set);
    if (item == HV_OBJ_NULL) {
        hv_raise_msg_varg(&hv_type_KeyError, HV_ERROR_TEXT("pop from empty %q"), HV_QSTR_set);
    }
    return item;
}
HV_DEFINE_CONST_FUN_OBJ_1(set_pop_obj, set_pop);

hv_obj_t set_update(size_t n_args, const hv_obj_t *args) {
    hv_obj_set_t *self = native_set(args[0]);
    // args[0] is the set itself, so the others start at 1; with no others the call changes
    // nothing.
    for (size_t i = 1; i < n_args; i++) {
        set_update_from(self, args[i]);
    }
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_VAR(set_update_obj, 1, set_update);

hv_obj_t set_union(hv_obj_t self_in, hv_obj_t other) {
    // Additions go to the copy, so self stays unchanged, and passing self as other simply finds
    // everything already present.
    hv_obj_set_t *out = set_copy(native_set(self_in));
    set_update_from(out, other);
    return HV_OBJ_FROM_PTR(out);
}
HV_DEFINE_CONST_FUN_OBJ_2(set_union_obj, set_union);

hv_obj_t set_difference(size_t n_args, const hv_obj_t *args) {
    hv_obj_set_t *self = native_set(args[0]);
    hv_obj_set_t *out = set_copy(self);
    // An argument that is the set itself empties the copy.
    for (size_t i = 1; i < n_args; i++) {
        // Passing the copy in place of self lets set_diff_update recognise its own target and
        // clear it at once, instead of removing the items one by one.
        hv_obj_t arg = native_set_maybe(args[i]) == self ? HV_OBJ_FROM_PTR(out) : args[i];
        set_diff_update(out, 1, &arg);
    }
    return HV_OBJ_FROM_PTR(out);
}
HV_DEFINE_CONST_FUN_OBJ_VAR(set_difference_obj, 1, set_difference);

hv_obj_t set_difference_update(size_t n_args, const hv_obj_t *args) {
    // Skips args[0], the set being changed, in both the count and the pointer.
    set_diff_update(native_set(args[0]), n_args - 1, args + 1);
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_VAR(set_difference_update_obj, 1, set_difference_update);

hv_obj_t set_intersection(hv_obj_t self_in, hv_obj_t other) {
    return HV_OBJ_FROM_PTR(set_intersect(native_set(self_in), other));
}
HV_DEFINE_CONST_FUN_OBJ_2(set_intersection_obj, set_intersection);

hv_obj_t set_intersection_update(hv_obj_t self_in, hv_obj_t other) {
    hv_obj_set_t *self = native_set(self_in);
    // The new set is complete before self's table is freed. If walking other raises, self keeps
    // its old contents.
    set_replace_table(self, set_intersect(self, other));
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_2(set_intersection_update_obj, set_intersection_update);

hv_obj_t set_symmetric_difference(hv_obj_t self_in, hv_obj_t other) {
    hv_obj_set_t *self = native_set(self_in);
    hv_obj_set_t *out = set_copy(self);
    // As in set_difference, the copy stands in for self, so the helper sees the same record on
    // both sides and clears it.
    set_symdiff_update(out, native_set_maybe(other) == self ? HV_OBJ_FROM_PTR(out) : other);
    return HV_OBJ_FROM_PTR(out);
}
HV_DEFINE_CONST_FUN_OBJ_2(set_symmetric_difference_obj, set_symmetric_difference);

hv_obj_t set_symmetric_difference_update(hv_obj_t self_in, hv_obj_t other) {
    set_symdiff_update(native_set(self_in), other);
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_2(set_symmetric_difference_update_obj, set_symmetric_difference_update);

// Stops at the first shared item, leaving the rest of an iterator argument unread. An empty
// argument is disjoint from everything.
hv_obj_t set_isdisjoint(hv_obj_t self_in, hv_obj_t other) {
    hv_obj_set_t *self = native_set(self_in);
    hv_obj_iter_buf_t buf;
    hv_obj_t iterable = hv_getiter(other, &buf);
    hv_obj_t item;
    while ((item = hv_iternext(iterable)) != HV_OBJ_STOP_ITERATION) {
        if (set_has(self, item)) {
            return hv_const_false;
        }
    }
    return hv_const_true;
}
HV_DEFINE_CONST_FUN_OBJ_2(set_isdisjoint_obj, set_isdisjoint);

// a <= b (subset) or b <= a (superset) where `other` may be any iterable: a non-set becomes a temporary set
// whose table is freed afterwards.
hv_obj_t set_subset_test(hv_obj_t self_in, hv_obj_t other_in, bool superset) {
    hv_obj_set_t *self = native_set(self_in);
    hv_obj_set_t *other = native_set_maybe(other_in);
    // The temporary record lives on the stack; only its table needs to be released.
    hv_obj_set_t tmp;
    bool temporary = other == nullptr;
    if (temporary) {
        tmp.base.type = &hv_type_set;
        hv_set_init(&tmp.set, 0);
        set_update_from(&tmp, other_in);
        other = &tmp;
    }
    // Superset is the same test with the operands swapped: {1, 2}.issuperset([1]) asks whether the
    // temporary {1} is a subset of self.
    bool result = superset ? set_is_subset(other, self) : set_is_subset(self, other);
    if (temporary) {
        hv_set_clear(&tmp.set);
    }
    return hv_obj_new_bool(result);
}

hv_obj_t set_issubset(hv_obj_t self_in, hv_obj_t other) { return set_subset_test(self_in, other, false); }
HV_DEFINE_CONST_FUN_OBJ_2(set_issubset_obj, set_issubset);

hv_obj_t set_issuperset(hv_obj_t self_in, hv_obj_t other) { return set_subset_test(self_in, other, true); }
HV_DEFINE_CONST_FUN_OBJ_2(set_issuperset_obj, set_issuperset);

// Membership through the object's own binary operator (a subclass may override it).
hv_obj_t set_contains(hv_obj_t self_in, hv_obj_t item) { return hv_binary_op(HV_BINARY_OP_CONTAINS, self_in, item); }
HV_DEFINE_CONST_FUN_OBJ_2(set_contains_obj, set_contains);

const hv_rom_map_elem_t set_locals_dict_table[] = {
    {HV_ROM_QSTR(HV_QSTR_add), HV_ROM_PTR(&set_add_obj)},
    {HV_ROM_QSTR(HV_QSTR_clear), HV_ROM_PTR(&set_clear_obj)},
    {HV_ROM_QSTR(HV_QSTR_copy), HV_ROM_PTR(&set_copy_obj)},
    {HV_ROM_QSTR(HV_QSTR_discard), HV_ROM_PTR(&set_discard_obj)},
    {HV_ROM_QSTR(HV_QSTR_difference), HV_ROM_PTR(&set_difference_obj)},
    {HV_ROM_QSTR(HV_QSTR_difference_update), HV_ROM_PTR(&set_difference_update_obj)},
    {HV_ROM_QSTR(HV_QSTR_intersection), HV_ROM_PTR(&set_intersection_obj)},
    {HV_ROM_QSTR(HV_QSTR_intersection_update), HV_ROM_PTR(&set_intersection_update_obj)},
    {HV_ROM_QSTR(HV_QSTR_isdisjoint), HV_ROM_PTR(&set_isdisjoint_obj)},
    {HV_ROM_QSTR(HV_QSTR_issubset), HV_ROM_PTR(&set_issubset_obj)},
    {HV_ROM_QSTR(HV_QSTR_issuperset), HV_ROM_PTR(&set_issuperset_obj)},
    {HV_ROM_QSTR(HV_QSTR_pop), HV_ROM_PTR(&set_pop_obj)},
    {HV_ROM_QSTR(HV_QSTR_remove), HV_ROM_PTR(&set_remove_obj)},
    {HV_ROM_QSTR(HV_QSTR_symmetric_difference), HV_ROM_PTR(&set_symmetric_difference_obj)},
    {HV_ROM_QSTR(HV_QSTR_symmetric_difference_update), HV_ROM_PTR(&set_symmetric_difference_update_obj)},
    {HV_ROM_QSTR(HV_QSTR_union), HV_ROM_PTR(&set_union_obj)},
    {HV_ROM_QSTR(HV_QSTR_update), HV_ROM_PTR(&set_update_obj)},
    {HV_ROM_QSTR(HV_QSTR___contains__), HV_ROM_PTR(&set_contains_obj)},
};
HV_DEFINE_CONST_DICT(set_locals_dict, set_locals_dict_table);

// Leaves out the methods that change the set in place. The entries it has are the same function
// objects as for set; they return frozensets because new sets take the type of the source record.
const hv_rom_map_elem_t frozenset_locals_dict_table[] = {
    {HV_ROM_QSTR(HV_QSTR_copy), HV_ROM_PTR(&set_copy_obj)},
    {HV_ROM_QSTR(HV_QSTR_difference), HV_ROM_PTR(&set_difference_obj)},
    {HV_ROM_QSTR(HV_QSTR_intersection), HV_ROM_PTR(&set_intersection_obj)},
    {HV_ROM_QSTR(HV_QSTR_isdisjoint), HV_ROM_PTR(&set_isdisjoint_obj)},
    {HV_ROM_QSTR(HV_QSTR_issubset), HV_ROM_PTR(&set_issubset_obj)},
    {HV_ROM_QSTR(HV_QSTR_issuperset), HV_ROM_PTR(&set_issuperset_obj)},
    {HV_ROM_QSTR(HV_QSTR_symmetric_difference), HV_ROM_PTR(&set_symmetric_difference_obj)},
    {HV_ROM_QSTR(HV_QSTR_union), HV_ROM_PTR(&set_union_obj)},
    {HV_ROM_QSTR(HV_QSTR___contains__), HV_ROM_PTR(&set_contains_obj)},
};
HV_DEFINE_CONST_DICT(frozenset_locals_dict, frozenset_locals_dict_table);

}  // namespace

HV_DEFINE_CONST_OBJ_TYPE(hv_type_set, HV_QSTR_set, 0, make_new, set_make_new, print, set_print, unary_op, set_unary_op,
    binary_op, set_binary_op, iter, set_getiter, locals_dict, &set_locals_dict);

// Shares its slot functions with set, so they tell the two apart by base.type: that test is what
// makes a frozenset hashable and keeps the in-place operators from changing one.
HV_DEFINE_CONST_OBJ_TYPE(hv_type_frozenset, HV_QSTR_frozenset, TYPEFLAG_EQ_ACROSS_TYPES, make_new, set_make_new, print,
    set_print, unary_op, set_unary_op, binary_op, set_binary_op, iter, set_getiter, locals_dict,
    &frozenset_locals_dict);

hv_obj_t hv_obj_new_set(size_t n_args, const hv_obj_t *items) {
    // Sized for all items up front. Duplicates collapse, so 1, 1, 2 gives a set of two.
    hv_obj_set_t *o = set_alloc(&hv_type_set, n_args);
    for (size_t i = 0; i < n_args; i++) {
        hv_set_lookup(&o->set, items[i], HV_MAP_LOOKUP_ADD_IF_NOT_FOUND);
    }
    return HV_OBJ_FROM_PTR(o);
}

// Does the same as set_add for C++ callers, without the None result.
void hv_obj_set_store(hv_obj_t self_in, hv_obj_t item) {
    hv_set_lookup(&native_set(self_in)->set, item, HV_MAP_LOOKUP_ADD_IF_NOT_FOUND);
}
