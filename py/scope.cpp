// Scopes and identifier records; see py/scope.h.
#include "py/scope.h"

#include "py/misc.h"
#include "py/runtime.h"

static constexpr uint16_t ID_INFO_INITIAL = 4;
static constexpr uint16_t ID_INFO_GROW = 6;

// Fixed names of the scope kinds; classes and functions use their own name. Keep in the order of
// scope_kind_t.
static const uint16_t scope_simple_name_table[] = {HV_QSTR__lt_module_gt_, 0, HV_QSTR__lt_lambda_gt_,
    HV_QSTR__lt_listcomp_gt_, HV_QSTR__lt_dictcomp_gt_, HV_QSTR__lt_setcomp_gt_, HV_QSTR__lt_genexpr_gt_, 0};

scope_t *scope_new(scope_kind_t kind, hv_parse_node_t pn, uint16_t emit_options) {
    scope_t *scope = m_new_obj(scope_t);
    scope->kind = kind;
    scope->pn = pn;
    if (kind == SCOPE_FUNCTION || kind == SCOPE_CLASS) {
        // funcdef and classdef nodes have the name first.
        scope->simple_name = HV_PARSE_NODE_LEAF_ARG(((hv_parse_node_struct_t *)pn)->nodes[0]);
    } else {
        scope->simple_name = scope_simple_name_table[kind];
    }
    scope->raw_code = hv_emit_glue_new_raw_code();
    scope->emit_options = emit_options;
    scope->id_info_alloc = ID_INFO_INITIAL;
    scope->id_info = m_new(id_info_t, ID_INFO_INITIAL);
    return scope;
}

void scope_free(scope_t *scope) {
    m_del(id_info_t, scope->id_info, scope->id_info_alloc);
    m_del_obj(scope_t, scope);
}

id_info_t *scope_find(scope_t *scope, qstr qst) {
    for (size_t i = 0; i < scope->id_info_len; i++) {
        if (scope->id_info[i].qst == qst) {
            return &scope->id_info[i];
        }
    }
    return nullptr;
}

id_info_t *scope_find_or_add_id(scope_t *scope, qstr qst, uint8_t kind, bool *added) {
    id_info_t *id = scope_find(scope, qst);
    if (id != nullptr) {
        *added = false;
        return id;
    }
    if (scope->id_info_len >= scope->id_info_alloc) {
        if (scope->id_info_alloc > 0xffff - ID_INFO_GROW) {
            hv_raise_RuntimeError(HV_ERROR_TEXT("bytecode overflow"));  // identifiers are counted in 16 bits
        }
        scope->id_info = m_renew(id_info_t, scope->id_info, scope->id_info_alloc, scope->id_info_alloc + ID_INFO_GROW);
        scope->id_info_alloc += ID_INFO_GROW;
    }
    id = &scope->id_info[scope->id_info_len++];
    id->kind = kind;
    id->flags = 0;
    id->local_num = 0;
    id->qst = qst;
    *added = true;
    return id;
}

id_info_t *scope_find_global(scope_t *scope, qstr qst) {
    while (scope->parent != nullptr) {
        scope = scope->parent;
    }
    return scope_find(scope, qst);
}

// Gives every scope from the parent outward the name as a free variable, up to the one that binds it
// (whose local becomes a cell).
static void scope_close_over_in_parents(scope_t *scope, qstr qst) {
    for (scope_t *s = scope->parent; s != nullptr && s->parent != nullptr; s = s->parent) {
        bool added;
        id_info_t *id = scope_find_or_add_id(s, qst, ID_INFO_KIND_FREE, &added);
        if (added) {
            continue;
        }
        if (id->kind == ID_INFO_KIND_LOCAL) {
            id->kind = ID_INFO_KIND_CELL;
        }
        return;
    }
}

void scope_check_to_close_over(scope_t *scope, id_info_t *id) {
    if (scope->parent == nullptr) {
        return;
    }
    for (scope_t *s = scope->parent; s->parent != nullptr; s = s->parent) {
        id_info_t *id2 = scope_find(s, id->qst);
        if (id2 == nullptr) {
            continue;
        }
        if (id2->kind == ID_INFO_KIND_LOCAL || id2->kind == ID_INFO_KIND_CELL || id2->kind == ID_INFO_KIND_FREE) {
            qstr qst = id->qst;
            id->kind = ID_INFO_KIND_FREE;
            // May grow the parents' arrays; `id` belongs to `scope` and stays valid.
            scope_close_over_in_parents(scope, qst);
        }
        return;
    }
}
