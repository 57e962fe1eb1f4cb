// Classes and instances. A user class is an ordinary type record whose slots are the generic functions
// below; each looks up the matching special method by name in the class and its bases, or forwards to a
// native base that implements the slot itself.
#include "py/argcheck.h"
#include "py/hvprint.h"
#include "py/objlist.h"
#include "py/objtype.h"

#include <string.h>

#include "py/builtin.h"
#include "py/objfun.h"
#include "py/objint.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/runtime.h"
#include "py/stackctrl.h"

namespace {

// Declared ahead of its definition because the address of native_base_init_wrapper_obj is needed
// much earlier: stored in subobj[0], it marks an instance whose native part has not been built.
// hv_obj_class_lookup, hv_obj_instance_make_new and hv_obj_assert_native_inited compare against
// it.
hv_obj_t native_base_init_wrapper(size_t n_args, const hv_obj_t *args, hv_map_t *kw_args);
HV_DEFINE_CONST_FUN_OBJ_KW(native_base_init_wrapper_obj, 1, native_base_init_wrapper);

// type_make_new sets TYPEFLAG_USER_CLASS on the classes it builds, so a type without it is native.
// The test also guards casts: an object may be read as hv_obj_instance_t only when its type is not
// native.
bool is_native_type(const hv_obj_type_t *type) { return !(type->flags & TYPEFLAG_USER_CLASS); }

// The native base of a class hierarchy, and how many there are.
size_t instance_count_native_bases(const hv_obj_type_t *type, const hv_obj_type_t **last_native_base) {
    // Worked example: for class A(list) and class B(A, C) with a plain C, B has a tuple of bases.
    // A leads to list and counts 1, C has no parent and counts 0, so B counts 1. *last_native_base
    // is written only when a native base is found, so callers that test it must set it to null
    // first.
    size_t n = 0;
    for (;;) {
        if (type == &hv_type_object) {
            return n;
        }
        // The walk ends at the first native type on a path. Its own parents are not followed,
        // because one native sub-object covers everything that type inherits.
        if (is_native_type(type)) {
            *last_native_base = type;
            return n + 1;
        }
        if (!HV_OBJ_TYPE_HAS_SLOT(type, parent)) {
            return n;
        }
        const void *parent = HV_OBJ_TYPE_GET_SLOT(type, parent);
        // The parent slot holds either one type or a tuple of types. Both records begin with
        // hv_obj_base_t, so the type word there tells them apart before any cast.
        if (((const hv_obj_base_t *)parent)->type == &hv_type_tuple) {
            const hv_obj_tuple_t *t = (const hv_obj_tuple_t *)parent;
            hv_cstack_check();  // each base is counted by recursion, as deep as classes nest
            for (size_t i = 0; i < t->len; i++) {
                n += instance_count_native_bases((const hv_obj_type_t *)t->items[i], last_native_base);
            }
            return n;
        }
        type = (const hv_obj_type_t *)parent;
    }
}

// What a member found in the namespace of `type` binds to for the instance `obj`: a member of a native
// base works on the native sub-object (native methods only ever see their own record; the sub-object must
// have been built), anything else on the instance.
hv_obj_t bind_target(hv_obj_instance_t *obj, const hv_obj_type_t *type) {
    // obj is null when hv_obj_instance_make_new looks up __new__ before an instance exists. The
    // last test matters because only an instance of a user class has subobj; reading it from
    // another record would go past its end.
    if (obj != nullptr && is_native_type(type) && type != &hv_type_object && !is_native_type(obj->base.type)) {
        hv_obj_assert_native_inited(obj->subobj[0]);
        return obj->subobj[0];
    }
    return HV_OBJ_FROM_PTR(obj);
}

// A type record keeps a small index for each slot, and offset is the position of that index byte
// within the record. Index 0 means that the slot is empty.
uint8_t slot_index_at(const hv_obj_type_t *type, size_t offset) { return *((const uint8_t *)type + offset); }

}  // namespace

// Searches depth first, bases from left to right. The caller must null dest beforehand. Afterwards
// a null dest[0] means not found, HV_OBJ_SENTINEL means that a native base implements the slot
// given by slot_offset, and anything else is the member, with its self in dest[1] when it was
// bound.
void hv_obj_class_lookup(class_lookup_data *lookup, const hv_obj_type_t *type) {
    for (;;) {
        // A slot_offset of 0 turns the slot test off and leaves a search by name alone. The test
        // comes before the namespace of the same type, so a native type's slot wins over a method
        // of the same name in its locals_dict.
        if (lookup->slot_offset != 0 && is_native_type(type)) {
            bool has = slot_index_at(type, lookup->slot_offset) != 0;
            // A type with one of these flags counts as iterable whatever its slot index says.
            if (lookup->slot_offset == HV_OBJ_TYPE_OFFSETOF_SLOT(iter)
                && (type->flags & (TYPEFLAG_ITER_IS_NEXT | TYPEFLAG_ITER_IS_PAIR))) {
                has = true;
            }
            // object is left out so that its make_new slot does not hide its Python-level __init__
            // and __new__. A search that starts at object goes on to its namespace instead.
            if (has && type != &hv_type_object) {
                lookup->dest[0] = HV_OBJ_SENTINEL;
                return;
            }
        }
        if (HV_OBJ_TYPE_HAS_SLOT(type, locals_dict)) {
            hv_map_t *locals_map = &HV_OBJ_TYPE_GET_SLOT(type, locals_dict)->map;
            hv_map_elem_t *elem = hv_map_lookup_name(locals_map, lookup->attr);
            if (elem != nullptr) {
                // When the search is on a class, lookup->obj is the class where it began, not the
                // base where the member was found. Passing that class on lets a class method
                // inherited from a base bind to the derived class.
                if (lookup->is_type) {
                    const hv_obj_type_t *org_type = (const hv_obj_type_t *)lookup->obj;
                    hv_convert_member_lookup(HV_OBJ_NULL, org_type, elem->value, lookup->dest);
                } else if (hv_obj_is_type(elem->value, &hv_type_property)) {
                    lookup->dest[0] = elem->value;
                } else {
                    hv_convert_member_lookup(bind_target(lookup->obj, type), type, elem->value, lookup->dest);
                }
                return;
            }
        }
        // The native sub-object: only an instance of a class has one (super() may carry a type as its
        // object), and it is not there before the native base has been initialised.
        if (lookup->obj != nullptr && !lookup->is_type && is_native_type(type) && type != &hv_type_object
            && !is_native_type(lookup->obj->base.type)
            && lookup->obj->subobj[0] != HV_OBJ_FROM_PTR(&native_base_init_wrapper_obj)) {
            // The sub-object is asked as an object in its own right, so attributes that its type
            // answers in other ways than through locals_dict are found too.
            hv_load_method_maybe(lookup->obj->subobj[0], lookup->attr, lookup->dest);
            if (lookup->dest[0] != HV_OBJ_NULL) {
                return;
            }
        }
        if (!HV_OBJ_TYPE_HAS_SLOT(type, parent)) {
            return;
        }
        const void *parent = HV_OBJ_TYPE_GET_SLOT(type, parent);
        if (((const hv_obj_base_t *)parent)->type == &hv_type_tuple) {
            const hv_obj_tuple_t *t = (const hv_obj_tuple_t *)parent;
            // The last base is left to the next round of the outer loop, which saves stack on long
            // single chains. A tuple here has at least two items, since type_make_new stores a
            // single base directly and no parent slot at all for an empty tuple.
            for (size_t i = 0; i + 1 < t->len; i++) {
                // object is passed over wherever it stands among the bases. Otherwise its default
                // methods would hide those of the bases after it.
                if (t->items[i] == HV_OBJ_FROM_PTR(&hv_type_object)) {
                    continue;
                }
                hv_cstack_check();  // every base but the last is searched by recursion, as deep as classes nest
                hv_obj_class_lookup(lookup, (const hv_obj_type_t *)t->items[i]);
                if (lookup->dest[0] != HV_OBJ_NULL) {
                    return;
                }
            }
            type = (const hv_obj_type_t *)t->items[t->len - 1];
        } else {
            type = (const hv_obj_type_t *)parent;
        }
        if (type == &hv_type_object) {
            return;
        }
    }
}

