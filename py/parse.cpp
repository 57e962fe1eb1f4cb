// The parser: a table-driven backtracking parser with explicit stacks (no C recursion for nesting), building
// the parse tree in chunks and folding constants as it goes. See py/parse.h and py/grammar.h.
#include "py/parse.h"

#include <initializer_list>

#include "py/map.h"
#include "py/objint.h"
#include "py/objmodule.h"
#include "py/objstr.h"
#include "py/parsenum.h"
#include "py/runtime.h"

// ---- Rule tables ----

static constexpr uint8_t RULE_ACT_ARG_MASK = 0x0f;
// The act byte packs three things: the argument count in bits 0 to 3, the kind in bits 4 and 5,
// and two flags above them. An AND rule with three arguments and the ident flag is 0x20 | 0x40 | 3
// = 0x63. The count has four bits, so an AND or OR rule can have at most 15 arguments.
static constexpr uint8_t RULE_ACT_KIND_MASK = 0x30;
// A rule with this flag builds no node when exactly one of its results is non-null; that result
// takes the place of the node.
static constexpr uint8_t RULE_ACT_ALLOW_IDENT = 0x40;
// Adds one null child after the matched results, and the child count includes it.
static constexpr uint8_t RULE_ACT_ADD_BLANK = 0x80;
static constexpr uint8_t RULE_ACT_OR = 0x10;
static constexpr uint8_t RULE_ACT_AND = 0x20;
static constexpr uint8_t RULE_ACT_LIST = 0x30;
// An argument word has its kind in the top four bits and a token or rule number in the low twelve.
// The kinds are values, not separate bits (0x3000 contains both 0x1000 and 0x2000), so code must
// mask and compare rather than test a single bit.
static constexpr uint16_t RULE_ARG_KIND_MASK = 0xf000;
static constexpr uint16_t RULE_ARG_ARG_MASK = 0x0fff;
static constexpr uint16_t RULE_ARG_TOK = 0x1000;
static constexpr uint16_t RULE_ARG_RULE = 0x2000;
// An optional rule that fails inside an AND rule leaves a null result instead of failing the
// parent.
static constexpr uint16_t RULE_ARG_OPT_RULE = 0x3000;

// List forms, in the low bits of a list rule's act byte.
static constexpr uint8_t LIST_FORM_SEPARATED = 1;    // item (sep item)*
static constexpr uint8_t LIST_FORM_ONE_OR_MORE = 2;  // item item*
static constexpr uint8_t LIST_FORM_WITH_END = 3;     // item (sep item)* [sep]

#define RULE_KIND_AND(n) (RULE_ACT_AND | (n))
#define RULE_KIND_AND_IDENT(n) (RULE_ACT_AND | RULE_ACT_ALLOW_IDENT | (n))
#define RULE_KIND_AND_BLANK(n) (RULE_ACT_AND | RULE_ACT_ADD_BLANK | (n))
#define RULE_KIND_OR(n) (RULE_ACT_OR | (n))
// The list macros drop the argument count and store the form instead. A list rule written with the
// wrong number of arguments is therefore not visible in its act byte; it shows up in the check on
// the offset total below.
#define RULE_KIND_LIST(n) (RULE_ACT_LIST | LIST_FORM_SEPARATED)
#define RULE_KIND_ONE_OR_MORE(n) (RULE_ACT_LIST | LIST_FORM_ONE_OR_MORE)
#define RULE_KIND_LIST_WITH_END(n) (RULE_ACT_LIST | LIST_FORM_WITH_END)

#define tok(t) (uint16_t)(RULE_ARG_TOK | (uint16_t)HV_TOKEN_##t)
#define rule(r) (uint16_t)(RULE_ARG_RULE | (uint16_t)RULE_##r)
#define opt_rule(r) (uint16_t)(RULE_ARG_OPT_RULE | (uint16_t)RULE_##r)

// One byte per rule: kind, flags and number of arguments (or list form). Keep in the order of the grammar.
static constexpr uint8_t rule_act_table[] = {
#define DEF_RULE(r, kind, ...) (uint8_t)(RULE_KIND_##kind((std::initializer_list<uint16_t>{__VA_ARGS__}.size()))),
#define DEF_RULE_SPECIAL(r) 0,
#include "py/grammar.h"
#undef DEF_RULE
#undef DEF_RULE_SPECIAL
};
static_assert(HV_ARRAY_SIZE(rule_act_table) == RULE_number_of, "one act byte per rule");

// Every rule's arguments, one after the other.
static constexpr uint16_t rule_arg_combined_table[] = {
#define DEF_RULE(r, kind, ...) __VA_ARGS__,
#define DEF_RULE_SPECIAL(r)
#include "py/grammar.h"
#undef DEF_RULE
#undef DEF_RULE_SPECIAL
};
static_assert(HV_ARRAY_SIZE(rule_arg_combined_table) == 452, "452 argument words");

#undef tok
#undef rule
#undef opt_rule

// Number of argument words the rule takes in the combined table. The low bits of a list rule are
// its form, so the count comes from the form: an item alone, or an item and a separator. Special
// rules have act 0 and take no words.
static constexpr size_t rule_num_args(uint8_t act) {
    if ((act & RULE_ACT_KIND_MASK) == RULE_ACT_LIST) {
        return (act & RULE_ACT_ARG_MASK) == LIST_FORM_ONE_OR_MORE ? 1 : 2;
    }
    return act & RULE_ACT_ARG_MASK;
}

// The offsets are kept as bytes to halve the table. `fits` and `total` serve the compile-time
// checks that follow.
struct rule_offsets_t {
    uint8_t offset[RULE_number_of];
    bool fits = true;
    size_t total = 0;
};
// Index of each rule's first argument word; rules numbered 100 and above have 256 added to the stored byte.
static constexpr rule_offsets_t make_rule_offsets() {
    rule_offsets_t t{};
    size_t off = 0;
    for (size_t r = 0; r < RULE_number_of; r++) {
        // The ninth bit of an offset is not stored but implied by the rule number, so rules below
        // 100 must start below 256 and the others in 256 to 511. Adding, removing or moving
        // grammar rules can shift this boundary, and the build then stops at the assertion.
        if ((r < 100 && off >= 256) || (r >= 100 && (off < 256 || off >= 512))) {
            t.fits = false;  // argument offsets do not fit their 9-bit encoding
        }
        // Offset 300, for example, is stored as 44, and get_rule_arg gives back 44 | 256 = 300 for
        // a rule numbered 100 or above.
        t.offset[r] = (uint8_t)(off & 0xff);
        off += rule_num_args(rule_act_table[r]);
    }
    t.total = off;
    return t;
}
static constexpr rule_offsets_t rule_arg_offset_table = make_rule_offsets();
static_assert(rule_arg_offset_table.fits, "argument offsets fit their 9-bit encoding");
// Ties the counts in the act bytes to the words the grammar really supplies. A mismatch would make
// the later rules read their neighbours' arguments.
static_assert(rule_arg_offset_table.total == HV_ARRAY_SIZE(rule_arg_combined_table), "argument counts add up");

// The pointer is to the first argument word. For a rule without arguments it points at whatever
// follows, so the caller must bound its reads by the act byte.
static const uint16_t *get_rule_arg(uint8_t r_id) {
    size_t off = rule_arg_offset_table.offset[r_id];
    if (r_id >= 100) {
        off |= 0x100;
    }
    return &rule_arg_combined_table[off];
}

// ---- Parser state ----

