// Scopes of the compiler: one per module, class body, function, lambda and comprehension, with the
// identifiers used in each and how each resolves (local slot, cell, free variable, global, name lookup).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "py/emitglue.h"
#include "py/parse.h"

enum : uint8_t {
    ID_INFO_KIND_UNDECIDED = 0,                 // just added by global/nonlocal processing
    ID_INFO_KIND_GLOBAL_IMPLICIT = 1,           // only read in this scope
    ID_INFO_KIND_GLOBAL_IMPLICIT_ASSIGNED = 2,  // assigned at module or class level (a name in the scope's dict)
    ID_INFO_KIND_GLOBAL_EXPLICIT = 3,           // declared global, or an implicit global in a function-like scope
    ID_INFO_KIND_LOCAL = 4,                     // fast local slot
    ID_INFO_KIND_CELL = 5,                      // local closed over by an inner scope: its slot holds a cell
    ID_INFO_KIND_FREE = 6,                      // variable of an enclosing function: its slot holds that cell
};

enum : uint8_t {
    ID_FLAG_IS_PARAM = 0x01,
    ID_FLAG_IS_STAR_PARAM = 0x02,      // with ID_FLAG_IS_PARAM, for *args
    ID_FLAG_IS_DBL_STAR_PARAM = 0x04,  // with ID_FLAG_IS_PARAM, for **kwargs
};

typedef struct id_info_t {
    uint8_t kind;
    uint8_t flags;
    uint16_t local_num;  // slot, once numbered
    qstr qst;
} id_info_t;

typedef enum : uint8_t {
    SCOPE_MODULE = 0,
    SCOPE_CLASS = 1,
    SCOPE_LAMBDA = 2,  // 2..7 are function-like: their own frame with fast locals
    SCOPE_LIST_COMP = 3,
    SCOPE_DICT_COMP = 4,
    SCOPE_SET_COMP = 5,
    SCOPE_GEN_EXPR = 6,
    SCOPE_FUNCTION = 7,
} scope_kind_t;

inline bool scope_is_function_like(scope_kind_t kind) { return kind >= SCOPE_LAMBDA; }

// The bytecode emitter, the only one in this system.
inline constexpr uint16_t HV_EMIT_OPT_BYTECODE = 1;

// Invariants: id_info holds id_info_len records in order of first use, no qstr twice; after slot numbering,
// every LOCAL, CELL, FREE and parameter record has a distinct local_num below num_locals.
typedef struct scope_t {
    scope_kind_t kind;
    struct scope_t *parent;
    struct scope_t *next;
    hv_parse_node_t pn;
    hv_raw_code_t *raw_code;
    qstr simple_name;
    uint16_t scope_flags;  // HV_SCOPE_FLAG_*
    uint16_t emit_options;
    uint16_t num_pos_args;
    uint16_t num_kwonly_args;
    uint16_t num_def_pos_args;
    uint16_t num_locals;
    uint16_t stack_size;
    uint16_t exc_stack_size;
    uint16_t id_info_alloc;
    uint16_t id_info_len;
    id_info_t *id_info;
} scope_t;

scope_t *scope_new(scope_kind_t kind, hv_parse_node_t pn, uint16_t emit_options);
void scope_free(scope_t *scope);
// The record of `qst`, added with `kind` when missing (then *added is true).
id_info_t *scope_find_or_add_id(scope_t *scope, qstr qst, uint8_t kind, bool *added);
id_info_t *scope_find(scope_t *scope, qstr qst);         // null when absent
id_info_t *scope_find_global(scope_t *scope, qstr qst);  // in the module scope
// For an implicit global `id` of `scope`: binds it to an enclosing function's variable if there is one.
void scope_check_to_close_over(scope_t *scope, id_info_t *id);
