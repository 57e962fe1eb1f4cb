// The parser: tokens to a parse tree, with parse-time constant folding.
//
// A parse node is one machine word, tagged by its low bits:
//   0                        null (an absent optional part)
//   ...1                     small integer v: (v << 1) | 1, the same word as a small-integer object
//   0010                     identifier q: (q << 4) | 2
//   0110                     interned string q: (q << 4) | 6, the same word as a string object
//   1010                     token: (kind << 4) | 10
//   00, non-zero             pointer to a structure node (hv_parse_node_struct_t)
// A structure node of rule RULE_const_object has one child that is an object word, not a parse node: big
// integers, floats, complex numbers, non-interned strings, bytes and tuples built at parse time.
//
// The tree lives in a few chunks of heap memory freed together by hv_parse_tree_clear. The parser owns the
// lexer it is given and frees it on success and on failure.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "py/lexer.h"
#include "py/obj.h"
#include "py/parsenumbase.h"

// Rule numbers, in grammar order.
enum : uint8_t {
#define DEF_RULE(rule, kind, ...) RULE_##rule,
#define DEF_RULE_SPECIAL(rule) RULE_##rule,
#include "py/grammar.h"
#undef DEF_RULE
#undef DEF_RULE_SPECIAL
    RULE_number_of,  // a count
};
static_assert(RULE_const_object == 58 && RULE_yield_arg_from == 175, "rule numbering follows the grammar");

typedef uintptr_t hv_parse_node_t;

enum : uintptr_t {
    HV_PARSE_NODE_NULL = 0,
    HV_PARSE_NODE_SMALL_INT = 0x1,
    HV_PARSE_NODE_ID = 0x02,
    HV_PARSE_NODE_STRING = 0x06,
    HV_PARSE_NODE_TOKEN = 0x0a,
};

typedef struct hv_parse_node_struct_t {
    uint32_t source_line;     // line of the rule's first token
    uint32_t kind_num_nodes;  // rule number in bits 0..7, number of children in bits 8..31
    hv_parse_node_t nodes[];  // the children, in source order
} hv_parse_node_struct_t;

inline bool HV_PARSE_NODE_IS_NULL(hv_parse_node_t pn) { return pn == HV_PARSE_NODE_NULL; }
inline bool HV_PARSE_NODE_IS_LEAF(hv_parse_node_t pn) { return (pn & 3) != 0; }
inline bool HV_PARSE_NODE_IS_STRUCT(hv_parse_node_t pn) { return pn != HV_PARSE_NODE_NULL && (pn & 3) == 0; }
inline bool HV_PARSE_NODE_IS_STRUCT_KIND(hv_parse_node_t pn, unsigned k) {
    return HV_PARSE_NODE_IS_STRUCT(pn) && (((hv_parse_node_struct_t *)pn)->kind_num_nodes & 0xff) == k;
}
inline bool HV_PARSE_NODE_IS_SMALL_INT(hv_parse_node_t pn) { return (pn & 1) != 0; }
inline bool HV_PARSE_NODE_IS_ID(hv_parse_node_t pn) { return (pn & 0x0f) == HV_PARSE_NODE_ID; }
inline bool HV_PARSE_NODE_IS_TOKEN(hv_parse_node_t pn) { return (pn & 0x0f) == HV_PARSE_NODE_TOKEN; }
inline bool HV_PARSE_NODE_IS_TOKEN_KIND(hv_parse_node_t pn, unsigned k) {
    return pn == (HV_PARSE_NODE_TOKEN | ((uintptr_t)k << 4));
}
// Leaf kind: HV_PARSE_NODE_SMALL_INT, _ID, _STRING or _TOKEN.
inline uintptr_t HV_PARSE_NODE_LEAF_KIND(hv_parse_node_t pn) {
    return (pn & 1) ? HV_PARSE_NODE_SMALL_INT : (pn & 0x0f);
}
inline hv_int_t HV_PARSE_NODE_LEAF_SMALL_INT(hv_parse_node_t pn) { return (hv_int_t)(intptr_t)pn >> 1; }
inline uintptr_t HV_PARSE_NODE_LEAF_ARG(hv_parse_node_t pn) { return pn >> 4; }
inline unsigned HV_PARSE_NODE_STRUCT_KIND(const hv_parse_node_struct_t *pns) { return pns->kind_num_nodes & 0xff; }
inline size_t HV_PARSE_NODE_STRUCT_NUM_NODES(const hv_parse_node_struct_t *pns) { return pns->kind_num_nodes >> 8; }
inline hv_parse_node_t hv_parse_node_new_small_int(hv_int_t val) {
    return (hv_parse_node_t)(((uintptr_t)val << 1) | 1);
}
inline hv_parse_node_t hv_parse_node_new_leaf(uintptr_t kind, uintptr_t arg) { return kind | (arg << 4); }

bool hv_parse_node_is_const_false(hv_parse_node_t pn);
bool hv_parse_node_is_const_true(hv_parse_node_t pn);
bool hv_parse_node_is_const(hv_parse_node_t pn);
// Only for constants (hv_parse_node_is_const).
hv_obj_t hv_parse_node_convert_to_obj(hv_parse_node_t pn);
// Null: 0 nodes; a structure node of `pn_kind`: its children; anything else: 1 node, pn itself.
size_t hv_parse_node_extract_list(hv_parse_node_t *pn, size_t pn_kind, hv_parse_node_t **nodes);

// Chunk of parse nodes. While it is being filled the second word is `used`; once retired it is `next`.
typedef struct hv_parse_chunk_t {
    size_t alloc;  // bytes in data
    union {
        size_t used;
        struct hv_parse_chunk_t *next;
    } union_;
    uint8_t data[];
} hv_parse_chunk_t;

typedef struct hv_parse_tree_t {
    hv_parse_node_t root;
    hv_parse_chunk_t *chunk;  // retired chunks, newest first
} hv_parse_tree_t;

typedef enum {
    HV_PARSE_SINGLE_INPUT = 0,  // one REPL statement
    HV_PARSE_FILE_INPUT = 1,    // a module
    HV_PARSE_EVAL_INPUT = 2,    // an expression
} hv_parse_input_kind_t;

// Raises SyntaxError, IndentationError or MemoryError; the lexer is freed on every path.
hv_parse_tree_t hv_parse(hv_lexer_t *lex, hv_parse_input_kind_t input_kind);
void hv_parse_tree_clear(hv_parse_tree_t *tree);

// hv_parse_num_base: see py/parsenumbase.h.