static constexpr size_t RULE_STACK_INITIAL = 64;
static constexpr size_t RESULT_STACK_INITIAL = 32;
static constexpr size_t STACK_GROW = 16;
static constexpr size_t CHUNK_MIN_DATA = 16;
// The largest line that fits in the 24 bits the rule stack keeps for it.
static constexpr size_t RULE_LINE_MAX = (1u << 24) - 1;

// One suspended rule. `arg_i` is the argument to go on with when the rule comes back to the top,
// so the child whose outcome is being reported is number arg_i - 1.
typedef struct rule_stack_t {
    size_t src_line_rule;  // source line in bits 8..31, rule number in bits 0..7
    size_t arg_i;
} rule_stack_t;

// `rule_stack` holds the rules still to be finished and `result_stack` the nodes they have
// produced so far. The chunk being filled hangs on `cur_chunk` and joins `tree.chunk` when it is
// retired. `consts` maps names declared with const() to their values for the length of one parse.
typedef struct parser_t {
    size_t rule_stack_alloc;
    size_t rule_stack_top;
    rule_stack_t *rule_stack;

    size_t result_stack_alloc;
    size_t result_stack_top;
    hv_parse_node_t *result_stack;

    hv_lexer_t *lexer;
    hv_parse_tree_t tree;
    hv_parse_chunk_t *cur_chunk;
    hv_map_t consts;
} parser_t;

// Frees the lexer when an exception leaves the parser (and at the normal end).
typedef struct lexer_free_cb_t {
    // Must stay the first member: the address of the node is what gets registered, and the
    // callback casts its context to the whole structure.
    nlr_jump_callback_node_t node;
    hv_lexer_t *lex;
} lexer_free_cb_t;
static void lexer_free_cb(void *ctx) { hv_lexer_free(((lexer_free_cb_t *)ctx)->lex); }

// Carves `num_bytes` from the end of the current chunk, enlarging it or starting another one when
// it is full. Nodes refer to each other by address, so a chunk that holds nodes may not move.
static void *parser_alloc(parser_t *parser, size_t num_bytes) {
    hv_parse_chunk_t *chunk = parser->cur_chunk;
    // The chunk grows by the whole request and keeps its slack: with 16 bytes allocated, 12 used
    // and 12 asked for, it becomes 28 allocated and 24 used.
    if (chunk != nullptr && chunk->union_.used + num_bytes > chunk->alloc) {
        // Grow in place by exactly what is needed; otherwise shrink to the used part and retire it.
        void *grown = m_realloc_maybe(chunk, sizeof(hv_parse_chunk_t) + chunk->alloc + num_bytes, false);
        if (grown == nullptr) {
            (void)m_realloc_maybe(chunk, sizeof(hv_parse_chunk_t) + chunk->union_.used, false);
            // `used` and `next` share storage in the union, so the used size has to be saved in
            // `alloc` before the link overwrites it. hv_parse_tree_clear later frees the chunk by
            // that size.
            chunk->alloc = chunk->union_.used;
            chunk->union_.next = parser->tree.chunk;
            parser->tree.chunk = chunk;
            chunk = nullptr;
        } else {
            chunk->alloc += num_bytes;
        }
    }
    if (chunk == nullptr) {
        // Small requests share a chunk of at least CHUNK_MIN_DATA bytes; a larger one gets a chunk
        // of its own size, which can still grow later.
        size_t alloc = num_bytes > CHUNK_MIN_DATA ? num_bytes : CHUNK_MIN_DATA;
        chunk = (hv_parse_chunk_t *)m_malloc(sizeof(hv_parse_chunk_t) + alloc);
        chunk->alloc = alloc;
        chunk->union_.used = 0;
        parser->cur_chunk = chunk;
    }
    uint8_t *ret = chunk->data + chunk->union_.used;
    chunk->union_.used += num_bytes;
    return ret;
}

// Gives back the memory of a structure node that was the last one carved from the current chunk.
static void parser_free_last_node(parser_t *parser, hv_parse_node_t pn) {
    hv_parse_chunk_t *chunk = parser->cur_chunk;
    // Leaves are encoded in the node word itself and own no chunk memory, so there is nothing to
    // give back for them.
    if (chunk == nullptr || !HV_PARSE_NODE_IS_STRUCT(pn)) {
        return;
    }
    hv_parse_node_struct_t *pns = (hv_parse_node_struct_t *)pn;
    size_t size = sizeof(hv_parse_node_struct_t) + sizeof(hv_parse_node_t) * HV_PARSE_NODE_STRUCT_NUM_NODES(pns);
    // The space can be reclaimed just when the node ends exactly where the used part ends. A node
    // with something carved after it stays until the tree is cleared, so callers should release
    // nodes last made first.
    if ((uint8_t *)pns + size == chunk->data + chunk->union_.used && (uint8_t *)pns >= chunk->data) {
        chunk->union_.used -= size;
    }
}

// Trims the current chunk to its used part and links it into the tree. Without this the last nodes
// would not be reachable from `tree.chunk` and would not be freed with it. Does nothing when no
// node was allocated.
static void parser_retire_chunk(parser_t *parser) {
    hv_parse_chunk_t *chunk = parser->cur_chunk;
    if (chunk == nullptr) {
        return;
    }
    (void)m_realloc_maybe(chunk, sizeof(hv_parse_chunk_t) + chunk->union_.used, false);
    // Same order as in parser_alloc: the size is saved before `next` overwrites `used`.
    chunk->alloc = chunk->union_.used;
    chunk->union_.next = parser->tree.chunk;
    parser->tree.chunk = chunk;
    parser->cur_chunk = nullptr;
}

static void push_rule(parser_t *parser, size_t src_line, uint8_t rule_id, size_t arg_i) {
    if (parser->rule_stack_top >= parser->rule_stack_alloc) {
        parser->rule_stack =
            m_renew(rule_stack_t, parser->rule_stack, parser->rule_stack_alloc, parser->rule_stack_alloc + STACK_GROW);
        parser->rule_stack_alloc += STACK_GROW;
    }
    // Lines past the limit are all recorded as the limit. Without the clamp the shift could lose
    // the high bits where size_t has 32 bits.
    if (src_line > RULE_LINE_MAX) {
        src_line = RULE_LINE_MAX;
    }
    rule_stack_t *rs = &parser->rule_stack[parser->rule_stack_top++];
    rs->src_line_rule = (src_line << 8) | rule_id;
    rs->arg_i = arg_i;
}

// Starts a child at its first argument, on the line of the current token. A parent that is pushed
// back keeps the line it started on, so a node spanning several lines reports its first one.
static void push_rule_from_arg(parser_t *parser, uint16_t arg) {
    push_rule(parser, parser->lexer->tok_line, (uint8_t)(arg & RULE_ARG_ARG_MASK), 0);
}

// The stack must not be empty. The entry is gone after this, so a rule that has more to do must be
// pushed again.
static uint8_t pop_rule(parser_t *parser, size_t *arg_i, size_t *src_line) {
    rule_stack_t *rs = &parser->rule_stack[--parser->rule_stack_top];
    *arg_i = rs->arg_i;
    *src_line = rs->src_line_rule >> 8;
    return (uint8_t)(rs->src_line_rule & 0xff);
}

// Entry `n` from the top. The running rule has been popped already, so 0 is the nearest suspended
// ancestor. An OR rule trying its last alternative is not on the stack and does not show up here.
static uint8_t peek_rule(parser_t *parser, size_t n) {
    return (uint8_t)(parser->rule_stack[parser->rule_stack_top - 1 - n].src_line_rule & 0xff);
}