namespace {

// The common way to search for an instance's member: it clears both result entries, as
// hv_obj_class_lookup requires, so dest needs room for two. self may be null when there is no
// instance yet.
void lookup_in(hv_obj_t self, const hv_obj_type_t *type, qstr attr, size_t slot_offset, hv_obj_t *dest) {
    dest[0] = HV_OBJ_NULL;
    dest[1] = HV_OBJ_NULL;
    class_lookup_data lookup = {(hv_obj_instance_t *)self, attr, slot_offset, dest, false};
    hv_obj_class_lookup(&lookup, type);
}

// Every special method of an instance is called here; its function may be native (another instance, a
// builtin) and so never reach the depth check of bytecode calls.
hv_obj_t call_with_self(hv_obj_t *member, size_t n_args, const hv_obj_t *args) {
    hv_cstack_check();
    // member[0] function, member[1] self or null
    hv_obj_t buf[4];
    // The call array holds the function, self and the arguments, so the four entries on the C
    // stack serve up to two arguments. With three, 3 + 2 = 5 entries are needed and come from the
    // pystack, which must be released after the call.
    hv_obj_t *a = n_args + 2 <= 4 ? buf : (hv_obj_t *)hv_pystack_alloc((n_args + 2) * sizeof(hv_obj_t));
    a[0] = member[0];
    a[1] = member[1];
    if (n_args != 0) {  // args may be null when there are none
        memcpy(a + 2, args, n_args * sizeof(hv_obj_t));
    }
    hv_obj_t res = hv_call_method_n_kw(n_args, 0, a);
    if (a != buf) {
        hv_pystack_free(a);
    }
    return res;
}

// A read-only copy of a map as a new dictionary: later changes to the map do not show in it.
hv_obj_t fixed_snapshot(const hv_map_t *map) {
    hv_obj_t d = hv_obj_new_dict(map->used);
    // The table is walked over alloc, not used, because filled entries may have gaps between them.
    // used only gives the size of the new dictionary.
    for (size_t i = 0; i < map->alloc; i++) {
        if (hv_map_slot_is_filled(map, i)) {
            hv_obj_dict_store(d, map->table[i].key, map->table[i].value);
        }
    }
    // The flag goes on last, after the stores that fill the copy. type_attr and
    // hv_obj_instance_attr answer __dict__ with such a copy, so writing through it cannot bypass
    // setters or the special-accessor flag.
    hv_obj_dict_get_map(d)->is_fixed = 1;
    return d;
}

// The native sub-object of an instance whose class has a native base (raises until it is built).
hv_obj_t native_of(const hv_obj_instance_t *self) {
    // Callers must know that the class has a native base, because subobj[0] is allocated only
    // then. An HV_OBJ_SENTINEL from hv_obj_class_lookup is enough proof.
    hv_obj_assert_native_inited(self->subobj[0]);
    return self->subobj[0];
}

// The self argument for `fun` acting on `obj`: a native function (a native type's property accessor) gets
// the native sub-object of an instance whose class has a native base, a Python function the instance.
hv_obj_t self_for(hv_obj_t fun, hv_obj_t obj) {
    // Example: for a subclass of a native type, a native getter expects the native record and gets
    // subobj[0], while a getter written in Python gets the instance, with its members. For a class
    // without a native base the count is 0 and the instance is passed to both.
    if (hv_obj_is_obj(fun) && (hv_obj_get_type(fun)->flags & TYPEFLAG_NATIVE_FUNCTION) && hv_obj_is_obj(obj)
        && !is_native_type(hv_obj_get_type(obj))) {
        const hv_obj_type_t *native_base = nullptr;
        if (instance_count_native_bases(hv_obj_get_type(obj), &native_base) != 0) {
            return native_of((hv_obj_instance_t *)obj);
        }
    }
    return obj;
}

// The descriptor method `name` of a member (dest[0] null when it has none). A class stored as a member
// is no descriptor: its own __get__ and __set__ are for its instances.
void descriptor_method(hv_obj_t member, qstr name, hv_obj_t *dest) {
    hv_cstack_check();  // loading the method may find another descriptor, which may be the member itself
    dest[0] = dest[1] = HV_OBJ_NULL;
    if (hv_obj_is_obj(member) && !hv_obj_is_type(member, &hv_type_type)) {
        hv_load_method_maybe(member, name, dest);
    }
}

// A member found for `obj` without binding (dest[1] null): a property answers its getter's result, another
// object with __get__ the result of __get__(obj, owner); anything else stays as it is.
void descriptor_get(hv_obj_t obj, hv_obj_t owner, hv_obj_t *dest) {
    hv_obj_t member = dest[0];
    if (hv_obj_is_type(member, &hv_type_property)) {
        const hv_obj_t *proxy = hv_obj_property_get(member);
        // None in proxy[0] means that the property was made without a getter. That is an error
        // rather than a missing attribute, so __getattr__ is not consulted for it.
        if (proxy[0] == hv_const_none) {
            hv_raise_AttributeError(HV_ERROR_TEXT("unreadable attribute"));
        }
        dest[0] = hv_call_function_1(proxy[0], self_for(proxy[0], obj));
        return;
    }
    hv_obj_t get[4];
    descriptor_method(member, HV_QSTR___get__, get);
    if (get[0] != HV_OBJ_NULL) {
        // descriptor_method filled entries 0 and 1 with the function and its self; the two
        // arguments follow directly, the layout that hv_call_method_n_kw reads. dest[1] stays
        // null, since the result is a finished value and not a method to bind.
        get[2] = obj;
        get[3] = owner;
        dest[0] = hv_call_method_n_kw(2, 0, get);
    }
}

// ---- Instances ----

void instance_print(const hv_print_t *print, hv_obj_t self_in, hv_print_kind_t kind) {
    hv_obj_instance_t *self = (hv_obj_instance_t *)self_in;
    // PRINT_STR asks for __str__; other kinds ask for __repr__. If __str__ is found neither in a
    // class nor as a native print slot, the next search tries __repr__, and when that fails too
    // the default text with name and address is printed.
    qstr meth = (kind == PRINT_STR) ? HV_QSTR___str__ : HV_QSTR___repr__;
    hv_obj_t member[2];
    lookup_in(self_in, self->base.type, meth, HV_OBJ_TYPE_OFFSETOF_SLOT(print), member);
    if (member[0] == HV_OBJ_NULL && kind == PRINT_STR) {
        lookup_in(self_in, self->base.type, HV_QSTR___repr__, HV_OBJ_TYPE_OFFSETOF_SLOT(print), member);
    }
    if (member[0] == HV_OBJ_SENTINEL) {
        hv_obj_t sub = native_of(self);
        // The native exception knows only its own type, so for kinds other than PRINT_STR the name
        // of the user class is written here. PRINT_EXC_SUBCLASS is then added to kind to tell the
        // native printer that it works for a subclass.
        if (hv_obj_is_exception_instance(sub)) {
            if (kind != PRINT_STR) {
                hv_printf(print, "%q", (qstr)self->base.type->name);
            }
            kind = (hv_print_kind_t)(kind | PRINT_EXC_SUBCLASS);
        }
        hv_obj_print_helper(print, sub, kind);
        return;
    }
    if (member[0] != HV_OBJ_NULL) {
        hv_obj_t r = call_with_self(member, 0, nullptr);
        // The text is printed with PRINT_STR even for __repr__, because the method has already
        // produced the final form. Printing its result as a repr would put quotes around it.
        hv_obj_print_helper(print, r, PRINT_STR);
        return;
    }
    hv_printf(print, "<%q object at %p>", (qstr)self->base.type->name, self);
}

// A unary operator on the native sub-object. The numeric conversions are answered by converting the
// native value, since the number types convert their own values without asking their unary slot.
hv_obj_t native_unary_op(hv_unary_op_t op, hv_obj_t native) {
    // A value that does not convert answers null, the same as an unsupported operator, instead of
    // raising here.
    if (op == HV_UNARY_OP_FLOAT_MAYBE) {
        hv_float_t f;
        return hv_obj_get_float_maybe(native, &f) ? hv_obj_new_float(f) : HV_OBJ_NULL;
    }
    if (op == HV_UNARY_OP_INT_MAYBE) {
        if (hv_obj_is_small_int(native) || hv_obj_is_type(native, &hv_type_int)) {
            return native;
        }
        if (hv_obj_is_float(native)) {
            return hv_obj_new_int_from_float(hv_obj_float_get(native));
        }
    }
    return hv_unary_op(op, native);
}

// Answers null when the operator is not supported. A method found by name is called and its result
// checked or converted according to op, because native callers rely on the kind of value they get;
// a native base's slot is answered by native_unary_op.
hv_obj_t instance_unary_op(hv_unary_op_t op, hv_obj_t self_in) {
    hv_obj_instance_t *self = (hv_obj_instance_t *)self_in;
    qstr name = hv_unary_op_method_name[op];
    if (name == HV_QSTRnull) {
        return HV_OBJ_NULL;
    }
    hv_obj_t member[2];
    lookup_in(self_in, self->base.type, name, HV_OBJ_TYPE_OFFSETOF_SLOT(unary_op), member);
    if (member[0] == HV_OBJ_SENTINEL) {
        return native_unary_op(op, native_of(self));
    }
    if (member[0] != HV_OBJ_NULL) {
        hv_obj_t val = call_with_self(member, 0, nullptr);
        // __hash__ may return an integer of any size; the truncating read keeps the low bits
        // instead of raising on a large one.
        if (op == HV_UNARY_OP_HASH) {
            return hv_obj_new_small_int(hv_obj_get_int_truncated(val));
        }
        // A conversion to int must give an integer. Without this check any object returned by the
        // method would be passed on as a number.
        if (op == HV_UNARY_OP_INT_MAYBE && !hv_obj_is_small_int(val) && !hv_obj_is_type(val, &hv_type_int)) {
            hv_raise_TypeError(nullptr);
        }
        // Native code sizes buffers and loops by a length: it must be a small non-negative integer.
        if (op == HV_UNARY_OP_LEN) {
            if (!hv_obj_is_small_int(val)) {
                hv_raise_TypeError(nullptr);
            }
            if (hv_obj_small_int_value(val) < 0) {
                hv_raise_ValueError(nullptr);
            }
        }
        // The result is reduced to True or False by its truth value, so code that compares with
        // the two constants works for any object the method returns.
        if (op == HV_UNARY_OP_BOOL) {
            return hv_obj_new_bool(hv_obj_is_true(val));
        }
        return val;
    }
    // An instance without __hash__ is hashed by address, but only if its class has no __eq__.
    // Objects that compare equal by their own rule could have different addresses, so such a class
    // answers null and is unhashable. The name lookup uses slot offset 0, so a native slot does
    // not count as __eq__.
    if (op == HV_UNARY_OP_HASH) {
        lookup_in(self_in, self->base.type, HV_QSTR___eq__, 0, member);
        if (member[0] == HV_OBJ_NULL) {
            // The shift drops the lowest address bit and the mask keeps 30 bits, which gives a
            // non-negative small integer. For address 0x20001230 the shift gives 0x10000918, and
            // the mask leaves it unchanged.
            return hv_obj_new_small_int((hv_int_t)((hv_uint_t)self_in >> 1) & 0x3fffffff);
        }
    }
    return HV_OBJ_NULL;
}

// Null means that the operator is not supported for this pair. For the reversed operators lhs_in
// is still the instance, although it stood on the right in the source expression.
hv_obj_t instance_binary_op(hv_binary_op_t op, hv_obj_t lhs_in, hv_obj_t rhs_in) {
    hv_obj_instance_t *lhs = (hv_obj_instance_t *)lhs_in;
    // The bound is tested before op is used as an index into hv_binary_op_method_name; operators
    // after the reversed block have no special method here.
    if (op > HV_BINARY_OP_REVERSE_POWER) {
        return HV_OBJ_NULL;
    }
    qstr name = hv_binary_op_method_name[op];
    if (name == HV_QSTRnull) {
        return HV_OBJ_NULL;
    }
    hv_obj_t member[2];
    lookup_in(lhs_in, lhs->base.type, name, HV_OBJ_TYPE_OFFSETOF_SLOT(binary_op), member);
    if (member[0] == HV_OBJ_SENTINEL) {
        hv_obj_t native = native_of(lhs);
        // Subtracting the distance between the two blocks turns a reversed operator into its
        // normal one, so both blocks must list the operators in the same order. For 3 - x, where x
        // wraps the native 5, op is the reversed subtraction and rhs_in is 3; the call becomes 3 -
        // 5 and gives -2.
        if (op >= HV_BINARY_OP_REVERSE_OR) {
            // Native types answer only the normal operators: other OP native is the reflected operation.
            return hv_binary_op((hv_binary_op_t)(op - (HV_BINARY_OP_REVERSE_OR - HV_BINARY_OP_OR)), rhs_in, native);
        }
        hv_obj_t res = hv_binary_op(op, native, rhs_in);
        // An in-place operator that updated the native object answers the instance, which stays bound.
        return res == native && op >= HV_BINARY_OP_INPLACE_OR && op <= HV_BINARY_OP_INPLACE_POWER ? lhs_in : res;
    }
    if (member[0] != HV_OBJ_NULL) {
        hv_obj_t res = call_with_self(member, 1, &rhs_in);
        // The result of __contains__ becomes a bool before the test for NotImplemented, so that
        // test does not apply to the in operator.
        if (op == HV_BINARY_OP_CONTAINS) {
            return hv_obj_new_bool(hv_obj_is_true(res));
        }
        // NotImplemented becomes null, the same answer as for a missing method, so the caller
        // handles both cases in one way.
        if (res == hv_const_notimplemented) {
            return HV_OBJ_NULL;
        }
        return res;
    }
    return HV_OBJ_NULL;
}

// value encodes the operation: HV_OBJ_SENTINEL loads, null deletes and anything else is stored.
// The same code is passed on unchanged to a native subscr slot, which follows the same convention.
hv_obj_t instance_subscr(hv_obj_t self_in, hv_obj_t index, hv_obj_t value) {
    hv_obj_instance_t *self = (hv_obj_instance_t *)self_in;
    hv_obj_t member[2];
    qstr name = value == HV_OBJ_SENTINEL ? HV_QSTR___getitem__
                : value == HV_OBJ_NULL   ? HV_QSTR___delitem__
                                         : HV_QSTR___setitem__;
    lookup_in(self_in, self->base.type, name, HV_OBJ_TYPE_OFFSETOF_SLOT(subscr), member);
    if (member[0] == HV_OBJ_SENTINEL) {
        // The native object itself, as for every other forwarded slot: a native subscription that does
        // not cast its argument must never read an instance record as its own.
        hv_obj_t native = native_of(self);
        return HV_OBJ_TYPE_GET_SLOT(hv_obj_get_type(native), subscr)(native, index, value);
    }
    if (member[0] == HV_OBJ_NULL) {
        return HV_OBJ_NULL;
    }
    hv_obj_t args[2] = {index, value};
    // Loads and deletes pass the index alone, because value is then a marker and must not reach
    // Python code as an argument.
    hv_obj_t res = call_with_self(member, value == HV_OBJ_SENTINEL || value == HV_OBJ_NULL ? 1 : 2, args);
    // Null would mean that subscription is not supported, so a successful store or delete answers
    // None and drops whatever the method returned.
    return value == HV_OBJ_SENTINEL ? res : hv_const_none;
}

hv_int_t instance_get_buffer(hv_obj_t self_in, hv_buffer_info_t *bufinfo, hv_uint_t flags) {
    hv_obj_instance_t *self = (hv_obj_instance_t *)self_in;
    hv_obj_t member[2];
    // Buffers have no special method, so the search is by slot only and HV_QSTRnull stands in for
    // the name. A result other than the sentinel means no buffer, which the nonzero return
    // reports.
    lookup_in(self_in, self->base.type, HV_QSTRnull, HV_OBJ_TYPE_OFFSETOF_SLOT(buffer), member);
    if (member[0] == HV_OBJ_SENTINEL) {
        hv_obj_t native = native_of(self);
        return HV_OBJ_TYPE_GET_SLOT(hv_obj_get_type(native), buffer)(native, bufinfo, flags);
    }
    return 1;
}

// This is what super().__init__(...) calls when the base is native. It runs the native type's
// make_new on the arguments after self and keeps the result in subobj[0], from where the
// forwarding slot functions use it.
hv_obj_t native_base_init_wrapper(size_t n_args, const hv_obj_t *args, hv_map_t *kw_args) {
    // super() with a class as its object hands that class here: only an instance has a native part.
    const hv_obj_type_t *native_base = nullptr;
    if (!hv_obj_is_obj(args[0]) || is_native_type(hv_obj_get_type(args[0]))
        || instance_count_native_bases(hv_obj_get_type(args[0]), &native_base) == 0) {
        hv_raise_TypeError(HV_ERROR_TEXT("arg must be user-type"));
    }
    hv_obj_instance_t *self = (hv_obj_instance_t *)args[0];
    size_t n_kw = kw_args != nullptr ? kw_args->used : 0;
    // Room for the positional arguments without self and for two entries per keyword, plus one so
    // that the size is not zero. With only self and no keywords that is 0 + 0 + 1 = 1 entry.
    hv_obj_t *a = (hv_obj_t *)hv_pystack_alloc((n_args - 1 + 2 * n_kw + 1) * sizeof(hv_obj_t));
    memcpy(a, args + 1, (n_args - 1) * sizeof(hv_obj_t));
    size_t k = 0;
    // make_new takes keywords as key and value pairs right after the positional arguments. For
    // args (self, 1) and one keyword k=2, n_args - 1 is 1, so a[0] is 1, a[1] is the key k and
    // a[2] is 2.
    for (size_t i = 0; kw_args != nullptr && i < kw_args->alloc; i++) {
        if (hv_map_slot_is_filled(kw_args, i)) {
            a[n_args - 1 + 2 * k] = kw_args->table[i].key;
            a[n_args - 1 + 2 * k + 1] = kw_args->table[i].value;
            k++;
        }
    }
    // subobj[0] is set only once make_new has returned. If the native constructor raises, the
    // marker or the earlier sub-object stays in place; a second successful call replaces the
    // sub-object.
    self->subobj[0] = HV_OBJ_TYPE_GET_SLOT(native_base, make_new)(native_base, n_args - 1, n_kw, a);
    hv_pystack_free(a);
    return hv_const_none;
}

// ---- Descriptor types ----

hv_obj_t static_class_method_make_new(const hv_obj_type_t *type, size_t n_args, size_t n_kw, const hv_obj_t *args) {
    hv_arg_check_num(n_args, n_kw, 1, 1, false);
    // staticmethod and classmethod share this constructor and record. The type passed in is what
    // tells them apart later, when the member is bound.
    hv_obj_static_class_method_t *o = hv_obj_malloc(hv_obj_static_class_method_t, type);
    o->fun = args[0];
    return HV_OBJ_FROM_PTR(o);
}

// proxy holds the getter, setter and deleter in that order, with None for one that was not given.
// The doc argument is accepted but not kept.
hv_obj_t property_make_new(const hv_obj_type_t *type, size_t n_args, size_t n_kw, const hv_obj_t *args) {
    static const hv_arg_t allowed[] = {
        {HV_QSTR_, HV_ARG_OBJ, {.u_rom_obj = hv_const_none}},
        {HV_QSTR_, HV_ARG_OBJ, {.u_rom_obj = hv_const_none}},
        {HV_QSTR_, HV_ARG_OBJ, {.u_rom_obj = hv_const_none}},
        {HV_QSTR_doc, HV_ARG_OBJ, {.u_rom_obj = hv_const_none}},
    };
    hv_arg_val_t vals[4];
    hv_arg_parse_all_kw_array(n_args, n_kw, args, 4, allowed, vals);
    hv_obj_property_t *o = hv_obj_malloc(hv_obj_property_t, type);
    o->proxy[0] = vals[0].u_obj;
    o->proxy[1] = vals[1].u_obj;
    o->proxy[2] = vals[2].u_obj;
    return HV_OBJ_FROM_PTR(o);
}

// Returns a new property that differs from self_in in one function. The original stays unchanged,
// so a subclass can derive a property with another setter from its base's without affecting the
// base. which is the proxy index: 0 getter, 1 setter, 2 deleter.
hv_obj_t property_with(hv_obj_t self_in, size_t which, hv_obj_t fun) {
    hv_obj_property_t *o = hv_obj_malloc(hv_obj_property_t, &hv_type_property);
    memcpy(o->proxy, ((hv_obj_property_t *)self_in)->proxy, sizeof o->proxy);
    o->proxy[which] = fun;
    return HV_OBJ_FROM_PTR(o);
}
hv_obj_t property_getter(hv_obj_t self_in, hv_obj_t f) { return property_with(self_in, 0, f); }
hv_obj_t property_setter(hv_obj_t self_in, hv_obj_t f) { return property_with(self_in, 1, f); }
hv_obj_t property_deleter(hv_obj_t self_in, hv_obj_t f) { return property_with(self_in, 2, f); }
HV_DEFINE_CONST_FUN_OBJ_2(property_getter_obj, property_getter);
HV_DEFINE_CONST_FUN_OBJ_2(property_setter_obj, property_setter);
HV_DEFINE_CONST_FUN_OBJ_2(property_deleter_obj, property_deleter);
const hv_rom_map_elem_t property_locals_dict_table[] = {
    {HV_ROM_QSTR(HV_QSTR_getter), HV_ROM_PTR(&property_getter_obj)},
    {HV_ROM_QSTR(HV_QSTR_setter), HV_ROM_PTR(&property_setter_obj)},
    {HV_ROM_QSTR(HV_QSTR_deleter), HV_ROM_PTR(&property_deleter_obj)},
};
HV_DEFINE_CONST_DICT(property_locals_dict, property_locals_dict_table);

// ---- Bound methods ----

hv_obj_t bound_meth_call(hv_obj_t self_in, size_t n_args, size_t n_kw, const hv_obj_t *args) {
    hv_obj_bound_meth_t *self = (hv_obj_bound_meth_t *)self_in;
    return hv_call_method_self_n_kw(self->meth, self->self, n_args, n_kw, args);
}

hv_obj_t bound_meth_unary_op(hv_unary_op_t op, hv_obj_t self_in) {
    hv_obj_bound_meth_t *self = (hv_obj_bound_meth_t *)self_in;
    if (op == HV_UNARY_OP_HASH) {
        // Two bound methods that compare equal have the same function and the same self, so mixing
        // the two addresses gives them the same hash, as use as dictionary keys requires.
        return hv_obj_new_small_int((hv_int_t)(((hv_uint_t)self->meth ^ (hv_uint_t)self->self) >> 1));
    }
    return HV_OBJ_NULL;
}

hv_obj_t bound_meth_binary_op(hv_binary_op_t op, hv_obj_t lhs_in, hv_obj_t rhs_in) {
    if (op != HV_BINARY_OP_EQUAL || !hv_obj_is_type(rhs_in, &hv_type_bound_meth)) {
        return HV_OBJ_NULL;
    }
    // Bound methods are allocated as new records by hv_obj_new_bound_meth, so comparing the
    // records themselves would make obj.f == obj.f false. Both parts are compared by identity, not
    // by their own __eq__.
    hv_obj_bound_meth_t *l = (hv_obj_bound_meth_t *)lhs_in, *r = (hv_obj_bound_meth_t *)rhs_in;
    return hv_obj_new_bool(l->meth == r->meth && l->self == r->self);
}

// Loads are passed on to the underlying function, so its attributes can be read through the bound
// method. For a store or delete dest[0] is left non-null, which reports a failure.
void bound_meth_attr(hv_obj_t self_in, qstr attr, hv_obj_t *dest) {
    if (dest[0] != HV_OBJ_NULL) {
        return;
    }
    hv_load_method_maybe(((hv_obj_bound_meth_t *)self_in)->meth, attr, dest);
}

// ---- super ----

hv_obj_t super_make_new(const hv_obj_type_t *type, size_t n_args, size_t n_kw, const hv_obj_t *args) {
    (void)type;
    hv_arg_check_num(n_args, n_kw, 2, 2, false);
    if (!hv_obj_is_type(args[0], &hv_type_type)) {
        hv_raise_TypeError(HV_ERROR_TEXT("first argument to super() must be type"));
    }
    // The second argument may be an instance or a class, as in a class method. Either way the
    // class concerned must derive from the first argument, since the later search starts at the
    // bases of that first class.
    hv_obj_t obj_type = hv_obj_is_type(args[1], &hv_type_type) ? args[1] : HV_OBJ_FROM_PTR(hv_obj_get_type(args[1]));
    if (!hv_obj_is_subclass_fast(obj_type, args[0])) {
        hv_raise_TypeError(nullptr);
    }
    hv_obj_super_t *o = hv_obj_malloc(hv_obj_super_t, &hv_type_super);
    o->type = args[0];
    o->obj = args[1];
    return HV_OBJ_FROM_PTR(o);
}

void super_print(const hv_print_t *print, hv_obj_t self_in, hv_print_kind_t kind) {
    (void)kind;
    hv_obj_super_t *self = (hv_obj_super_t *)self_in;
    hv_print_str(print, "<super: ");
    hv_obj_print_helper(print, (hv_obj_t)self->type, PRINT_STR);
    hv_print_str(print, ", ");
    hv_obj_print_helper(print, self->obj, PRINT_STR);
    hv_print_str(print, ">");
}

// Starts at the direct bases of self->type, so the class's own version of the method is passed
// over. Only those bases and their ancestors are searched, whatever the object's own class: for
// D(B, C), super(B, d) does not visit C unless C is also a base of B.
void super_attr(hv_obj_t self_in, qstr attr, hv_obj_t *dest) {
    if (dest[0] != HV_OBJ_NULL) {
        return;  // stores and deletes fail
    }
    hv_obj_super_t *self = (hv_obj_super_t *)self_in;
    const hv_obj_type_t *type = (const hv_obj_type_t *)self->type;
    // With a class as its object (super() in a class method or __new__) members are found as on a class:
    // functions unbound, native methods checking their first argument, class methods bound to that class.
    bool obj_is_type = hv_obj_is_type(self->obj, &hv_type_type);
    // A native type constructs through its make_new slot, so for __init__ that slot is searched as
    // well. A match comes back as the sentinel and is replaced below by the wrapper that builds
    // the sub-object.
    class_lookup_data lookup = {(hv_obj_instance_t *)self->obj, attr,
        attr == HV_QSTR___init__ ? (size_t)HV_OBJ_TYPE_OFFSETOF_SLOT(make_new) : 0, dest, obj_is_type};
    if (HV_OBJ_TYPE_HAS_SLOT(type, parent)) {
        const void *parent = HV_OBJ_TYPE_GET_SLOT(type, parent);
        if (((const hv_obj_base_t *)parent)->type == &hv_type_tuple) {
            const hv_obj_tuple_t *t = (const hv_obj_tuple_t *)parent;
            for (size_t i = 0; i < t->len; i++) {
                if (t->items[i] == HV_OBJ_FROM_PTR(&hv_type_object)) {
                    continue;
                }
                hv_obj_class_lookup(&lookup, (const hv_obj_type_t *)t->items[i]);
                if (dest[0] != HV_OBJ_NULL) {
                    break;
                }
            }
        } else if (parent != &hv_type_object) {
            hv_obj_class_lookup(&lookup, (const hv_obj_type_t *)parent);
        }
    }
    if (dest[0] == HV_OBJ_SENTINEL) {
        dest[0] = HV_OBJ_FROM_PTR(&native_base_init_wrapper_obj);
        dest[1] = self->obj;
        return;
    }
    if (dest[0] != HV_OBJ_NULL) {
        // An unbound result may be a property or another descriptor, which is resolved with the
        // original object as its target. With a class as the object it is returned unresolved, as
        // in a lookup on a class.
        if (dest[1] == HV_OBJ_NULL && !obj_is_type) {
            descriptor_get(self->obj, HV_OBJ_FROM_PTR(hv_obj_get_type(self->obj)), dest);
        }
        return;
    }
    // Last, object's own namespace (a search that starts at object looks into it).
    hv_obj_class_lookup(&lookup, &hv_type_object);
}

// ---- type ----

void type_print(const hv_print_t *print, hv_obj_t self_in, hv_print_kind_t kind) {
    (void)kind;
    hv_printf(print, "<class '%q'>", (qstr)((const hv_obj_type_t *)self_in)->name);
}

// Tells whether storing value under key in a class forces its instances onto the slow attribute
// path. True for __setattr__ and __delattr__, for a property, and for an object that has at least
// one of __get__, __set__ and __delete__.
bool needs_special_accessors(qstr key, hv_obj_t value) {
    if (key == HV_QSTR___setattr__ || key == HV_QSTR___delattr__ || hv_obj_is_type(value, &hv_type_property)) {
        return true;
    }
    // Small values and ordinary Python functions are the common case and are dismissed before the
    // three attribute lookups below.
    if (!hv_obj_is_obj(value) || hv_obj_is_type(value, &hv_type_fun_bc)) {
        return false;
    }
    static const uint16_t names[] = {HV_QSTR___get__, HV_QSTR___set__, HV_QSTR___delete__};
    for (uint16_t q : names) {
        hv_obj_t dest[2];
        hv_load_method_protected(value, q, dest, true);
        if (dest[0] != HV_OBJ_NULL) {
            return true;
        }
    }
    return false;
}

hv_obj_t type_make_new(const hv_obj_type_t *type_in, size_t n_args, size_t n_kw, const hv_obj_t *args) {
    (void)type_in;
    // The maximum equals n_args, so this call rejects keyword arguments alone; the accepted
    // counts, 1 and 3, are tested below.
    hv_arg_check_num(n_args, n_kw, 0, n_args, false);
    if (n_args == 1) {
        return HV_OBJ_FROM_PTR(hv_obj_get_type(args[0]));
    }
    if (n_args != 3) {
        hv_raise_TypeError(HV_ERROR_TEXT("type takes 1 or 3 arguments"));
    }
    qstr name = hv_obj_str_get_qstr(args[0]);
    hv_obj_t bases_tuple = args[1];
    hv_obj_t locals_dict = args[2];
    if (!hv_obj_is_type(bases_tuple, &hv_type_tuple)
        || !(hv_obj_is_type(locals_dict, &hv_type_dict) || hv_obj_is_type(locals_dict, &hv_type_ordereddict))) {
        hv_raise_TypeError(nullptr);
    }
    uint16_t base_flags = 0;
    size_t bases_len;
    hv_obj_t *bases_items;
    hv_obj_tuple_get(bases_tuple, &bases_len, &bases_items);
    for (size_t i = 0; i < bases_len; i++) {
        if (!hv_obj_is_type(bases_items[i], &hv_type_type)) {
            hv_raise_TypeError(nullptr);
        }
        hv_obj_type_t *t = (hv_obj_type_t *)bases_items[i];
        if (!HV_OBJ_TYPE_HAS_SLOT(t, make_new)) {
            hv_raise_msg_varg(
                &hv_type_TypeError, HV_ERROR_TEXT("type '%q' isn't an acceptable base type"), (qstr)t->name);
        }
        // The mark lets type_attr refuse a special accessor that is added to a base later. Flags
        // are copied to a subclass when it is created, so an existing subclass would not notice
        // the change. Native records are constant data and are not written to.
        if (t->flags & TYPEFLAG_USER_CLASS) {
            t->flags |= TYPEFLAG_SUBCLASSED;
        }
        base_flags |= t->flags & TYPEFLAG_SPECIAL_ACCESSORS;
    }
    // Ten slots, then the parent when there are bases and the protocol when the first base has one.
    bool has_protocol = bases_len > 0 && HV_OBJ_TYPE_HAS_SLOT((const hv_obj_type_t *)bases_items[0], protocol);
    // A class without bases needs 10 slots, one with bases 11, and 12 when its first base also has
    // a protocol. The record is allocated to exactly this size, so a slot added below must be
    // counted here too.
    size_t n_slots = 10 + (bases_len > 0) + has_protocol;
    hv_obj_full_type_t *o = (hv_obj_full_type_t *)m_malloc(sizeof(hv_obj_type_t) + n_slots * sizeof(void *));
    o->base.type = &hv_type_type;
    // base_flags carries TYPEFLAG_SPECIAL_ACCESSORS over from the bases, so attribute code can
    // test the class's own flag without walking its bases.
    o->flags =
        TYPEFLAG_USER_CLASS | TYPEFLAG_EQ_IRREFLEXIVE | TYPEFLAG_EQ_ACROSS_TYPES | TYPEFLAG_EQ_HAS_NE | base_flags;
    o->name = (uint16_t)name;
    HV_OBJ_TYPE_SET_SLOT(o, make_new, hv_obj_instance_make_new, 0);
    HV_OBJ_TYPE_SET_SLOT(o, print, instance_print, 1);
    HV_OBJ_TYPE_SET_SLOT(o, call, hv_obj_instance_call, 2);
    HV_OBJ_TYPE_SET_SLOT(o, unary_op, instance_unary_op, 3);
    HV_OBJ_TYPE_SET_SLOT(o, binary_op, instance_binary_op, 4);
    HV_OBJ_TYPE_SET_SLOT(o, attr, hv_obj_instance_attr, 5);
    HV_OBJ_TYPE_SET_SLOT(o, subscr, instance_subscr, 6);
    HV_OBJ_TYPE_SET_SLOT(o, iter, hv_obj_instance_getiter, 7);
    HV_OBJ_TYPE_SET_SLOT(o, buffer, instance_get_buffer, 8);
    HV_OBJ_TYPE_SET_SLOT(o, locals_dict, locals_dict, 9);
    // Position 11 is right for the protocol because has_protocol can be true only when there are
    // bases, and then the parent has taken position 10.
    if (bases_len > 0) {
        // A single base is stored directly and a tuple only for two or more. The walks over parent
        // depend on this: they tell the forms apart by type and read the tuple's last item without
        // testing for an empty one.
        HV_OBJ_TYPE_SET_SLOT(o, parent, bases_len == 1 ? bases_items[0] : bases_tuple, 10);
        if (has_protocol) {
            HV_OBJ_TYPE_SET_SLOT(
                o, protocol, HV_OBJ_TYPE_GET_SLOT((const hv_obj_type_t *)bases_items[0], protocol), 11);
        }
    }
    // Set-name callbacks and the special-accessor flag, from the namespace.
    hv_map_t *locals_map = hv_obj_dict_get_map(locals_dict);
    // The callbacks are collected first and run after the loop, because a __set_name__ method may
    // add to or remove from the namespace, which would disturb a walk over its table.
    hv_obj_t set_names = HV_OBJ_NULL;
    for (size_t i = 0; i < locals_map->alloc; i++) {
        if (!hv_map_slot_is_filled(locals_map, i)) {
            continue;
        }
        hv_obj_t key = locals_map->table[i].key, value = locals_map->table[i].value;
        if (!(o->flags & TYPEFLAG_SPECIAL_ACCESSORS) && hv_obj_is_qstr(key)
            && needs_special_accessors(hv_obj_qstr_value(key), value)) {
            o->flags |= TYPEFLAG_SPECIAL_ACCESSORS;
        }
        if (hv_obj_is_obj(value) && !hv_obj_is_type(value, &hv_type_fun_bc)) {
            hv_obj_t dest[2];
            hv_load_method_protected(value, HV_QSTR___set_name__, dest, true);
            if (dest[0] != HV_OBJ_NULL) {
                if (set_names == HV_OBJ_NULL) {
                    set_names = hv_obj_new_list(0, nullptr);
                }
                // The list holds a value and its name alternately, which is why the loop that runs
                // the callbacks advances by two.
                hv_obj_list_append(set_names, value);
                hv_obj_list_append(set_names, key);
            }
        }
    }
    const hv_obj_type_t *native_base = nullptr;
    // The count starts from the new record and so needs its parent slot to be filled in. An
    // instance has room for one native sub-object: class D(list, dict) counts 2 and is refused.
    if (instance_count_native_bases((const hv_obj_type_t *)o, &native_base) > 1) {
        hv_raise_TypeError(HV_ERROR_TEXT("multiple bases have instance lay-out conflict"));
    }
    hv_map_elem_t *elem = hv_map_lookup_name(locals_map, HV_QSTR___new__);
    // A plain function, also one closed over the class cell (a __new__ that calls super()).
    if (elem != nullptr
        && (hv_obj_get_type(elem->value)->name == HV_QSTR_function || hv_obj_is_type(elem->value, &hv_type_closure))) {
        // Wrapping makes __new__ a static method without a decorator, so it is not bound when
        // looked up and gets the class as an explicit first argument. The namespace entry itself
        // is replaced, and with it the one in the dictionary passed to type(), which the class
        // uses directly.
        hv_obj_static_class_method_t *sm = hv_obj_malloc(hv_obj_static_class_method_t, &hv_type_staticmethod);
        sm->fun = elem->value;
        elem->value = HV_OBJ_FROM_PTR(sm);
    }
    if (set_names != HV_OBJ_NULL) {
        size_t n;
        hv_obj_t *items;
        hv_obj_get_array(set_names, &n, &items);
        for (size_t i = 0; i < n; i += 2) {
            hv_obj_t dest[4];
            // The method is loaded again at the time of the call, after the class has passed its
            // checks. The callback receives the finished class in dest[2] and the name the value
            // was stored under in dest[3].
            hv_load_method(items[i], HV_QSTR___set_name__, dest);
            dest[2] = HV_OBJ_FROM_PTR(o);
            dest[3] = items[i + 1];
            hv_call_method_n_kw(2, 0, dest);
        }
    }
    return HV_OBJ_FROM_PTR(o);
}

// Calling a class creates an instance through its make_new slot: hv_obj_instance_make_new for a
// user class, the native constructor otherwise. self is passed along, so one constructor can serve
// several types.
hv_obj_t type_call(hv_obj_t self_in, size_t n_args, size_t n_kw, const hv_obj_t *args) {
    const hv_obj_type_t *self = (const hv_obj_type_t *)self_in;
    if (!HV_OBJ_TYPE_HAS_SLOT(self, make_new)) {
        hv_raise_msg_varg(&hv_type_TypeError, HV_ERROR_TEXT("can't create '%q' instances"), (qstr)self->name);
    }
    return HV_OBJ_TYPE_GET_SLOT(self, make_new)(self, n_args, n_kw, args);
}

void type_attr(hv_obj_t self_in, qstr attr, hv_obj_t *dest) {
    hv_obj_type_t *self = (hv_obj_type_t *)self_in;
    if (dest[0] == HV_OBJ_NULL) {
        if (attr == HV_QSTR___name__) {
            dest[0] = hv_obj_new_qstr(self->name);
            return;
        }
        if (attr == HV_QSTR___bases__) {
            // object is the root and has no bases. Another type without a parent slot answers
            // (object,), and a single parent is wrapped in a tuple of one, so the result is a
            // tuple in each case.
            if (self == &hv_type_object) {
                dest[0] = hv_const_empty_tuple;
                return;
            }
            if (!HV_OBJ_TYPE_HAS_SLOT(self, parent)) {
                hv_obj_t o = HV_OBJ_FROM_PTR(&hv_type_object);
                dest[0] = hv_obj_new_tuple(1, &o);
                return;
            }
            hv_obj_t parent = (hv_obj_t)HV_OBJ_TYPE_GET_SLOT(self, parent);
            dest[0] = hv_obj_is_type(parent, &hv_type_tuple) ? parent : hv_obj_new_tuple(1, &parent);
            return;
        }
        if (attr == HV_QSTR___dict__) {
            if (!HV_OBJ_TYPE_HAS_SLOT(self, locals_dict)) {
                dest[0] = HV_OBJ_FROM_PTR(&hv_const_empty_dict_obj);
                return;
            }
            hv_obj_dict_t *locals = HV_OBJ_TYPE_GET_SLOT(self, locals_dict);
            // A fixed namespace cannot change and is returned itself. A class whose namespace can
            // change answers a read-only copy, so additions have to come through the store path
            // below, which keeps the accessor flag right.
            dest[0] = locals->map.is_fixed ? HV_OBJ_FROM_PTR(locals) : fixed_snapshot(&locals->map);
            return;
        }
        // The class is both the object and the starting point, with is_type set, so functions come
        // back unbound. A null dest[0] afterwards means not found.
        class_lookup_data lookup = {(hv_obj_instance_t *)self_in, attr, 0, dest, true};
        hv_obj_class_lookup(&lookup, self);
        return;
    }
    // Store or delete.
    if (!HV_OBJ_TYPE_HAS_SLOT(self, locals_dict)) {
        return;
    }
    // From here on, dest[0] left non-null reports that the store or delete was refused, and null
    // reports success. The namespace of a native type is fixed and takes the first way.
    hv_obj_dict_t *locals = HV_OBJ_TYPE_GET_SLOT(self, locals_dict);
    if (locals->map.is_fixed) {
        return;
    }
    if (dest[1] == HV_OBJ_NULL) {
        // Removing the last special accessor does not clear TYPEFLAG_SPECIAL_ACCESSORS. Instances
        // then still take the slower path, with the same results.
        hv_map_elem_t *elem = hv_map_lookup(&locals->map, hv_obj_new_qstr(attr), HV_MAP_LOOKUP_REMOVE_IF_FOUND);
        if (elem != nullptr) {
            dest[0] = HV_OBJ_NULL;
        }
        return;
    }
    if (!(self->flags & TYPEFLAG_SPECIAL_ACCESSORS) && needs_special_accessors(attr, dest[1])) {
        // Subclasses copied the flag when they were created. Example: after class B(A), storing a
        // property in an A that had no special accessor raises here, because instances of B would
        // ignore its setter. If A already had the flag, B has it too and the store is allowed.
        if (self->flags & TYPEFLAG_SUBCLASSED) {
            hv_raise_msg(
                &hv_type_AttributeError, HV_ERROR_TEXT("can't add special method to already-subclassed class"));
        }
        self->flags |= TYPEFLAG_SPECIAL_ACCESSORS;
    }
    hv_map_lookup(&locals->map, hv_obj_new_qstr(attr), HV_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = dest[1];
    dest[0] = HV_OBJ_NULL;
}

// ---- object ----

hv_obj_t object_make_new(const hv_obj_type_t *type, size_t n_args, size_t n_kw, const hv_obj_t *args) {
    (void)args;
    hv_arg_check_num(n_args, n_kw, 0, 0, false);
    hv_obj_base_t *o = (hv_obj_base_t *)m_malloc(sizeof(hv_obj_base_t));
    o->type = type;
    return HV_OBJ_FROM_PTR(o);
}

hv_obj_t object___init__(hv_obj_t self) {
    (void)self;
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_1(object___init___obj, object___init__);

// Allocates an instance without running __init__. If the class has a native base, subobj[0] still
// holds the marker afterwards, and hv_obj_instance_make_new or super().__init__() has to build the
// native part.
hv_obj_t object___new__(hv_obj_t cls) {
    if (!hv_obj_is_type(cls, &hv_type_type) || !(((hv_obj_type_t *)cls)->flags & TYPEFLAG_USER_CLASS)) {
        hv_raise_TypeError(HV_ERROR_TEXT("__new__ arg must be a user-type"));
    }
    const hv_obj_type_t *native_base;
    return HV_OBJ_FROM_PTR(hv_obj_new_instance((const hv_obj_type_t *)cls, &native_base));
}
HV_DEFINE_CONST_FUN_OBJ_1(object___new___fun_obj, object___new__);
// Stored as a static method so that a lookup gives the bare function. hv_obj_instance_make_new
// recognises that inner function, not this wrapper, and allocates directly instead of calling it.
const hv_obj_static_class_method_t object___new___obj = {{&hv_type_staticmethod}, HV_ROM_PTR(&object___new___fun_obj)};

// Checks that the record really is an instance before its member map is used; other objects have
// no such map.
hv_map_t *user_members(hv_obj_t self_in, hv_obj_t name) {
    if (!(hv_obj_get_type(self_in)->flags & TYPEFLAG_USER_CLASS)) {
        hv_raise_TypeError(HV_ERROR_TEXT("arg must be user-type"));
    }
    if (!hv_obj_is_str(name)) {
        hv_raise_TypeError(nullptr);
    }
    return &((hv_obj_instance_t *)self_in)->members;
}

hv_obj_t object___setattr__(hv_obj_t self_in, hv_obj_t attr, hv_obj_t value) {
    // Writes straight to the member map, past properties and the class's own __setattr__. A custom
    // __setattr__ can therefore store its value through here without calling itself again.
    hv_map_lookup(user_members(self_in, attr), attr, HV_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = value;
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_3(object___setattr___obj, object___setattr__);

hv_obj_t object___delattr__(hv_obj_t self_in, hv_obj_t attr) {
    if (hv_map_lookup(user_members(self_in, attr), attr, HV_MAP_LOOKUP_REMOVE_IF_FOUND) == nullptr) {
        hv_raise_AttributeError(HV_ERROR_TEXT("no such attribute"));
    }
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_2(object___delattr___obj, object___delattr__);

// The general walk stops before object, so these entries are found only when a search starts at
// object itself: an attribute of object, or the last step of super_attr. Creating an instance and
// plain stores do not depend on finding them.
const hv_rom_map_elem_t object_locals_dict_table[] = {
    {HV_ROM_QSTR(HV_QSTR___init__), HV_ROM_PTR(&object___init___obj)},
    {HV_ROM_QSTR(HV_QSTR___new__), HV_ROM_PTR(&object___new___obj)},
    {HV_ROM_QSTR(HV_QSTR___setattr__), HV_ROM_PTR(&object___setattr___obj)},
    {HV_ROM_QSTR(HV_QSTR___delattr__), HV_ROM_PTR(&object___delattr___obj)},
};
HV_DEFINE_CONST_DICT(object_locals_dict, object_locals_dict_table);

// ---- The __getitem__ iterator ----

struct getitem_iter_t {
    // The array has the layout that hv_call_method_n_kw expects, so each step calls it in place
    // without building an argument list.
    hv_obj_base_t base;
    hv_obj_t args[3];  // bound __getitem__ (function, self), index
};
// hv_obj_new_getitem_iter puts this record into a buffer of that fixed size, so a field added here
// must still fit.
static_assert(sizeof(getitem_iter_t) <= sizeof(hv_obj_iter_buf_t), "fits the iterator buffer");

hv_obj_t getitem_iternext(hv_obj_t self_in) {
    getitem_iter_t *self = (getitem_iter_t *)self_in;
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        hv_obj_t value = hv_call_method_n_kw(1, 0, self->args);
        // The index advances only after a successful call. For a sequence of two items, indexes 0
        // and 1 give values and index 2 raises IndexError, which ends the iteration with the index
        // still at 2.
        self->args[2] = hv_obj_new_small_int(hv_obj_small_int_value(self->args[2]) + 1);
        // nlr lives in this stack frame, so it has to be taken off the handler chain before the
        // function returns.
        nlr_pop();
        return value;
    }
    hv_obj_t exc = (hv_obj_t)nlr.ret_val;
    // IndexError is how a sequence reports its end, and StopIteration is accepted as well. Any
    // other exception is raised again for the caller.
    if (hv_obj_exception_match(exc, HV_OBJ_FROM_PTR(&hv_type_StopIteration))
        || hv_obj_exception_match(exc, HV_OBJ_FROM_PTR(&hv_type_IndexError))) {
        return HV_OBJ_STOP_ITERATION;
    }
    nlr_jump(exc);
}

// With TYPEFLAG_ITER_IS_NEXT the iter slot holds the function that gives the next item, and the
// object is its own iterator.
HV_DEFINE_CONST_OBJ_TYPE(hv_type_getitem_iter, HV_QSTR_iterator, TYPEFLAG_ITER_IS_NEXT, iter, getitem_iternext);

}  // namespace

// ---- Public ----

hv_obj_instance_t *hv_obj_new_instance(const hv_obj_type_t *cls, const hv_obj_type_t **native_base) {
    *native_base = nullptr;
    // type_make_new refuses classes with more than one native base, so the count is 0 or 1 and
    // adds at most one trailing entry for subobj[0].
    size_t num_native = instance_count_native_bases(cls, native_base);
    hv_obj_instance_t *o =
        (hv_obj_instance_t *)hv_obj_malloc_helper(sizeof(hv_obj_instance_t) + num_native * sizeof(hv_obj_t), cls);
    hv_map_init(&o->members, 0);
    if (num_native != 0) {
        o->subobj[0] = HV_OBJ_FROM_PTR(&native_base_init_wrapper_obj);
    }
    return o;
}

// Creates an instance in three steps: __new__ or a plain allocation, then __init__, then the
// native sub-object if __init__ did not build it.
hv_obj_t hv_obj_instance_make_new(const hv_obj_type_t *self, size_t n_args, size_t n_kw, const hv_obj_t *args) {
    const hv_obj_type_t *native_base = nullptr;
    hv_obj_instance_t *o;
    hv_obj_t init_fn[2];
    lookup_in(HV_OBJ_NULL, self, HV_QSTR___new__, HV_OBJ_TYPE_OFFSETOF_SLOT(make_new), init_fn);
    // In these three cases there is no __new__ written in Python to call: none was found, a native
    // base answered with its make_new slot, or it is object's own. The instance is then allocated
    // directly.
    if (init_fn[0] == HV_OBJ_NULL || init_fn[0] == HV_OBJ_SENTINEL
        || init_fn[0] == HV_OBJ_FROM_PTR(&object___new___fun_obj)) {
        o = hv_obj_new_instance(self, &native_base);
    } else {
        // One entry for the class, then the positional arguments and two entries per keyword. Two
        // positional arguments and one keyword give 1 + 2 + 2 = 5 entries, and n - 1 = 4 of them
        // are copied from args.
        size_t n = 1 + n_args + 2 * n_kw;
        hv_obj_t *a = (hv_obj_t *)hv_pystack_alloc(n * sizeof(hv_obj_t));
        a[0] = HV_OBJ_FROM_PTR(self);
        memcpy(a + 1, args, (n - 1) * sizeof(hv_obj_t));
        hv_obj_t new_ret = hv_call_function_n_kw(init_fn[0], n_args + 1, n_kw, a);
        hv_pystack_free(a);
        // When __new__ returns an object of another type, that object is the result and __init__
        // is not run. The comparison is exact, and it makes the cast below valid.
        if (hv_obj_get_type(new_ret) != self) {
            return new_ret;
        }
        o = (hv_obj_instance_t *)new_ret;
        // The allocation took place inside __new__, so native_base is still null and has to be
        // found for the last step.
        instance_count_native_bases(self, &native_base);
    }
    init_fn[0] = init_fn[1] = HV_OBJ_NULL;
    // Slot offset 0 keeps a native base's make_new out of this search. If just that slot exists,
    // no __init__ is found and the last step constructs the native part.
    lookup_in(HV_OBJ_FROM_PTR(o), self, HV_QSTR___init__, 0, init_fn);
    if (init_fn[0] != HV_OBJ_NULL) {
        hv_obj_t ret;
        // Without arguments the two lookup results already form a complete call array, so no copy
        // is needed.
        if (n_args == 0 && n_kw == 0) {
            ret = hv_call_method_n_kw(0, 0, init_fn);
        } else {
            size_t n = 2 + n_args + 2 * n_kw;
            hv_obj_t *a = (hv_obj_t *)hv_pystack_alloc(n * sizeof(hv_obj_t));
            a[0] = init_fn[0];
            a[1] = init_fn[1];
            memcpy(a + 2, args, (n - 2) * sizeof(hv_obj_t));
            ret = hv_call_method_n_kw(n_args, n_kw, a);
            hv_pystack_free(a);
        }
        if (ret != hv_const_none) {
            hv_raise_msg_varg(
                &hv_type_TypeError, HV_ERROR_TEXT("__init__() should return None, not '%s'"), hv_obj_get_type_str(ret));
        }
    }
    // Reached with the marker still in place when no __init__ ran or it did not call
    // super().__init__(). For class L(list) with no __init__, L([1, 2]) builds the list from [1,
    // 2] here. native_base must be tested first, since subobj[0] exists only if there is a native
    // base.
    if (native_base != nullptr && o->subobj[0] == HV_OBJ_FROM_PTR(&native_base_init_wrapper_obj)) {
        o->subobj[0] = HV_OBJ_TYPE_GET_SLOT(native_base, make_new)(native_base, n_args, n_kw, args);
    }
    return HV_OBJ_FROM_PTR(o);
}

namespace {

// A member of the instance: remembered under its class, whose instances mostly have their members in the
// same slots.
inline hv_map_elem_t *member_lookup(hv_obj_instance_t *self, qstr attr, hv_map_lookup_kind_t kind = HV_MAP_LOOKUP) {
    return hv_map_lookup_name_as(&self->members, self->base.type, attr, kind);
}

}  // namespace

hv_obj_t hv_obj_instance_member(hv_obj_t self_in, qstr attr) {
    // What hv_load_method_maybe answers before the attribute slot, and the slot's own special names.
    if (attr == HV_QSTR___class__ || attr == HV_QSTR___dict__) {
        return HV_OBJ_NULL;
    }
    hv_map_elem_t *elem = member_lookup((hv_obj_instance_t *)self_in, attr);
    return elem != nullptr ? elem->value : HV_OBJ_NULL;
}

// A shortcut for frequent loads. False does not mean that the attribute is missing, only that the
// full path must decide, and dest is then left untouched. Whatever is answered here must agree
// with hv_obj_instance_attr.
bool hv_obj_instance_load_common(hv_obj_t self_in, qstr attr, hv_obj_t *dest) {
    if (attr == HV_QSTR___class__ || attr == HV_QSTR___dict__) {
        return false;
    }
    hv_map_elem_t *elem = member_lookup((hv_obj_instance_t *)self_in, attr);
    if (elem != nullptr) {
        dest[0] = elem->value;
        dest[1] = HV_OBJ_NULL;
        return true;
    }
    // The class lookup's path through classes whose namespace is all it searches.
    const hv_obj_type_t *type = ((hv_obj_instance_t *)self_in)->base.type;
    for (;;) {
        // The slot is read without a test because the loop stays on user classes, and
        // type_make_new gives those a locals_dict. self_in must therefore be an instance of a user
        // class.
        elem = hv_map_lookup_name(&HV_OBJ_TYPE_GET_SLOT(type, locals_dict)->map, attr);
        if (elem != nullptr) {
            // Only a plain Python function can be bound by simply putting self beside it.
            // Properties, static methods, class methods and other values need the conversion done
            // on the full path.
            if (!hv_obj_is_type(elem->value, &hv_type_fun_bc)) {
                return false;
            }
            dest[0] = elem->value;
            dest[1] = self_in;
            return true;
        }
        if (!HV_OBJ_TYPE_HAS_SLOT(type, parent)) {
            return false;
        }
        const void *parent = HV_OBJ_TYPE_GET_SLOT(type, parent);
        if (((const hv_obj_base_t *)parent)->type == &hv_type_tuple) {
            return false;
        }
        type = (const hv_obj_type_t *)parent;
        if (!(type->flags & TYPEFLAG_USER_CLASS)) {
            return false;  // `object` or a native base
        }
    }
}

bool hv_obj_instance_store_common(hv_obj_t self_in, qstr attr, hv_obj_t value) {
    hv_obj_instance_t *self = (hv_obj_instance_t *)self_in;
    // Deletes, and classes that may have setters or their own __setattr__, go to
    // hv_obj_instance_attr. Storing directly in those cases would bypass that code.
    if (value == HV_OBJ_NULL || (self->base.type->flags & TYPEFLAG_SPECIAL_ACCESSORS)) {
        return false;
    }
    member_lookup(self, attr, HV_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = value;
    return true;
}

// dest selects the operation: a null dest[0] loads, otherwise dest[1] is stored, or the attribute
// is deleted if dest[1] is null. A load reports success with a non-null dest[0], a store or delete
// with a null one.
void hv_obj_instance_attr(hv_obj_t self_in, qstr attr, hv_obj_t *dest) {
    hv_obj_instance_t *self = (hv_obj_instance_t *)self_in;
    const hv_obj_type_t *type = self->base.type;
    if (dest[0] == HV_OBJ_NULL) {
        hv_map_elem_t *elem = member_lookup(self, attr);
        if (elem != nullptr) {
            dest[0] = elem->value;
            return;
        }
        if (attr == HV_QSTR___dict__) {
            dest[0] = fixed_snapshot(&self->members);
            return;
        }
        class_lookup_data lookup = {self, attr, 0, dest, false};
        hv_obj_class_lookup(&lookup, type);
        hv_obj_t member = dest[0];
        if (member != HV_OBJ_NULL) {
            // Without the flag no class in the hierarchy holds a descriptor, so the check is
            // skipped. A non-null dest[1] marks a bound method, which needs no further resolving.
            if ((type->flags & TYPEFLAG_SPECIAL_ACCESSORS) && dest[1] == HV_OBJ_NULL) {
                descriptor_get(self_in, HV_OBJ_FROM_PTR(type), dest);
            }
            return;
        }
        // The runtime probes for these names itself, as descriptor_method does. If they reached
        // __getattr__, a class that answers every name would look like a descriptor, and the
        // search for __getattr__ could lead back here.
        if (attr == HV_QSTR___getattr__ || attr == HV_QSTR___get__ || attr == HV_QSTR___set__
            || attr == HV_QSTR___delete__ || attr == HV_QSTR___set_name__ || attr == HV_QSTR___setattr__
            || attr == HV_QSTR___delattr__) {
            return;
        }
        // Three entries: the function and self from the lookup, then the attribute name as the
        // single argument.
        hv_obj_t dest2[3];
        lookup_in(self_in, type, HV_QSTR___getattr__, 0, dest2);
        if (dest2[0] != HV_OBJ_NULL) {
            dest2[2] = hv_obj_new_qstr(attr);
            dest[0] = hv_call_method_n_kw(1, 0, dest2);
        }
        return;
    }
    // Store (dest[1] = value) or delete (dest[1] = null).
    if (type->flags & TYPEFLAG_SPECIAL_ACCESSORS) {
        hv_obj_t member[2];
        lookup_in(self_in, type, attr, 0, member);
        if (member[0] != HV_OBJ_NULL) {
            if (hv_obj_is_type(member[0], &hv_type_property)) {
                const hv_obj_t *proxy = hv_obj_property_get(member[0]);
                hv_obj_t fn = dest[1] == HV_OBJ_NULL ? proxy[2] : proxy[1];
                // A property without the needed setter or deleter refuses the operation. dest[0]
                // stays non-null, and nothing is written to the member map under the property's
                // name.
                if (fn == hv_const_none) {
                    return;
                }
                if (dest[1] == HV_OBJ_NULL) {
                    hv_call_function_1(fn, self_for(fn, self_in));
                } else {
                    hv_call_function_2(fn, self_for(fn, self_in), dest[1]);
                }
                dest[0] = HV_OBJ_NULL;
                return;
            }
            // A bound result is a method and not a descriptor, so the store goes on and may put a
            // member of the same name on the instance.
            if (member[1] == HV_OBJ_NULL) {
                hv_obj_t m[4];
                descriptor_method(member[0], dest[1] == HV_OBJ_NULL ? HV_QSTR___delete__ : HV_QSTR___set__, m);
                if (m[0] != HV_OBJ_NULL) {
                    m[2] = self_in;
                    m[3] = dest[1];
                    // __delete__ takes only the instance, so the null in m[3] is not counted as an
                    // argument; __set__ takes the instance and the value.
                    hv_call_method_n_kw(dest[1] == HV_OBJ_NULL ? 1 : 2, 0, m);
                    dest[0] = HV_OBJ_NULL;
                    return;
                }
            }
        }
        hv_obj_t m[4];
        lookup_in(self_in, type, dest[1] == HV_OBJ_NULL ? HV_QSTR___delattr__ : HV_QSTR___setattr__, 0, m);
        // object's own versions do the same as the direct store and delete below, so calling them
        // would gain nothing.
        if (m[0] != HV_OBJ_NULL && m[0] != HV_OBJ_FROM_PTR(&object___setattr___obj)
            && m[0] != HV_OBJ_FROM_PTR(&object___delattr___obj)) {
            m[2] = hv_obj_new_qstr(attr);
            m[3] = dest[1];
            hv_call_method_n_kw(dest[1] == HV_OBJ_NULL ? 1 : 2, 0, m);
            dest[0] = HV_OBJ_NULL;
            return;
        }
    }
    if (dest[1] == HV_OBJ_NULL) {
        // Deleting a name that is not in the member map leaves dest[0] non-null, which reports the
        // failure. A member of the class is not removed through an instance.
        if (hv_map_lookup(&self->members, hv_obj_new_qstr(attr), HV_MAP_LOOKUP_REMOVE_IF_FOUND) != nullptr) {
            dest[0] = HV_OBJ_NULL;
        }
        return;
    }
    member_lookup(self, attr, HV_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = dest[1];
    dest[0] = HV_OBJ_NULL;
}

hv_obj_t hv_obj_instance_call(hv_obj_t self_in, size_t n_args, size_t n_kw, const hv_obj_t *args) {
    hv_cstack_check();  // __call__ may be another instance, or this one
    hv_obj_instance_t *self = (hv_obj_instance_t *)self_in;
    hv_obj_t member[2];
    lookup_in(self_in, self->base.type, HV_QSTR___call__, HV_OBJ_TYPE_OFFSETOF_SLOT(call), member);
    if (member[0] == HV_OBJ_NULL) {
        hv_raise_msg_varg(&hv_type_TypeError, HV_ERROR_TEXT("'%q' object isn't callable"), (qstr)self->base.type->name);
    }
    if (member[0] == HV_OBJ_SENTINEL) {
        return hv_call_function_n_kw(native_of(self), n_args, n_kw, args);
    }
    // With no self to pass, as for a static method or a callable object stored under __call__, the
    // arguments go through unchanged. In the bound case self is put in front of them.
    if (member[1] == HV_OBJ_NULL) {
        return hv_call_function_n_kw(member[0], n_args, n_kw, args);
    }
    return hv_call_method_self_n_kw(member[0], member[1], n_args, n_kw, args);
}

// Uses the same search as hv_obj_instance_call, so an object counts as callable exactly when that
// function would not raise its "isn't callable" error. Nothing is called here.
bool hv_obj_instance_is_callable(hv_obj_t self_in) {
    hv_obj_t member[2];
    lookup_in(self_in, hv_obj_get_type(self_in), HV_QSTR___call__, HV_OBJ_TYPE_OFFSETOF_SLOT(call), member);
    return member[0] != HV_OBJ_NULL;
}

hv_obj_t hv_obj_instance_getiter(hv_obj_t self_in, hv_obj_iter_buf_t *iter_buf) {
    hv_obj_instance_t *self = (hv_obj_instance_t *)self_in;
    hv_obj_t member[2];
    lookup_in(self_in, self->base.type, HV_QSTR___iter__, HV_OBJ_TYPE_OFFSETOF_SLOT(iter), member);
    if (member[0] == HV_OBJ_NULL) {
        return HV_OBJ_NULL;
    }
    if (member[0] == HV_OBJ_SENTINEL) {
        hv_obj_t sub = native_of(self);
        const hv_obj_type_t *t = hv_obj_get_type(sub);
        // The native object is its own iterator, so it is returned as it is and iter_buf is not
        // used. Iteration then works on the sub-object, not on the instance.
        if (t->flags & TYPEFLAG_ITER_IS_NEXT) {
            return sub;
        }
        // hv_getiter may build its iterator inside the buffer. A caller that passes none gets one
        // from the heap, which can outlive this call.
        if (iter_buf == nullptr) {
            iter_buf = m_new_obj(hv_obj_iter_buf_t);
        }
        return hv_getiter(sub, iter_buf);
    }
    return call_with_self(member, 0, nullptr);
}

// Gives the native record behind an object: the object itself if its type matches exactly, the
// sub-object if its class derives from native_type, and otherwise null. The sub-object may still
// be the marker, so a caller that uses it must first pass it to hv_obj_assert_native_inited.
hv_obj_t hv_obj_cast_to_native_base(hv_obj_t self_in, hv_const_obj_t native_type) {
    const hv_obj_type_t *self_type = hv_obj_get_type(self_in);
    if (HV_OBJ_FROM_PTR(self_type) == native_type) {
        return self_in;
    }
    if (!(self_type->flags & TYPEFLAG_USER_CLASS)
        || !hv_obj_is_subclass_fast(HV_OBJ_FROM_PTR(self_type), native_type)) {
        return HV_OBJ_NULL;
    }
    return ((hv_obj_instance_t *)self_in)->subobj[0];
}

void hv_obj_assert_native_inited(hv_obj_t native_object) {
    if (native_object == HV_OBJ_FROM_PTR(&native_base_init_wrapper_obj)) {
        hv_raise_NotImplementedError(HV_ERROR_TEXT("Call super().__init__() before accessing native object."));
    }
}

hv_obj_t hv_obj_is_subclass(hv_obj_t object, hv_obj_t classinfo) {
    size_t len;
    hv_obj_t *items;
    if (hv_obj_is_type(classinfo, &hv_type_type)) {
        len = 1;
        // A single class is treated as an array of one by pointing at the parameter itself, so
        // both forms share the loop. An empty tuple gives False.
        items = &classinfo;
    } else if (hv_obj_is_type(classinfo, &hv_type_tuple)) {
        hv_obj_tuple_get(classinfo, &len, &items);
    } else {
        hv_raise_TypeError(HV_ERROR_TEXT("issubclass() arg 2 must be a class or a tuple of classes"));
    }
    for (size_t i = 0; i < len; i++) {
        // object is tested separately because a class created without bases has no parent slot
        // that leads to it.
        if (items[i] == HV_OBJ_FROM_PTR(&hv_type_object) || hv_obj_is_subclass_fast(object, items[i])) {
            return hv_const_true;
        }
    }
    return hv_const_false;
}

hv_obj_t hv_obj_new_bound_meth(hv_obj_t meth, hv_obj_t self) {
    hv_obj_bound_meth_t *o = hv_obj_malloc(hv_obj_bound_meth_t, &hv_type_bound_meth);
    o->meth = meth;
    o->self = self;
    return HV_OBJ_FROM_PTR(o);
}

void hv_load_super_method(qstr attr, hv_obj_t *dest) {
    // On entry dest[1] holds the class and dest[2] the object. Both are copied into the record
    // before hv_load_method overwrites dest with the function and self. The record can live on the
    // stack because super_attr puts the object, not the super record, into dest.
    hv_obj_super_t super = {{&hv_type_super}, dest[1], dest[2]};
    hv_load_method(HV_OBJ_FROM_PTR(&super), attr, dest);
}

// dest holds the bound __getitem__ as function and self. The iterator occupies the caller's
// buffer, so it is valid only as long as that buffer is.
hv_obj_t hv_obj_new_getitem_iter(hv_obj_t *dest, hv_obj_iter_buf_t *iter_buf) {
    getitem_iter_t *o = (getitem_iter_t *)iter_buf;
    o->base.type = &hv_type_getitem_iter;
    o->args[0] = dest[0];
    o->args[1] = dest[1];
    o->args[2] = hv_obj_new_small_int(0);
    return HV_OBJ_FROM_PTR(o);
}

// ---- __build_class__, isinstance, issubclass ----

hv_obj_t hv_builtin___build_class__(size_t n_args, const hv_obj_t *args) {
    hv_obj_t body = args[0];
    hv_obj_t name = args[1];
    hv_obj_t bases = hv_obj_new_tuple(n_args - 2, args + 2);
    // The metaclass is the type of the first base, or type when there are no bases. The other
    // bases are not consulted.
    hv_obj_t meta = n_args == 2 ? HV_OBJ_FROM_PTR(&hv_type_type) : HV_OBJ_FROM_PTR(hv_obj_get_type(args[2]));
    hv_obj_t class_locals = hv_obj_new_dict(0);
    hv_obj_dict_t *old_locals = hv_locals_get();
    // The body runs with the new dictionary as its locals, so its assignments become the class
    // namespace. The previous locals are put back before the metaclass is called.
    hv_locals_set((hv_obj_dict_t *)class_locals);
    hv_obj_t cell = hv_call_function_0(body);
    hv_locals_set(old_locals);
    hv_obj_t meta_args[3] = {name, bases, class_locals};
    hv_obj_t new_class = hv_call_function_n_kw(meta, 3, 0, meta_args);
    // Methods that refer to their class do so through a cell that the body returns. The class
    // exists only now, so the cell can be filled only at this point; __set_name__ callbacks run
    // before that.
    if (hv_obj_is_type(cell, &hv_type_cell)) {
        hv_obj_cell_set(cell, new_class);
    }
    return new_class;
}
HV_DEFINE_CONST_FUN_OBJ_VAR(hv_builtin___build_class___obj, 2, hv_builtin___build_class__);

hv_obj_t hv_builtin_isinstance(hv_obj_t object, hv_obj_t classinfo) {
    return hv_obj_is_subclass(HV_OBJ_FROM_PTR(hv_obj_get_type(object)), classinfo);
}
HV_DEFINE_CONST_FUN_OBJ_2(hv_builtin_isinstance_obj, hv_builtin_isinstance);

hv_obj_t hv_builtin_issubclass(hv_obj_t object, hv_obj_t classinfo) {
    if (!hv_obj_is_type(object, &hv_type_type)) {
        hv_raise_TypeError(HV_ERROR_TEXT("issubclass() arg 1 must be a class"));
    }
    return hv_obj_is_subclass(object, classinfo);
}
HV_DEFINE_CONST_FUN_OBJ_2(hv_builtin_issubclass_obj, hv_builtin_issubclass);

// ---- The type records ----

HV_DEFINE_CONST_OBJ_TYPE(
    hv_type_type, HV_QSTR_type, 0, make_new, type_make_new, print, type_print, call, type_call, attr, type_attr);
// The make_new slot makes object acceptable as an explicit base, and class lookups treat it as the
// end of the chain.
HV_DEFINE_CONST_OBJ_TYPE(
    hv_type_object, HV_QSTR_object, 0, make_new, object_make_new, locals_dict, &object_locals_dict);
HV_DEFINE_CONST_OBJ_TYPE(
    hv_type_super, HV_QSTR_super, 0, make_new, super_make_new, print, super_print, attr, super_attr);
HV_DEFINE_CONST_OBJ_TYPE(
    hv_type_property, HV_QSTR_property, 0, make_new, property_make_new, locals_dict, &property_locals_dict);
HV_DEFINE_CONST_OBJ_TYPE(hv_type_staticmethod, HV_QSTR_staticmethod, 0, make_new, static_class_method_make_new);
HV_DEFINE_CONST_OBJ_TYPE(hv_type_classmethod, HV_QSTR_classmethod, 0, make_new, static_class_method_make_new);
// There is no make_new slot, so type_call refuses to create bound methods from Python and
// type_make_new refuses this type as a base. They come from hv_obj_new_bound_meth instead.
HV_DEFINE_CONST_OBJ_TYPE(hv_type_bound_meth, HV_QSTR_bound_method, 0, call, bound_meth_call, unary_op,
    bound_meth_unary_op, binary_op, bound_meth_binary_op, attr, bound_meth_attr);
