// State shared by the scopes of one compilation: the module's string and constant indices, and how an
// identifier becomes a load, store or delete once its kind is known.
#include "py/emit.h"


// Gives each distinct string and constant a small index in order of first use, and picks the
// instruction form for a name from the kind its scope recorded. Both tables only grow, so an index
// once handed out stays valid. hv_emit_common_init must run before either lookup, and kinds must
// be settled by the modification pass before names are emitted.
static constexpr size_t CONST_LIST_GROW = 8;

void hv_emit_common_init(hv_emit_common_t *emit_common, qstr source_file) {
    hv_map_init(&emit_common->qstr_map, 1);
    emit_common->const_obj_list.alloc = 0;
    emit_common->const_obj_list.len = 0;
    emit_common->const_obj_list.items = nullptr;
    hv_emit_common_use_qstr(emit_common, source_file);  // index 0
}

size_t hv_emit_common_use_qstr(hv_emit_common_t *emit_common, qstr qst) {
    hv_map_elem_t *elem = hv_map_lookup(&emit_common->qstr_map, hv_obj_new_qstr(qst), HV_MAP_LOOKUP_ADD_IF_NOT_FOUND);
    // A fresh entry has a null value and is already counted in used, so the first string gets 1 -
    // 1 = 0.
    if (elem->value == HV_OBJ_NULL) {
        elem->value = hv_obj_new_small_int((hv_int_t)emit_common->qstr_map.used - 1);
    }
    return (size_t)hv_obj_small_int_value(elem->value);
}

// Constants are shared only when they are indistinguishable: same type, floats of equal value and sign,
// tuples element by element.
static bool strictly_equal(hv_obj_t a, hv_obj_t b) {
    // Identity also lets a NaN object match itself, which the float comparison below would deny.
    if (a == b) {
        return true;
    }
    if (hv_obj_is_float(a) || hv_obj_is_float(b)) {
        if (!hv_obj_is_float(a) || !hv_obj_is_float(b)) {
            return false;
        }
        hv_float_t fa = hv_obj_float_get(a), fb = hv_obj_float_get(b);
        // 0.0 == -0.0 holds, so the sign bits must be compared too.
        return fa == fb && __builtin_signbit(fa) == __builtin_signbit(fb);
    }
    // True and 1 compare equal in Python; the type check keeps them apart.
    if (hv_obj_get_type(a) != hv_obj_get_type(b)) {
        return false;
    }
    if (hv_obj_is_type(a, &hv_type_tuple)) {
        const hv_obj_tuple_t *ta = (const hv_obj_tuple_t *)a, *tb = (const hv_obj_tuple_t *)b;
        if (ta->len != tb->len) {
            return false;
        }
        // Recursion applies the strict rules inside too: (1, 2) and (1.0, 2) are equal in Python
        // but get separate entries.
        for (size_t i = 0; i < ta->len; i++) {
            if (!strictly_equal(ta->items[i], tb->items[i])) {
                return false;
            }
        }
        return true;
    }
    return hv_obj_equal(a, b);
}

size_t hv_emit_common_use_const_obj(hv_emit_common_t *emit_common, hv_obj_t const_obj) {
    hv_emit_const_list_t *list = &emit_common->const_obj_list;
    for (size_t i = 0; i < list->len; i++) {
        if (strictly_equal(list->items[i], const_obj)) {
            return i;
        }
    }
    if (list->len >= list->alloc) {
        // m_renew needs the old capacity, so alloc is raised only afterwards.
        list->items = m_renew(hv_obj_t, list->items, list->alloc, list->alloc + CONST_LIST_GROW);
        list->alloc += CONST_LIST_GROW;
    }
    list->items[list->len] = const_obj;
    return list->len++;
}

// Only a new or still implicit id changes kind, so after `global x` an assignment in a function
// leaves x an explicit global.
void hv_emit_common_get_id_for_modification(scope_t *scope, qstr qst) {
    bool added;
    id_info_t *id = scope_find_or_add_id(scope, qst, ID_INFO_KIND_GLOBAL_IMPLICIT, &added);
    if (id->kind == ID_INFO_KIND_GLOBAL_IMPLICIT) {
        id->kind = scope_is_function_like(scope->kind) ? (uint8_t)ID_INFO_KIND_LOCAL
                                                       : (uint8_t)ID_INFO_KIND_GLOBAL_IMPLICIT_ASSIGNED;
    }
}

// By kind: 1, 2 the name operation; 3 the global operation; 4 a fast local; 5, 6 the cell in the slot.
static void emit_id_op(emit_t *emit, scope_t *scope, qstr qst, void (*local_op)(emit_t *, qstr, size_t, int),
    void (*global_op)(emit_t *, qstr, int)) {
    id_info_t *id = scope_find(scope, qst);
    // A name unknown to the scope takes the default case, so id is never dereferenced when null.
    uint8_t kind = id != nullptr ? id->kind : (uint8_t)ID_INFO_KIND_GLOBAL_IMPLICIT;
    switch (kind) {
        case ID_INFO_KIND_GLOBAL_EXPLICIT:
            global_op(emit, qst, HV_EMIT_IDOP_GLOBAL_GLOBAL);
            break;
        case ID_INFO_KIND_LOCAL:
            local_op(emit, qst, id->local_num, HV_EMIT_IDOP_LOCAL_FAST);
            break;
        case ID_INFO_KIND_CELL:
        case ID_INFO_KIND_FREE:
            local_op(emit, qst, id->local_num, HV_EMIT_IDOP_LOCAL_DEREF);
            break;
        default:
            global_op(emit, qst, HV_EMIT_IDOP_GLOBAL_NAME);
            break;
    }
}

void hv_emit_common_load_id(emit_t *emit, scope_t *scope, qstr qst) {
    emit_id_op(emit, scope, qst, hv_emit_bc_load_local, hv_emit_bc_load_global);
}

void hv_emit_common_store_id(emit_t *emit, scope_t *scope, qstr qst) {
    emit_id_op(emit, scope, qst, hv_emit_bc_store_local, hv_emit_bc_store_global);
}

void hv_emit_common_delete_id(emit_t *emit, scope_t *scope, qstr qst) {
    emit_id_op(emit, scope, qst, hv_emit_bc_delete_local, hv_emit_bc_delete_global);
}