// Null nodes are pushed too: they keep the place of an absent optional part.
static void push_result_node(parser_t *parser, hv_parse_node_t pn) {
    if (parser->result_stack_top >= parser->result_stack_alloc) {
        parser->result_stack = m_renew(
            hv_parse_node_t, parser->result_stack, parser->result_stack_alloc, parser->result_stack_alloc + STACK_GROW);
        parser->result_stack_alloc += STACK_GROW;
    }
    parser->result_stack[parser->result_stack_top++] = pn;
}

// The stack must not be empty; the matching counts kept by the rules guarantee one result for each
// one popped.
static hv_parse_node_t pop_result(parser_t *parser) { return parser->result_stack[--parser->result_stack_top]; }

// Position 0 is the newest result, so the leftmost of `n` operands is at n - 1.
static hv_parse_node_t peek_result(parser_t *parser, size_t pos) {
    return parser->result_stack[parser->result_stack_top - 1 - pos];
}

// Wraps an object in a one-child node. The child word is the object pointer itself, not a parse
// node, so code walking the tree must check for RULE_const_object before it descends.
static hv_parse_node_t make_node_const_object(parser_t *parser, size_t src_line, hv_obj_t obj) {
    hv_parse_node_struct_t *pns =
        (hv_parse_node_struct_t *)parser_alloc(parser, sizeof(hv_parse_node_struct_t) + sizeof(hv_parse_node_t));
    pns->source_line = (uint32_t)src_line;
    pns->kind_num_nodes = RULE_const_object | (1 << 8);
    pns->nodes[0] = (hv_parse_node_t)obj;
    return (hv_parse_node_t)pns;
}

// A small int becomes a leaf, which needs no chunk memory but has no source line either. Other
// objects get a full node.
static hv_parse_node_t make_node_const_object_optimised(parser_t *parser, size_t src_line, hv_obj_t obj) {
    if (hv_obj_is_small_int(obj)) {
        return hv_parse_node_new_small_int(hv_obj_small_int_value(obj));
    }
    return make_node_const_object(parser, src_line, obj);
}

// ---- Parse-node queries ----

bool hv_parse_node_is_const(hv_parse_node_t pn) {
    if (HV_PARSE_NODE_IS_SMALL_INT(pn)) {
        return true;
    }
    if (HV_PARSE_NODE_IS_LEAF(pn)) {
        uintptr_t kind = HV_PARSE_NODE_LEAF_KIND(pn);
        if (kind == HV_PARSE_NODE_STRING) {
            return true;
        }
        // These four tokens stand for values; other keywords and operators are leaves of the same
        // kind but not constants.
        if (kind == HV_PARSE_NODE_TOKEN) {
            uintptr_t arg = HV_PARSE_NODE_LEAF_ARG(pn);
            return arg == HV_TOKEN_KW_NONE || arg == HV_TOKEN_KW_FALSE || arg == HV_TOKEN_KW_TRUE
                   || arg == HV_TOKEN_ELLIPSIS;
        }
        return false;
    }
    if (HV_PARSE_NODE_IS_STRUCT_KIND(pn, RULE_const_object)) {
        return true;
    }
    // An empty pair of parentheses is the empty tuple. With something inside, the node is not
    // constant here, because constant tuples have already become const_object nodes.
    if (HV_PARSE_NODE_IS_STRUCT_KIND(pn, RULE_atom_paren)) {
        return HV_PARSE_NODE_IS_NULL(((hv_parse_node_struct_t *)pn)->nodes[0]);
    }
    return false;
}

// Call this only on a node that hv_parse_node_is_const accepts. The last case of the switch and
// the final return take the remaining constant for granted: another token would come out as
// Ellipsis and another structure as an empty tuple.
hv_obj_t hv_parse_node_convert_to_obj(hv_parse_node_t pn) {
    if (HV_PARSE_NODE_IS_SMALL_INT(pn)) {
        return hv_obj_new_small_int(HV_PARSE_NODE_LEAF_SMALL_INT(pn));
    }
    if (HV_PARSE_NODE_IS_LEAF(pn)) {
        if (HV_PARSE_NODE_LEAF_KIND(pn) == HV_PARSE_NODE_STRING) {
            return hv_obj_new_qstr(HV_PARSE_NODE_LEAF_ARG(pn));
        }
        switch (HV_PARSE_NODE_LEAF_ARG(pn)) {
            case HV_TOKEN_KW_NONE:
                return hv_const_none;
            case HV_TOKEN_KW_FALSE:
                return hv_const_false;
            case HV_TOKEN_KW_TRUE:
                return hv_const_true;
            default:
                return hv_const_ellipsis;
        }
    }
    hv_parse_node_struct_t *pns = (hv_parse_node_struct_t *)pn;
    if (HV_PARSE_NODE_STRUCT_KIND(pns) == RULE_const_object) {
        return (hv_obj_t)pns->nodes[0];
    }
    return hv_const_empty_tuple;
}

// Whether the node is a constant with the truth value `value`. A node that is not constant gives
// false for both values, so "not const true" does not mean "const false". The integer 0 with
// `value` false gives (0 != 0) == false, which is true.
static bool parse_node_is_const_bool(hv_parse_node_t pn, bool value) {
    if (HV_PARSE_NODE_IS_TOKEN_KIND(pn, HV_TOKEN_KW_NONE) || HV_PARSE_NODE_IS_TOKEN_KIND(pn, HV_TOKEN_KW_FALSE)) {
        return !value;
    }
    if (HV_PARSE_NODE_IS_TOKEN_KIND(pn, HV_TOKEN_KW_TRUE) || HV_PARSE_NODE_IS_TOKEN_KIND(pn, HV_TOKEN_ELLIPSIS)) {
        return value;
    }
    if (HV_PARSE_NODE_IS_SMALL_INT(pn)) {
        return (HV_PARSE_NODE_LEAF_SMALL_INT(pn) != 0) == value;
    }
    if (!hv_parse_node_is_const(pn)) {
        return false;
    }
    return hv_obj_is_true(hv_parse_node_convert_to_obj(pn)) == value;
}

bool hv_parse_node_is_const_false(hv_parse_node_t pn) { return parse_node_is_const_bool(pn, false); }

bool hv_parse_node_is_const_true(hv_parse_node_t pn) { return parse_node_is_const_bool(pn, true); }

// Lets a caller treat nothing, one item and a list of kind `pn_kind` alike. For a single item
// `*nodes` points at the caller's own `pn`, so that variable must outlive the use of the array;
// for a list it points into the tree.
size_t hv_parse_node_extract_list(hv_parse_node_t *pn, size_t pn_kind, hv_parse_node_t **nodes) {
    if (HV_PARSE_NODE_IS_NULL(*pn)) {
        *nodes = nullptr;
        return 0;
    }
    if (HV_PARSE_NODE_IS_LEAF(*pn)) {
        *nodes = pn;
        return 1;
    }
    hv_parse_node_struct_t *pns = (hv_parse_node_struct_t *)(*pn);
    if (HV_PARSE_NODE_STRUCT_KIND(pns) != pn_kind) {
        *nodes = pn;
        return 1;
    }
    *nodes = pns->nodes;
    return HV_PARSE_NODE_STRUCT_NUM_NODES(pns);
}

void hv_parse_tree_clear(hv_parse_tree_t *tree) {
    hv_parse_chunk_t *chunk = tree->chunk;
    while (chunk != nullptr) {
        // The link lives inside the chunk, so it is read before the chunk is freed.
        hv_parse_chunk_t *next = chunk->union_.next;
        m_del(uint8_t, chunk, sizeof(hv_parse_chunk_t) + chunk->alloc);
        chunk = next;
    }
    // Clearing the head makes a second call harmless. `root` is left as it was and must not be
    // followed any more.
    tree->chunk = nullptr;
}

// ---- Results ----

static void push_result_token(parser_t *parser, uint8_t rule_id) {
    // Turns the current token into a result without advancing the lexer; the caller does that
    // afterwards, since the text is read from the lexer's buffer here.
    hv_lexer_t *lex = parser->lexer;
    const char *text = lex->vstr.buf;
    size_t len = lex->vstr.len;
    hv_parse_node_t pn;
    switch (lex->tok_kind) {
        case HV_TOKEN_NAME: {
            // A name declared with const() is replaced by its value, but just where the atom rule
            // matches it, that is, where it is an expression. A name matched by another rule stays
            // an identifier even if a constant has the same name.
            qstr id = qstr_from_strn(text, len);
            hv_map_elem_t *elem;
            if (rule_id == RULE_atom
                && (elem = hv_map_lookup(&parser->consts, hv_obj_new_qstr(id), HV_MAP_LOOKUP)) != nullptr) {
                pn = make_node_const_object_optimised(parser, lex->tok_line, elem->value);
            } else {
                pn = hv_parse_node_new_leaf(HV_PARSE_NODE_ID, id);
            }
            break;
        }
        case HV_TOKEN_INTEGER: {
            // An integer within the small range ends up as a leaf, a larger one as a constant
            // object.
            hv_obj_t o = hv_parse_num_integer(text, len, 0, lex);
            pn = make_node_const_object_optimised(parser, lex->tok_line, o);
            break;
        }
        case HV_TOKEN_FLOAT_OR_IMAG: {
            hv_obj_t o = hv_parse_num_decimal(text, len, true, false, lex);
            pn = make_node_const_object(parser, lex->tok_line, o);
            break;
        }
        case HV_TOKEN_STRING: {
            // Short strings are interned; long ones only reuse an existing interned string, so that doc
            // strings that are thrown away do not fill the interned-string pools.
            qstr q = len <= 10 ? qstr_from_strn(text, len) : qstr_find_strn(text, len);
            // A string of 10 bytes is interned and becomes a leaf; one of 11 bytes does so if that
            // text is interned already, and otherwise gets its own str object.
            if (q != HV_QSTRnull) {
                pn = hv_parse_node_new_leaf(HV_PARSE_NODE_STRING, q);
            } else {
                hv_obj_t o = hv_obj_new_str_copy(&hv_type_str, (const uint8_t *)text, len);
                pn = make_node_const_object(parser, lex->tok_line, o);
            }
            break;
        }
        case HV_TOKEN_BYTES: {
            // Bytes cannot use the string leaf, which converts back to a str, so they are kept as
            // an object.
            hv_obj_t o = hv_obj_new_bytes((const uint8_t *)text, len);
            pn = make_node_const_object(parser, lex->tok_line, o);
            break;
        }
        default:
            // Operators and the constant keywords keep their token number, which fold_constants
            // and hv_parse_node_convert_to_obj read back.
            pn = hv_parse_node_new_leaf(HV_PARSE_NODE_TOKEN, lex->tok_kind);
            break;
    }
    push_result_node(parser, pn);
}

[[noreturn]] static void raise_syntax_error_at(
    hv_lexer_t *lex, const hv_obj_type_t *type, hv_rom_error_text_t msg, size_t line) {
    // The traceback entry is added before the jump, while the lexer still exists: the jump runs
    // the callback that hv_parse registered, and that frees it.
    hv_obj_t exc = hv_obj_new_exception_msg(type, msg);
    hv_obj_exception_add_traceback(exc, lex->source_name, line, HV_QSTRnull);
    nlr_jump(exc);
}

// ---- Folding ----

// A number for folding: a small integer, or a constant object holding an int or a float.
static bool get_const_number(hv_parse_node_t pn, hv_obj_t *o) {
    // Accepts numbers alone. True and False are token leaves and are refused, so `True + 1` is
    // left for run time, as are complex constants and strings.
    if (HV_PARSE_NODE_IS_SMALL_INT(pn)) {
        *o = hv_obj_new_small_int(HV_PARSE_NODE_LEAF_SMALL_INT(pn));
        return true;
    }
    if (HV_PARSE_NODE_IS_STRUCT_KIND(pn, RULE_const_object)) {
        hv_obj_t obj = (hv_obj_t)((hv_parse_node_struct_t *)pn)->nodes[0];
        if (hv_obj_is_small_int(obj) || hv_obj_is_type(obj, &hv_type_int) || hv_obj_is_float(obj)) {
            *o = obj;
            return true;
        }
    }
    return false;
}

// The operation, or false when it raises or gives a complex number (left for run time).
static bool binary_op_maybe(hv_binary_op_t op, hv_obj_t lhs, hv_obj_t rhs, hv_obj_t *res) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        hv_obj_t tmp = hv_binary_op(op, lhs, rhs);
        // The handler lives in this frame, so it has to be taken off before any return on the
        // normal path.
        nlr_pop();
        // `*res` is written on success alone, so a caller can pass its running value as both
        // operand and result and lose nothing on failure.
        if (hv_obj_is_type(tmp, &hv_type_complex)) {
            return false;
        }
        *res = tmp;
        return true;
    }
    return false;
}

// Same guard as binary_op_maybe: an operation that raises is reported as false and the error is
// left to the running program.
static bool unary_op_maybe(hv_unary_op_t op, hv_obj_t arg, hv_obj_t *res) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        hv_obj_t tmp = hv_unary_op(op, arg);
        nlr_pop();
        *res = tmp;
        return true;
    }
    return false;
}

// The number `module.attr` of a constant module (only `errno`), or false.
static bool fold_module_attr(qstr module, qstr attr, hv_obj_t *res) {
    if (module != HV_QSTR_errno) {
        return false;
    }
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        hv_obj_t mod = hv_module_get_builtin(HV_QSTR_errno, true);
        hv_obj_t dest[2] = {HV_OBJ_NULL, HV_OBJ_NULL};
        // The lookup runs under the handler as well, so a failure to load the module just leaves
        // the expression unfolded.
        if (mod != HV_OBJ_NULL) {
            hv_load_method_maybe(mod, attr, dest);
        }
        nlr_pop();
        hv_obj_t v = dest[0];
        // A null second word means that the attribute is a plain value, not a method with its
        // object. Of the values, just numbers are folded.
        if (v != HV_OBJ_NULL && dest[1] == HV_OBJ_NULL
            && (hv_obj_is_small_int(v) || hv_obj_is_type(v, &hv_type_int) || hv_obj_is_float(v))) {
            *res = v;
            return true;
        }
    }
    return false;
}

// For or_test / and_test: drops constant operands that cannot decide the result and everything after an
// operand that decides it. Answers true when a single operand is left (it is the result).
static bool fold_logical_constants(parser_t *parser, uint8_t rule_id, size_t *num_args) {
    if (rule_id != RULE_or_test && rule_id != RULE_and_test) {
        return false;
    }
    bool is_or = rule_id == RULE_or_test;
    size_t n = *num_args;
    // The operands are the top `n` results, leftmost at `base`. They are compacted in place: `w`
    // never passes `r`, so nothing is overwritten before it has been read.
    size_t base = parser->result_stack_top - n;
    size_t w = base;
    for (size_t r = base; r < base + n; r++) {
        hv_parse_node_t pn = parser->result_stack[r];
        bool is_last = r == base + n - 1;
        // In `0 or x or 1 or y` the 0 is dropped, x is kept, 1 is kept and ends the loop, and y is
        // cut off, leaving two operands.
        if (is_or ? hv_parse_node_is_const_true(pn) : hv_parse_node_is_const_false(pn)) {
            parser->result_stack[w++] = pn;  // decides the result: keep it, drop the rest
            break;
        }
        // The last operand is kept even if it cannot decide, because it is then the value of the
        // expression: `0 or None` gives None. This also ensures that at least one operand remains.
        if (!is_last && (is_or ? hv_parse_node_is_const_false(pn) : hv_parse_node_is_const_true(pn))) {
            continue;  // cannot decide the result: dropped
        }
        parser->result_stack[w++] = pn;
    }
    parser->result_stack_top = w;
    *num_args = w - base;
    // The caller goes on with the reduced count, so `1 and x` is simply x, while two or more
    // survivors still get a node.
    return *num_args == 1;
}

// Whether an integer power is small enough to fold: its result has at most 4096 bits. A larger one would
// take the compiler as long as it takes the program, so it is left for run time, which computes the same
// value (or raises the same error). Powers with a float operand or a negative exponent are cheap.
static bool power_fits_folding(hv_obj_t base, hv_obj_t exponent) {
    if (hv_obj_is_float(base) || hv_obj_is_float(exponent)) {
        return true;
    }
    if (hv_obj_is_small_int(base)) {
        hv_int_t b = hv_obj_small_int_value(base);
        // Powers of -1, 0 and 1 stay tiny whatever the exponent.
        if (b >= -1 && b <= 1) {
            return true;
        }
        if (hv_obj_is_small_int(exponent)) {
            hv_int_t e = hv_obj_small_int_value(exponent);
            // Negating as unsigned also works for the most negative value. The magnitude is at
            // least 2 here, so the count of leading zeros is well defined.
            uint32_t magnitude = b < 0 ? 0u - (uint32_t)b : (uint32_t)b;
            uint32_t bits = 32 - (uint32_t)__builtin_clz(magnitude);
            // The estimate is the bit length of the base times the exponent. 10 has 4 bits, so 10
            // ** 1000 (4000) is folded and 10 ** 1025 (4100) is not. The product is taken in 64
            // bits so that it cannot wrap.
            return e <= 0 || (uint64_t)bits * (uint64_t)e <= 4096;
        }
    }
    // Reached when the base or the exponent is a big integer. Its result size is not estimated;
    // the power is folded just for a small exponent that is zero or negative.
    return hv_obj_is_small_int(exponent) && hv_obj_small_int_value(exponent) <= 0;
}

// Tries to compute the node about to be built from its top `num_args` results. Operands are peeked
// at, not popped, until the whole calculation has succeeded, so after a false answer the stack is
// as before and the caller can build the ordinary node.
static bool fold_constants(parser_t *parser, uint8_t rule_id, size_t num_args) {
    hv_obj_t arg0;
    if (rule_id == RULE_expr || rule_id == RULE_xor_expr || rule_id == RULE_and_expr || rule_id == RULE_power) {
        // Operands only (the operator tokens are not pushed); power has base and exponent.
        hv_binary_op_t op = rule_id == RULE_expr       ? HV_BINARY_OP_OR
                            : rule_id == RULE_xor_expr ? HV_BINARY_OP_XOR
                            : rule_id == RULE_and_expr ? HV_BINARY_OP_AND
                                                       : HV_BINARY_OP_POWER;
        if (!get_const_number(peek_result(parser, num_args - 1), &arg0)) {
            return false;
        }
        // Runs from left to right: with `1 | 2 | 4` the start value is at depth 2, then depths 1
        // and 0 are combined with it. One operand that is not a number gives up the whole
        // expression.
        for (size_t i = num_args - 1; i-- > 0;) {
            hv_obj_t arg1;
            if (!get_const_number(peek_result(parser, i), &arg1)
                || (op == HV_BINARY_OP_POWER && !power_fits_folding(arg0, arg1))
                || !binary_op_maybe(op, arg0, arg1, &arg0)) {
                return false;
            }
        }
    } else if (rule_id == RULE_shift_expr || rule_id == RULE_arith_expr || rule_id == RULE_term) {
        // Operand, then operator token and operand pairs.
        if (!get_const_number(peek_result(parser, num_args - 1), &arg0)) {
            return false;
        }
        // `10 - 3 - 2` has five results. With i = 4 the operator is at depth 3 and its operand at
        // depth 2, giving 7; with i = 2 they are at depths 1 and 0, giving 5.
        for (size_t i = num_args - 1; i >= 2; i -= 2) {
            hv_parse_node_t op_pn = peek_result(parser, i - 1);
            hv_obj_t arg1;
            if (!get_const_number(peek_result(parser, i - 2), &arg1)) {
                return false;
            }
            // Maps an operator token to its operation by a fixed distance, so these tokens and the
            // binary operations must stay in the same order with that distance between them.
            hv_binary_op_t op = (hv_binary_op_t)(HV_PARSE_NODE_LEAF_ARG(op_pn) - 36);
            // A division by zero raises inside the guard, so the expression stays in the tree and
            // raises when the program reaches it.
            if (!binary_op_maybe(op, arg0, arg1, &arg0)) {
                return false;
            }
        }
    } else if (rule_id == RULE_factor_2) {
        // The operator token lies below its operand on the stack.
        hv_parse_node_t op_pn = peek_result(parser, 1);
        if (!get_const_number(peek_result(parser, 0), &arg0)) {
            return false;
        }
        uintptr_t tok = HV_PARSE_NODE_LEAF_ARG(op_pn);
        hv_unary_op_t op;
        if (tok == HV_TOKEN_OP_PLUS) {
            op = HV_UNARY_OP_POSITIVE;
        } else if (tok == HV_TOKEN_OP_MINUS) {
            op = HV_UNARY_OP_NEGATIVE;
        } else {
            if (hv_obj_is_float(arg0)) {
                return false;  // ~ only on integers
            }
            op = HV_UNARY_OP_INVERT;
        }
        if (!unary_op_maybe(op, arg0, &arg0)) {
            return false;
        }
    } else if (rule_id == RULE_atom_expr_normal) {
        hv_parse_node_t pn0 = peek_result(parser, 1);
        hv_parse_node_t pn1 = peek_result(parser, 0);
        // Matches a name followed by a single `.attr` trailer; a call or an index after the name
        // has another node kind and is not folded.
        if (!HV_PARSE_NODE_IS_ID(pn0) || !HV_PARSE_NODE_IS_STRUCT_KIND(pn1, RULE_trailer_period)) {
            return false;
        }
        hv_parse_node_struct_t *pns1 = (hv_parse_node_struct_t *)pn1;
        if (!fold_module_attr(HV_PARSE_NODE_LEAF_ARG(pn0), HV_PARSE_NODE_LEAF_ARG(pns1->nodes[0]), &arg0)) {
            return false;
        }
    } else {
        return false;
    }

    // The calculation succeeded, so the operands and operator tokens can now go. Their chunk
    // memory is not reclaimed here.
    for (size_t i = num_args; i > 0; i--) {
        pop_result(parser);
    }
    push_result_node(parser, make_node_const_object_optimised(parser, 0, arg0));
    return true;
}

// The top `n` results as a constant tuple, when all are constants.
static bool build_tuple_from_stack(parser_t *parser, size_t src_line, size_t n) {
    // Checked in full before anything changes, so a false answer leaves the results in place for
    // an ordinary node.
    for (size_t i = 0; i < n; i++) {
        if (!hv_parse_node_is_const(peek_result(parser, i))) {
            return false;
        }
    }
    hv_obj_t items_buf[8] = {};
    // Up to 8 items are collected on the C stack, which spares a temporary heap block.
    hv_obj_t *items = n <= HV_ARRAY_SIZE(items_buf) ? items_buf : m_new(hv_obj_t, n);
    for (size_t i = 0; i < n; i++) {
        // Depth 0 is the last item, so the array is filled from its end to keep source order.
        items[n - 1 - i] = hv_parse_node_convert_to_obj(peek_result(parser, i));
    }
    hv_obj_t tuple = hv_obj_new_tuple(n, items);
    if (items != items_buf) {
        m_del(hv_obj_t, items, n);
    }
    // The tuple refers to the objects, not to their nodes, so the nodes can go. Popping gives the
    // newest first, the order in which parser_free_last_node can reclaim a run of them.
    for (size_t i = 0; i < n; i++) {
        parser_free_last_node(parser, pop_result(parser));
    }
    push_result_node(parser, make_node_const_object(parser, src_line, tuple));
    return true;
}

// `NAME = const(value)`: records the constant. Answers true when the statement was replaced (a pass).
static bool fold_const_declaration(parser_t *parser, size_t num_args) {
    // Two results are the target and what is assigned to it; other shapes are not declarations.
    if (num_args != 2) {
        return false;
    }
    hv_parse_node_t pn_target = peek_result(parser, 1);
    hv_parse_node_t pn_value = peek_result(parser, 0);
    if (!HV_PARSE_NODE_IS_ID(pn_target) || !HV_PARSE_NODE_IS_STRUCT_KIND(pn_value, RULE_atom_expr_normal)) {
        return false;
    }
    hv_parse_node_struct_t *pns_value = (hv_parse_node_struct_t *)pn_value;
    // The value must be exactly the name `const` with one call trailer. With a further trailer the
    // statement is an ordinary assignment.
    if (HV_PARSE_NODE_STRUCT_NUM_NODES(pns_value) != 2 || !HV_PARSE_NODE_IS_ID(pns_value->nodes[0])
        || HV_PARSE_NODE_LEAF_ARG(pns_value->nodes[0]) != HV_QSTR_const
        || !HV_PARSE_NODE_IS_STRUCT_KIND(pns_value->nodes[1], RULE_trailer_paren)) {
        return false;
    }
    hv_parse_node_t pn_arg = ((hv_parse_node_struct_t *)pns_value->nodes[1])->nodes[0];
    // The argument was folded before it got here, so `const(1 + 2)` arrives as 3 and passes. What
    // is still not constant is an error on the line of the call.
    if (!hv_parse_node_is_const(pn_arg)) {
        raise_syntax_error_at(
            parser->lexer, &hv_type_SyntaxError, HV_ERROR_TEXT("not a constant"), pns_value->source_line);
    }
    qstr id = HV_PARSE_NODE_LEAF_ARG(pn_target);
    hv_obj_t value = hv_parse_node_convert_to_obj(pn_arg);
    // From here on push_result_token puts the value in place of the name. The map has no scopes,
    // so this holds for the rest of the source, not for the enclosing block.
    hv_map_lookup(&parser->consts, hv_obj_new_qstr(id), HV_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = value;

    if (qstr_str(id)[0] == '_') {
        // Private constants are not stored at run time.
        pop_result(parser);
        pop_result(parser);
        return true;
    }
    // Replace const(value) by the value itself.
    pop_result(parser);
    // `N = const(4)` becomes `N = 4`. The number of results is still two, which is why the answer
    // is false and the caller builds the assignment as usual.
    push_result_node(parser, pn_arg);
    return false;
}

static void push_result_rule(parser_t *parser, size_t src_line, uint8_t rule_id, size_t num_args);

// Replaces the top `num_args` results by one node. The rule number takes the low byte of
// `kind_num_nodes` and the child count the bits above it. With no arguments it pushes an empty
// node, as for a pass statement.
static void build_node(parser_t *parser, size_t src_line, uint8_t rule_id, size_t num_args) {
    hv_parse_node_struct_t *pn = (hv_parse_node_struct_t *)parser_alloc(
        parser, sizeof(hv_parse_node_struct_t) + sizeof(hv_parse_node_t) * num_args);
    pn->source_line = (uint32_t)src_line;
    pn->kind_num_nodes = (uint32_t)(rule_id | (num_args << 8));
    for (size_t i = num_args; i > 0; i--) {
        // The newest result is the rightmost child, so the children are filled in from the end.
        pn->nodes[i - 1] = pop_result(parser);
    }
    push_result_node(parser, (hv_parse_node_t)pn);
    if (rule_id == RULE_testlist_comp_3c) {
        // The extra copy stands in for the first element, taken over from the enclosing testlist_comp.
        push_result_node(parser, (hv_parse_node_t)pn);
    }
}

// Finishes a matched rule whose `num_args` results are on top of the stack. It tries the cheap
// replacements first (dropping parentheses, folding, constant tuples) and builds a node when none
// applies. The simplifications rely on the children being finished already, so folding works from
// the innermost expression outwards.
static void push_result_rule(parser_t *parser, size_t src_line, uint8_t rule_id, size_t num_args) {
    if (rule_id == RULE_atom_paren) {
        // The parentheses themselves leave no result, so the content is the one on top. Null
        // stands for `()` and testlist_comp for content that needs the parentheses; both go on to
        // get a node. A tuple folded to a constant takes the early return.
        hv_parse_node_t pn = peek_result(parser, 0);
        if (!HV_PARSE_NODE_IS_NULL(pn) && !HV_PARSE_NODE_IS_STRUCT_KIND(pn, RULE_testlist_comp)) {
            return;  // (x) is x
        }
    } else if (rule_id == RULE_testlist_comp) {
        hv_parse_node_t pn = peek_result(parser, 0);
        if (HV_PARSE_NODE_IS_STRUCT_KIND(pn, RULE_testlist_comp_3b)) {
            // The marker for the lone trailing comma is removed, and a list of one child is built,
            // so `(a,)` stays distinct from `(a)`.
            pop_result(parser);  // (a,): a one-element tuple
            num_args = 1;
        } else if (HV_PARSE_NODE_IS_STRUCT_KIND(pn, RULE_testlist_comp_3c)) {
            pop_result(parser);
            hv_parse_node_struct_t *pns = (hv_parse_node_struct_t *)pn;
            // The copy has been popped; the node below it already holds every element, so changing
            // its kind in the low byte is enough. The child count above it is kept.
            pns->kind_num_nodes = (pns->kind_num_nodes & ~0xffu) | RULE_testlist_comp;
            return;
        }
    } else if (rule_id == RULE_testlist_comp_3c) {
        num_args += 1;  // the first element, held by the enclosing testlist_comp
        // The three suspended rules show that this is a tuple in parentheses. The same items in
        // square brackets must remain a list display and are not folded.
        if (parser->rule_stack_top >= 3 && peek_rule(parser, 0) == RULE_testlist_comp_3b
            && peek_rule(parser, 1) == RULE_testlist_comp && peek_rule(parser, 2) == RULE_atom_paren) {
            if (build_tuple_from_stack(parser, src_line, num_args)) {
                // For `(1, 2, 3)` the constant already includes the first element, so the two
                // enclosing list rules have nothing left to do and are taken off. The atom_paren
                // rule resumes next and finds one finished result.
                parser->rule_stack_top -= 2;
                return;
            }
        }
    }

    // One operand was left and it is already on the stack, so no node is needed. Otherwise
    // `num_args` now holds the reduced count that the steps below use.
    if (fold_logical_constants(parser, rule_id, &num_args)) {
        return;
    }

    if (rule_id == RULE_not_test_2) {
        // `not` gives a bool whatever its operand was: `not 0` and `not ()` both become True. An
        // operand that is not constant falls through to a node.
        hv_parse_node_t pn = peek_result(parser, 0);
        if (hv_parse_node_is_const_false(pn)) {
            pop_result(parser);
            push_result_node(parser, hv_parse_node_new_leaf(HV_PARSE_NODE_TOKEN, HV_TOKEN_KW_TRUE));
            return;
        }
        if (hv_parse_node_is_const_true(pn)) {
            pop_result(parser);
            push_result_node(parser, hv_parse_node_new_leaf(HV_PARSE_NODE_TOKEN, HV_TOKEN_KW_FALSE));
            return;
        }
    }

    // This must run before the node is built, while target and value are still separate results.
    if (rule_id == RULE_expr_stmt && fold_const_declaration(parser, num_args)) {
        build_node(parser, src_line, RULE_pass_stmt, 0);
        return;
    }

    if (fold_constants(parser, rule_id, num_args)) {
        return;
    }

    // `1, 2` becomes one constant in these contexts. For testlist_comp the parent decides:
    // directly inside parentheses it is a tuple, while in `[1, 2]` the items stay separate so that
    // a new list is made when the code runs.
    if (rule_id == RULE_testlist_star_expr || rule_id == RULE_testlist || rule_id == RULE_subscriptlist
        || (rule_id == RULE_testlist_comp && parser->rule_stack_top >= 1 && peek_rule(parser, 0) == RULE_atom_paren)) {
        if (build_tuple_from_stack(parser, src_line, num_args)) {
            return;
        }
    }

    build_node(parser, src_line, rule_id, num_args);
}

// ---- The parse ----

static void *alloc_stack_halving(size_t elem_size, size_t *n) {
    // Asks for less and less when memory is short: 64 entries, then 32, down to 1. `*n` returns
    // the size obtained, or 0 with a null pointer. A short stack is no problem, because the push
    // functions enlarge it.
    size_t want = *n;
    for (;;) {
        void *p = m_malloc_maybe(elem_size * want);
        if (p != nullptr || want <= 1) {
            *n = p != nullptr ? want : 0;
            return p;
        }
        want /= 2;
    }
}

// Takes over the lexer and frees it on success and on error alike. Each turn of the loop pops one
// rule and lets it run until it needs a child, matches or fails. For a child it pushes itself back
// with the next argument index and then the child on top; on a match it leaves its results; on a
// failure it sets `backtrack` for the rule below.
hv_parse_tree_t hv_parse(hv_lexer_t *lex, hv_parse_input_kind_t input_kind) {
    lexer_free_cb_t free_cb;
    free_cb.lex = lex;
    // Registered before the first allocation, so an error while setting up the parser already
    // frees the lexer. The record lives in this frame and must be removed before a normal return.
    nlr_push_jump_callback(&free_cb.node, lexer_free_cb);

    parser_t parser;
    parser.rule_stack_alloc = RULE_STACK_INITIAL;
    parser.rule_stack = (rule_stack_t *)alloc_stack_halving(sizeof(rule_stack_t), &parser.rule_stack_alloc);
    parser.result_stack_alloc = RESULT_STACK_INITIAL;
    parser.result_stack = (hv_parse_node_t *)alloc_stack_halving(sizeof(hv_parse_node_t), &parser.result_stack_alloc);
    if (parser.rule_stack == nullptr || parser.result_stack == nullptr) {
        hv_raise_msg(&hv_type_MemoryError, HV_ERROR_TEXT("Unable to init parser"));
    }
    parser.rule_stack_top = 0;
    parser.result_stack_top = 0;
    parser.lexer = lex;
    parser.tree.root = HV_PARSE_NODE_NULL;
    parser.tree.chunk = nullptr;
    parser.cur_chunk = nullptr;
    hv_map_init(&parser.consts, 0);

    uint8_t top_level_rule = input_kind == HV_PARSE_SINGLE_INPUT ? RULE_single_input
                             : input_kind == HV_PARSE_EVAL_INPUT ? RULE_eval_input
                                                                 : RULE_file_input;
    // The start rule has no parent, so the loop ends when it has matched or failed.
    push_rule(&parser, lex->tok_line, top_level_rule, 0);

    // Set when the rule that just ended did not match. A rule fails this way without having
    // consumed a token, so the lexer need not go back; once tokens are gone, a mismatch is a
    // syntax error. The rule that handles the failure must clear the flag.
    bool backtrack = false;
    while (parser.rule_stack_top > 0) {
        size_t i, rule_src_line;
        uint8_t rule_id = pop_rule(&parser, &i, &rule_src_line);
        uint8_t rule_act = rule_act_table[rule_id];
        const uint16_t *rule_arg = get_rule_arg(rule_id);
        // For AND and OR rules this is the number of arguments, for a list its form.
        size_t n = rule_act & RULE_ACT_ARG_MASK;

        switch (rule_act & RULE_ACT_KIND_MASK) {
            case RULE_ACT_OR: {
                // An index above 0 means that alternative i - 1 has just been tried. If it
                // matched, its result serves as the result of this rule.
                if (i > 0 && !backtrack) {
                    break;  // the child matched
                }
                backtrack = false;
                bool pushed = false;
                for (; i < n; i++) {
                    uint16_t arg = rule_arg[i];
                    if ((arg & RULE_ARG_KIND_MASK) == RULE_ARG_TOK) {
                        if (lex->tok_kind == (arg & RULE_ARG_ARG_MASK)) {
                            push_result_token(&parser, rule_id);
                            hv_lexer_to_next(lex);
                            pushed = true;
                            break;
                        }
                    } else {
                        // The last alternative needs no return to this rule, since its outcome is
                        // the outcome of the whole rule. Not pushing it back keeps the stack
                        // shallow in long chains of alternatives.
                        if (i + 1 < n) {
                            push_rule(&parser, rule_src_line, rule_id, i + 1);
                        }
                        push_rule_from_arg(&parser, arg);
                        pushed = true;
                        break;
                    }
                }
                if (!pushed) {
                    // No alternative was left, so the parent must try something else.
                    backtrack = true;
                }
                break;
            }

            case RULE_ACT_AND: {
                if (backtrack) {
                    // The child at i - 1 failed.
                    if ((rule_arg[i - 1] & RULE_ARG_KIND_MASK) == RULE_ARG_OPT_RULE) {
                        // The null keeps one result for each rule argument, so positions within
                        // the node do not depend on what was present.
                        push_result_node(&parser, HV_PARSE_NODE_NULL);
                        backtrack = false;
                    } else if (i > 1) {
                        goto syntax_error;  // tokens were consumed already
                    } else {
                        break;  // the failure propagates to the parent
                    }
                }
                bool descended = false;
                for (; i < n; i++) {
                    uint16_t arg = rule_arg[i];
                    if ((arg & RULE_ARG_KIND_MASK) == RULE_ARG_TOK) {
                        uint16_t tok_kind = arg & RULE_ARG_ARG_MASK;
                        if (lex->tok_kind == tok_kind) {
                            // A name is the one token that leaves a result in an AND rule. Other
                            // tokens are implied by the rule itself, and the count below follows
                            // the same convention.
                            if (tok_kind == HV_TOKEN_NAME) {
                                push_result_token(&parser, rule_id);
                            }
                            hv_lexer_to_next(lex);
                        } else if (i > 0) {
                            goto syntax_error;
                        } else {
                            // The first token did not match and nothing was consumed, so the
                            // parent may try another alternative.
                            backtrack = true;
                            descended = true;  // nothing more to do for this rule
                            break;
                        }
                    } else {
                        // The rule goes back first, then the child, which therefore runs next. The
                        // rule resumes behind the child when that is done.
                        push_rule(&parser, rule_src_line, rule_id, i + 1);
                        push_rule_from_arg(&parser, arg);
                        descended = true;
                        break;
                    }
                }
                if (descended) {
                    break;
                }

                // Every argument matched. A lone constant statement (a doc string) becomes a pass,
                // except in the REPL, which prints the value.
                if (input_kind != HV_PARSE_SINGLE_INPUT && rule_id == RULE_expr_stmt
                    && HV_PARSE_NODE_IS_NULL(peek_result(&parser, 0))) {
                    hv_parse_node_t p = peek_result(&parser, 1);
                    // A name is left alone, since evaluating it can raise at run time. The null on
                    // top, tested above, shows that nothing is assigned.
                    if ((HV_PARSE_NODE_IS_LEAF(p) && !HV_PARSE_NODE_IS_ID(p))
                        || HV_PARSE_NODE_IS_STRUCT_KIND(p, RULE_const_object)) {
                        pop_result(&parser);
                        pop_result(&parser);
                        build_node(&parser, rule_src_line, RULE_pass_stmt, 0);
                        break;
                    }
                }

                // The results are counted from the last argument back to the first, so that
                // `num_results` is also the depth of the result being examined. A rule of a plain
                // token, a name and an absent optional part has two results, one of them non-null.
                size_t num_results = 0, num_not_nil = 0;
                for (size_t x = n; x > 0;) {
                    x--;
                    if ((rule_arg[x] & RULE_ARG_KIND_MASK) == RULE_ARG_TOK) {
                        if ((rule_arg[x] & RULE_ARG_ARG_MASK) == HV_TOKEN_NAME) {
                            num_results += 1;
                            num_not_nil += 1;
                        }
                    } else {
                        if (!HV_PARSE_NODE_IS_NULL(peek_result(&parser, num_results))) {
                            num_not_nil += 1;
                        }
                        num_results += 1;
                    }
                }

                // Avoids chains of nodes with one meaningful child: an operand whose optional
                // suffix is absent stands for itself. The nulls around it are popped too, leaving
                // one result.
                if (num_not_nil == 1 && (rule_act & RULE_ACT_ALLOW_IDENT)) {
                    hv_parse_node_t pn = HV_PARSE_NODE_NULL;
                    for (size_t x = 0; x < num_results; x++) {
                        hv_parse_node_t pn2 = pop_result(&parser);
                        if (!HV_PARSE_NODE_IS_NULL(pn2)) {
                            pn = pn2;
                        }
                    }
                    push_result_node(&parser, pn);
                } else {
                    if (rule_act & RULE_ACT_ADD_BLANK) {
                        push_result_node(&parser, HV_PARSE_NODE_NULL);
                        num_results += 1;
                    }
                    push_result_rule(&parser, rule_src_line, rule_id, num_results);
                }
                break;
            }

            default: {  // list
                // `i` counts elements from 0. In the separated forms even numbers are items and
                // odd ones separators; in the one-or-more form every element is an item.
                size_t form = n;
                bool had_trailing_sep = false;
                bool descended = false;
                if (!backtrack) {
                    for (;;) {
                        uint16_t arg = form == LIST_FORM_ONE_OR_MORE ? rule_arg[0] : rule_arg[i & 1];
                        if ((arg & RULE_ARG_KIND_MASK) == RULE_ARG_RULE) {
                            push_rule(&parser, rule_src_line, rule_id, i + 1);
                            push_rule_from_arg(&parser, arg);
                            descended = true;
                            break;
                        }
                        if (lex->tok_kind == (arg & RULE_ARG_ARG_MASK)) {
                            // A separator that is a plain token is consumed without a result.
                            bool is_item = form == LIST_FORM_ONE_OR_MORE || (i & 1) == 0;
                            if (is_item) {
                                push_result_token(&parser, rule_id);
                            }
                            hv_lexer_to_next(lex);
                            i += 1;
                        } else {
                            // Brings `i` to the convention of a resumed rule, where the element
                            // that failed is i - 1, so the code below serves both cases.
                            i += 1;  // element i - 1 failed
                            break;
                        }
                    }
                    if (descended) {
                        break;
                    }
                }
                // Element i - 1 failed.
                backtrack = false;
                size_t failed = i - 1;
                if (failed == 0) {
                    backtrack = true;  // the first item failed: the failure propagates
                    break;
                }
                // `a, b` fails at element 3, a separator, which is a normal end. `a, b,` fails at
                // element 4, an item: that is a trailing separator, allowed in one form and an
                // error in the other.
                if (form != LIST_FORM_ONE_OR_MORE && (failed & 1) == 0) {
                    // An item after a separator.
                    if (form == LIST_FORM_WITH_END) {
                        had_trailing_sep = true;
                    } else {
                        goto syntax_error;
                    }
                }
                // Elements that succeeded: `failed` of them; token separators left no result.
                size_t num_results = failed;
                // For `a, b` with token separators, 3 elements leave (3 + 1) / 2 = 2 results.
                // Where the separator is a rule, as for arithmetic operators, it leaves a result
                // too and all 3 count; fold_constants relies on these operator tokens.
                if (form != LIST_FORM_ONE_OR_MORE && (rule_arg[1] & RULE_ARG_KIND_MASK) == RULE_ARG_TOK) {
                    num_results = (failed + 1) / 2;
                }
                // The trailing separator matters: `a` stays the bare item, but `a,` gets a node
                // with one child, so that it can be told from the item alone.
                if (num_results == 1 && !had_trailing_sep) {
                    // A single item is left as it is.
                } else {
                    push_result_rule(&parser, rule_src_line, rule_id, num_results);
                }
                break;
            }
        }
    }

    hv_map_deinit(&parser.consts);
    // The tree handed to the caller must include the last chunk, which until now hung on the
    // parser state alone.
    parser_retire_chunk(&parser);

    // The rules may have matched while input is left over, or the start rule may have failed
    // without a result. Both are errors at the current token.
    if (lex->tok_kind != HV_TOKEN_END || parser.result_stack_top == 0) {
        goto syntax_error;
    }
    // The start rule's result is at the bottom of the stack. The nodes live in chunks, so the two
    // stacks can be freed afterwards.
    parser.tree.root = parser.result_stack[0];
    m_del(rule_stack_t, parser.rule_stack, parser.rule_stack_alloc);
    m_del(hv_parse_node_t, parser.result_stack, parser.result_stack_alloc);
    nlr_pop_jump_callback(true);  // frees the lexer
    // Returned by value; the caller then owns the chunks and releases them with
    // hv_parse_tree_clear.
    return parser.tree;

syntax_error:
    // The offending token selects the message. An unexpected indent or an unmatched dedent is an
    // IndentationError, anything else plain invalid syntax. None of these calls returns.
    if (lex->tok_kind == HV_TOKEN_INDENT) {
        raise_syntax_error_at(lex, &hv_type_IndentationError, HV_ERROR_TEXT("unexpected indent"), lex->tok_line);
    } else if (lex->tok_kind == HV_TOKEN_DEDENT_MISMATCH) {
        raise_syntax_error_at(lex, &hv_type_IndentationError,
            HV_ERROR_TEXT("unindent doesn't match any outer indent level"), lex->tok_line);
    }
    raise_syntax_error_at(lex, &hv_type_SyntaxError, HV_ERROR_TEXT("invalid syntax"), lex->tok_line);
}
