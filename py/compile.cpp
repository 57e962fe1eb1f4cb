// The compiler: walks the parse tree once per pass over each scope and drives the bytecode emitter.
//
// Pass 1 (scope) creates the child scopes (stored in the blank slots of the defining nodes) and records
// every identifier; then names are bound to enclosing functions and slots are numbered; passes 2-4 run the
// same walk with the emitter sizing and writing the code. The first error becomes the pending SyntaxError;
// compilation carries on harmlessly to the end of the pass and no further pass starts.
#include "py/compile.h"

#include <stdio.h>

#include "py/emit.h"
#include "py/objdict.h"
#include "py/objmodule.h"
#include "py/runtime.h"
#include "py/stackctrl.h"
#include "py/state.h"

// Turns a parsed module or a single expression into raw code, plus the string and constant tables
// that code indexes. hv_compile_to_raw_code links a scope for the module, and compile_scope walks
// a scope's tree through compile_node, whose table picks a routine by rule. The routines share one
// compiler_t with the current scope, pass, labels and exception depth. Later passes rely on the
// label counts, child scopes and name kinds found earlier, so a routine must take the same path in
// each pass. close_over_variables_etc and scope_compute_things must agree on the order of captured
// variables.
enum : uint8_t {
    ASSIGN_STORE = 0,
    ASSIGN_AUG_LOAD = 1,
    ASSIGN_AUG_STORE = 2,
};

// Marks "not inside a loop". comp_next_label hands out 0x7FFE at most, so a plain label cannot be
// mistaken for it.
static constexpr uint16_t NO_LABEL = 0xFFFF;
static constexpr unsigned MAX_LABELS = 0x7FFF;  // labels must stay clear of HV_EMIT_BREAK_FROM_FOR

// The state of one compilation. compile_scope resets the fields that belong to a single walk over
// a scope; the error, the scope list and the emitter live for the whole compilation.
typedef struct compiler_t {
    uint8_t is_repl;
    uint8_t pass;
    // Set once a parameter list has passed * or *args; the parameters after it are keyword-only.
    uint8_t have_star;
    // Null while the program is correct. The pass loops test it before they start another scope or
    // pass.
    hv_obj_t compile_error;
    // Zero means the line is not known yet: the error was reported on a leaf, which carries no
    // line. An enclosing node, or finally the scope's own node, then supplies it.
    size_t compile_error_line;
    unsigned next_label;
    // Counts of keyword-only and positional defaults met so far in the parameter list being
    // compiled.
    uint16_t num_dict_params;
    uint16_t num_default_params;
    // Targets of break and continue in the innermost loop, or NO_LABEL. For an iterator-based for
    // loop the break label also carries HV_EMIT_BREAK_FROM_FOR.
    uint16_t break_label;
    uint16_t continue_label;
    // Number of exception blocks open at the current point of the walk.
    uint16_t cur_except_level;
    // The value of cur_except_level when the innermost loop began; the difference tells break and
    // continue how many blocks to unwind.
    uint16_t break_continue_except_level;
    uint16_t async_with_depth;  // names the hidden locals of nested `async with` statements
    // Linked list of scopes in creation order, so a parent comes before its children. Numbering of
    // captured variables depends on that order.
    scope_t *scope_head;
    scope_t *scope_cur;
    emit_t *emit;
    hv_emit_common_t emit_common;
} compiler_t;

#define EMIT(op) hv_emit_bc_##op(comp->emit)
#define EMIT_ARG(op, ...) hv_emit_bc_##op(comp->emit, __VA_ARGS__)

typedef hv_parse_node_struct_t pns_t;

static inline pns_t *PNS(hv_parse_node_t pn) { return (pns_t *)pn; }
static inline hv_parse_node_t PN(const void *p) { return (hv_parse_node_t)p; }
static inline qstr ID(hv_parse_node_t pn) { return HV_PARSE_NODE_LEAF_ARG(pn); }

static void compile_node(compiler_t *comp, hv_parse_node_t pn);

// ---- Errors, labels, scopes ----

static void compile_syntax_error(compiler_t *comp, hv_parse_node_t pn, hv_rom_error_text_t msg) {
    if (comp->compile_error != HV_OBJ_NULL) {
        return;  // the first error stays
    }
    // Leaf nodes are tagged values without a line, so an error on a leaf leaves the line at 0 for
    // compile_generic_all_nodes to fill in.
    if (HV_PARSE_NODE_IS_STRUCT(pn)) {
        comp->compile_error_line = PNS(pn)->source_line;
    }
    comp->compile_error = hv_obj_new_exception_msg(&hv_type_SyntaxError, msg);
}

static unsigned comp_next_label(compiler_t *comp) {
    if (comp->next_label >= MAX_LABELS) {
        hv_raise_RuntimeError(HV_ERROR_TEXT("bytecode overflow"));
    }
    return comp->next_label++;
}

static void compile_increase_except_level(compiler_t *comp) {
    comp->cur_except_level += 1;
    // Keeps the deepest nesting seen in the scope, which becomes the size of its exception stack.
    // Nested blocks opened in sequence do not add up: two try statements one after the other need
    // one slot, one inside the other needs two.
    if (comp->cur_except_level > comp->scope_cur->exc_stack_size) {
        comp->scope_cur->exc_stack_size = comp->cur_except_level;
    }
}

// Closes the innermost exception block; END_FINALLY re-raises or resumes whatever brought control here.
static void compile_decrease_except_level(compiler_t *comp) {
    comp->cur_except_level -= 1;
    EMIT(end_finally);
}

static scope_t *scope_new_and_link(compiler_t *comp, scope_kind_t kind, hv_parse_node_t pn, uint16_t emit_options) {
    scope_t *scope = scope_new(kind, pn, emit_options);
    scope->parent = comp->scope_cur;
    scope->next = nullptr;
    // New scopes go to the tail because the pass 1 loop is walking this same list: a child linked
    // while its parent is analysed is reached later in that loop, when the names of the parent are
    // already known.
    if (comp->scope_head == nullptr) {
        comp->scope_head = scope;
    } else {
        scope_t *s = comp->scope_head;
        while (s->next != nullptr) {
            s = s->next;
        }
        s->next = scope;
    }
    return scope;
}

typedef void (*apply_list_fun_t)(compiler_t *comp, hv_parse_node_t pn);

// Calls f on each item of a list node of kind pn_list_kind; a lone node of another kind is handled
// as a list of one.
static void apply_to_single_or_list(compiler_t *comp, hv_parse_node_t pn, size_t pn_list_kind, apply_list_fun_t f) {
    hv_parse_node_t *nodes;
    size_t n = hv_parse_node_extract_list(&pn, pn_list_kind, &nodes);
    for (size_t i = 0; i < n; i++) {
        f(comp, nodes[i]);
    }
}

// Relies on the comprehension kinds being consecutive in the enum, from SCOPE_LIST_COMP to
// SCOPE_GEN_EXPR.
static bool is_comprehension_kind(scope_kind_t kind) { return kind >= SCOPE_LIST_COMP && kind <= SCOPE_GEN_EXPR; }

// ---- Identifiers ----

static void compile_load_id(compiler_t *comp, qstr qst) {
    // A read does not bind the name, so pass 1 records it as an implicit global unless the scope
    // already has it. After the walk, hv_compile_to_raw_code checks whether an enclosing function
    // binds it and turns it into a captured variable.
    if (comp->pass == HV_PASS_SCOPE) {
        bool added;
        scope_find_or_add_id(comp->scope_cur, qst, ID_INFO_KIND_GLOBAL_IMPLICIT, &added);
    } else {
        hv_emit_common_load_id(comp->emit, comp->scope_cur, qst);
    }
}

static void compile_store_id(compiler_t *comp, qstr qst) {
    // A store in pass 1 marks the name as bound in this scope; later passes emit by the kind and
    // slot that were settled then.
    if (comp->pass == HV_PASS_SCOPE) {
        hv_emit_common_get_id_for_modification(comp->scope_cur, qst);
    } else {
        hv_emit_common_store_id(comp->emit, comp->scope_cur, qst);
    }
}

static void compile_delete_id(compiler_t *comp, qstr qst) {
    // Deleting counts as binding the name, just as a store does, so a name that is deleted in a
    // function is treated as one the function assigns.
    if (comp->pass == HV_PASS_SCOPE) {
        hv_emit_common_get_id_for_modification(comp->scope_cur, qst);
    } else {
        hv_emit_common_delete_id(comp->emit, comp->scope_cur, qst);
    }
}

static void compile_declare_global(compiler_t *comp, hv_parse_node_t pn, qstr qst) {
    bool added;
    id_info_t *id_info = scope_find_or_add_id(comp->scope_cur, qst, ID_INFO_KIND_UNDECIDED, &added);
    // A name still undecided is either new here or was put back to that kind by
    // compile_namedexpr_helper. A name already read, assigned or used as a parameter has another
    // kind and is an error; a repeated global statement is accepted.
    if (id_info->kind != ID_INFO_KIND_UNDECIDED && id_info->kind != ID_INFO_KIND_GLOBAL_EXPLICIT) {
        compile_syntax_error(comp, pn, HV_ERROR_TEXT("identifier redefined as global"));
        return;
    }
    id_info->kind = ID_INFO_KIND_GLOBAL_EXPLICIT;
    // The module's own entry for the name, if there is one, is made explicit too, so both scopes
    // refer to the same global in the same way.
    id_info = scope_find_global(comp->scope_cur, qst);
    if (id_info != nullptr) {
        id_info->kind = ID_INFO_KIND_GLOBAL_EXPLICIT;
    }
}

static void compile_declare_nonlocal(compiler_t *comp, hv_parse_node_t pn, qstr qst) {
    bool added;
    id_info_t *id_info = scope_find_or_add_id(comp->scope_cur, qst, ID_INFO_KIND_UNDECIDED, &added);
    if (id_info->kind == ID_INFO_KIND_UNDECIDED) {
        // scope_check_to_close_over works on implicit globals, so the name takes that kind first.
        // If an enclosing function binds it, the kind changes to free; if it is still an implicit
        // global afterwards, there is nothing to refer to. A second nonlocal for the same name
        // finds it free already and passes.
        id_info->kind = ID_INFO_KIND_GLOBAL_IMPLICIT;
        scope_check_to_close_over(comp->scope_cur, id_info);
        if (id_info->kind == ID_INFO_KIND_GLOBAL_IMPLICIT) {
            compile_syntax_error(comp, pn, HV_ERROR_TEXT("no binding for nonlocal found"));
        }
    } else if (id_info->kind != ID_INFO_KIND_FREE) {
        compile_syntax_error(comp, pn, HV_ERROR_TEXT("identifier redefined as nonlocal"));
    }
}

// ---- Generic rules ----

static void compile_generic_all_nodes(compiler_t *comp, pns_t *pns) {
    size_t n = HV_PARSE_NODE_STRUCT_NUM_NODES(pns);
    for (size_t i = 0; i < n; i++) {
        // Remembers whether the error was there before this child, so that a line is filled in
        // only for an error the child has just caused. The innermost enclosing list of statements
        // runs this first and gives the nearest line.
        bool had_error = comp->compile_error != HV_OBJ_NULL;
        compile_node(comp, pns->nodes[i]);
        if (!had_error && comp->compile_error != HV_OBJ_NULL && comp->compile_error_line == 0
            && HV_PARSE_NODE_IS_STRUCT(pns->nodes[i])) {
            comp->compile_error_line = PNS(pns->nodes[i])->source_line;
        }
    }
}

// Pushes the items left to right and builds the tuple from the top n stack values; n may be 0.
static void compile_generic_tuple(compiler_t *comp, pns_t *pns) {
    size_t n = HV_PARSE_NODE_STRUCT_NUM_NODES(pns);
    for (size_t i = 0; i < n; i++) {
        compile_node(comp, pns->nodes[i]);
    }
    EMIT_ARG(build, n, HV_EMIT_BUILD_TUPLE);
}

// ---- Conditions ----

static void c_if_cond(compiler_t *comp, hv_parse_node_t pn, bool jump_if, unsigned label) {
    hv_cstack_check();
    // A constant condition either jumps always or emits nothing. When it emits nothing, the label
    // given is not used by it, which is what lets compile_if_stmt leave l_fail unassigned after a
    // true constant.
    if (hv_parse_node_is_const_false(pn)) {
        if (!jump_if) {
            EMIT_ARG(jump, label);
        }
        return;
    }
    if (hv_parse_node_is_const_true(pn)) {
        if (jump_if) {
            EMIT_ARG(jump, label);
        }
        return;
    }
    if (HV_PARSE_NODE_IS_STRUCT(pn)) {
        pns_t *pns = PNS(pn);
        size_t n = HV_PARSE_NODE_STRUCT_NUM_NODES(pns);
        unsigned kind = HV_PARSE_NODE_STRUCT_KIND(pns);
        if (kind == RULE_or_test || kind == RULE_and_test) {
            bool is_or = kind == RULE_or_test;
            // Two shapes. When one deciding operand gives the wanted outcome (or with jump_if
            // true, and with jump_if false), each operand jumps to the target itself. Otherwise
            // the earlier operands jump past the test to label2. For `if a or b` with jump_if
            // false: a true goes to label2, b false goes to label, and label2 follows.
            if (jump_if == is_or) {
                // Any operand decides: jump straight to the label.
                for (size_t i = 0; i < n; i++) {
                    c_if_cond(comp, pns->nodes[i], jump_if, label);
                }
            } else {
                unsigned label2 = comp_next_label(comp);
                for (size_t i = 0; i + 1 < n; i++) {
                    c_if_cond(comp, pns->nodes[i], !jump_if, label2);
                }
                c_if_cond(comp, pns->nodes[n - 1], jump_if, label);
                EMIT_ARG(label_assign, label2);
            }
            return;
        }
        if (kind == RULE_not_test_2) {
            // `not x` emits no operation: the sense of the jump is turned round instead.
            c_if_cond(comp, pns->nodes[0], !jump_if, label);
            return;
        }
    }
    compile_node(comp, pn);
    EMIT_ARG(pop_jump_if, jump_if, label);
}

// ---- Assignment targets ----

static void c_assign(compiler_t *comp, hv_parse_node_t pn, uint8_t assign_kind);

static void c_assign_atom_expr(compiler_t *comp, pns_t *pns, uint8_t assign_kind) {
    // Finds the last trailer, which decides the kind of store. In a.b[c].d = v, the parts a, .b
    // and [c] are compiled as ordinary loads and .d becomes the attribute store; with one trailer
    // the node itself is the last one.
    if (HV_PARSE_NODE_STRUCT_NUM_NODES(pns) == 2 && HV_PARSE_NODE_IS_STRUCT(pns->nodes[1])) {
        pns_t *pns1 = PNS(pns->nodes[1]);
        if (HV_PARSE_NODE_STRUCT_KIND(pns1) == RULE_atom_expr_trailers) {
            size_t n1 = HV_PARSE_NODE_STRUCT_NUM_NODES(pns1) - 1;
            // For the store half of an augmented assignment the object is already on the stack
            // from the load half, so it must not be evaluated again: in f().x += 1, f is called
            // once.
            if (assign_kind != ASSIGN_AUG_STORE) {
                compile_node(comp, pns->nodes[0]);
                for (size_t i = 0; i < n1; i++) {
                    compile_node(comp, pns1->nodes[i]);
                }
            }
            if (!HV_PARSE_NODE_IS_STRUCT(pns1->nodes[n1])) {
                goto cannot_assign;
            }
            pns1 = PNS(pns1->nodes[n1]);
        } else if (assign_kind != ASSIGN_AUG_STORE) {
            compile_node(comp, pns->nodes[0]);
        }
        if (HV_PARSE_NODE_STRUCT_KIND(pns1) == RULE_trailer_bracket) {
            if (assign_kind == ASSIGN_AUG_STORE) {
                // The stack is object, index, result; rotating gives result, object, index, the
                // order a plain store has.
                EMIT(rot_three);
                EMIT_ARG(subscr, HV_EMIT_SUBSCR_STORE);
            } else {
                compile_node(comp, pns1->nodes[0]);
                if (assign_kind == ASSIGN_AUG_LOAD) {
                    // Copies object and index before the load consumes them, leaving the originals
                    // for the later ASSIGN_AUG_STORE.
                    EMIT(dup_top_two);
                    EMIT_ARG(subscr, HV_EMIT_SUBSCR_LOAD);
                } else {
                    EMIT_ARG(subscr, HV_EMIT_SUBSCR_STORE);
                }
            }
            return;
        }
        if (HV_PARSE_NODE_STRUCT_KIND(pns1) == RULE_trailer_period) {
            qstr attr = ID(pns1->nodes[0]);
            if (assign_kind == ASSIGN_AUG_LOAD) {
                EMIT(dup_top);
                EMIT_ARG(attr, attr, HV_EMIT_ATTR_LOAD);
            } else {
                if (assign_kind == ASSIGN_AUG_STORE) {
                    // From object, result to result, object, the order the attribute store
                    // expects.
                    EMIT(rot_two);
                }
                EMIT_ARG(attr, attr, HV_EMIT_ATTR_STORE);
            }
            return;
        }
    }
cannot_assign:
    compile_syntax_error(comp, PN(pns), HV_ERROR_TEXT("can't assign to expression"));
}

// Unpacks into `n` targets, one of which may be starred.
static void c_assign_tuple(compiler_t *comp, size_t n, hv_parse_node_t *nodes) {
    size_t have_star_index = (size_t)-1;
    for (size_t i = 0; i < n; i++) {
        if (HV_PARSE_NODE_IS_STRUCT_KIND(nodes[i], RULE_star_expr)) {
            if (have_star_index == (size_t)-1) {
                // Tells the unpacking how many targets stand before and after the starred one: for
                // a, *b, c, d it is 1 and 2, and the star takes whatever is left in between.
                EMIT_ARG(unpack_ex, i, n - i - 1);
                have_star_index = i;
            } else {
                compile_syntax_error(comp, nodes[i], HV_ERROR_TEXT("multiple *x in assignment"));
                return;
            }
        }
    }
    if (have_star_index == (size_t)-1) {
        EMIT_ARG(unpack_sequence, n);
    }
    // The unpacking leaves the first value on top, so assigning the targets from left to right
    // takes the values off in order.
    for (size_t i = 0; i < n; i++) {
        // The star itself has done its work in unpack_ex; the target is the expression under it.
        if (i == have_star_index) {
            c_assign(comp, PNS(nodes[i])->nodes[0], ASSIGN_STORE);
        } else {
            c_assign(comp, nodes[i], ASSIGN_STORE);
        }
    }
}

// Assigns the value on top of the stack to a target, going down recursively for nested targets.
// The two augmented kinds are valid for a name, an attribute or a subscript, but not for a tuple
// or list of targets.
static void c_assign(compiler_t *comp, hv_parse_node_t pn, uint8_t assign_kind) {
    hv_cstack_check();
    if (HV_PARSE_NODE_IS_ID(pn) && !HV_PARSE_NODE_IS_SMALL_INT(pn)) {
        qstr arg = ID(pn);
        // For x += 1 the first half reads x and the second stores it; the store also records x as
        // bound in this scope.
        if (assign_kind == ASSIGN_AUG_LOAD) {
            compile_load_id(comp, arg);
        } else {
            compile_store_id(comp, arg);
        }
        return;
    }
    if (!HV_PARSE_NODE_IS_STRUCT(pn)) {
        goto cannot_assign;
    }
    {
        pns_t *pns = PNS(pn);
        switch (HV_PARSE_NODE_STRUCT_KIND(pns)) {
            case RULE_atom_expr_normal:
                c_assign_atom_expr(comp, pns, assign_kind);
                return;
            case RULE_testlist_star_expr:
            case RULE_exprlist:
                if (assign_kind != ASSIGN_STORE) {
                    goto cannot_assign;
                }
                c_assign_tuple(comp, HV_PARSE_NODE_STRUCT_NUM_NODES(pns), pns->nodes);
                return;
            case RULE_atom_paren:
                if (assign_kind != ASSIGN_STORE) {
                    goto cannot_assign;
                }
                if (HV_PARSE_NODE_IS_NULL(pns->nodes[0])) {
                    c_assign_tuple(comp, 0, nullptr);  // () = x
                    return;
                }
                if (!HV_PARSE_NODE_IS_STRUCT_KIND(pns->nodes[0], RULE_testlist_comp)) {
                    goto cannot_assign;
                }
                pns = PNS(pns->nodes[0]);
                goto testlist_comp;
            case RULE_atom_bracket:
                if (assign_kind != ASSIGN_STORE) {
                    goto cannot_assign;
                }
                if (HV_PARSE_NODE_IS_NULL(pns->nodes[0])) {
                    c_assign_tuple(comp, 0, nullptr);  // [] = x
                    return;
                }
                if (HV_PARSE_NODE_IS_STRUCT_KIND(pns->nodes[0], RULE_testlist_comp)) {
                    pns = PNS(pns->nodes[0]);
                    goto testlist_comp;
                }
                c_assign_tuple(comp, 1, pns->nodes);  // [a] = x
                return;
            default:
                goto cannot_assign;
        }
    testlist_comp : {
        size_t n = HV_PARSE_NODE_STRUCT_NUM_NODES(pns);
        // The items of (x for y in z) come in the same kind of node as (a, b), so the second child
        // has to be looked at to tell them apart.
        if (n == 2 && HV_PARSE_NODE_IS_STRUCT_KIND(pns->nodes[1], RULE_comp_for)) {
            goto cannot_assign;  // a comprehension
        }
        c_assign_tuple(comp, n, pns->nodes);
        return;
    }
    }
cannot_assign:
    compile_syntax_error(comp, pn, HV_ERROR_TEXT("can't assign to expression"));
}

// ---- Functions, lambdas, classes ----

// Loads the cells the new scope closes over and makes the function or closure.
static void close_over_variables_etc(
    compiler_t *comp, scope_t *this_scope, size_t n_pos_defaults, size_t n_kw_defaults) {
    // Recorded on the new scope and not merely emitted, since the scope's own later passes need
    // the number of defaults and the flag.
    this_scope->num_def_pos_args = (uint16_t)n_pos_defaults;
    if (n_kw_defaults > 0) {
        this_scope->scope_flags |= HV_SCOPE_FLAG_DEFKWARGS;
    }
    size_t nfree = 0;
    // Module variables are globals, so a function made at module level captures nothing.
    if (comp->scope_cur->kind != SCOPE_MODULE) {
        // Walks the names of the enclosing scope, not those of the new one. scope_compute_things
        // numbers the free variables in the same order, and the cells arrive as leading arguments,
        // so the two orders must match or a closure would read the wrong variable.
        for (size_t i = 0; i < comp->scope_cur->id_info_len; i++) {
            id_info_t *id = &comp->scope_cur->id_info[i];
            if (id->kind == ID_INFO_KIND_CELL || id->kind == ID_INFO_KIND_FREE) {
                id_info_t *id2 = scope_find(this_scope, id->qst);
                if (id2 != nullptr && id2->kind == ID_INFO_KIND_FREE) {
                    // the cell object itself, not its contents
                    EMIT_ARG(load_local, id->qst, id->local_num, HV_EMIT_IDOP_LOCAL_FAST);
                    nfree += 1;
                }
            }
        }
    }
    if (nfree > 0) {
        EMIT_ARG(make_closure, this_scope, nfree, n_pos_defaults, n_kw_defaults);
    } else {
        EMIT_ARG(make_function, this_scope, n_pos_defaults, n_kw_defaults);
    }
}

// One parameter's default value, compiled in the enclosing scope.
static void compile_funcdef_lambdef_param(compiler_t *comp, hv_parse_node_t pn) {
    if (HV_PARSE_NODE_IS_STRUCT_KIND(pn, RULE_typedargslist_star)
        || HV_PARSE_NODE_IS_STRUCT_KIND(pn, RULE_varargslist_star)) {
        // From here on the parameters are keyword-only. A starred parameter has no default to
        // compile, and neither has **kwargs.
        comp->have_star = true;
        return;
    }
    if (HV_PARSE_NODE_IS_STRUCT_KIND(pn, RULE_typedargslist_dbl_star)
        || HV_PARSE_NODE_IS_STRUCT_KIND(pn, RULE_varargslist_dbl_star)) {
        return;
    }
    hv_parse_node_t pn_id, pn_equal;
    if (HV_PARSE_NODE_IS_ID(pn)) {
        pn_id = pn;
        pn_equal = HV_PARSE_NODE_NULL;
    } else if (HV_PARSE_NODE_IS_STRUCT_KIND(pn, RULE_typedargslist_name)) {
        pn_id = PNS(pn)->nodes[0];
        // The default is the third child for a function parameter and the second for a lambda
        // parameter, whose node has no annotation between name and default.
        pn_equal = PNS(pn)->nodes[2];
    } else if (HV_PARSE_NODE_IS_STRUCT_KIND(pn, RULE_varargslist_name)) {
        pn_id = PNS(pn)->nodes[0];
        pn_equal = PNS(pn)->nodes[1];
    } else {
        return;
    }
    if (HV_PARSE_NODE_IS_NULL(pn_equal)) {
        // After a star, parameters with and without defaults may mix freely, because they are
        // passed by name.
        if (!comp->have_star && comp->num_default_params != 0) {
            compile_syntax_error(comp, pn, HV_ERROR_TEXT("non-default argument follows default argument"));
        }
        return;
    }
    if (comp->have_star) {
        comp->num_dict_params += 1;
        // At the first keyword-only default the positional ones are complete. In def f(a, b=1, *,
        // c=2, d=3), the 1 is packed into a tuple, an empty map is made, and then c and d are
        // stored into it one after the other.
        if (comp->num_dict_params == 1) {
            // The positional defaults so far become a tuple (or null), then the keyword-only defaults map.
            if (comp->num_default_params > 0) {
                EMIT_ARG(build, comp->num_default_params, HV_EMIT_BUILD_TUPLE);
            } else {
                EMIT(load_null);
            }
            EMIT_ARG(build, 0, HV_EMIT_BUILD_MAP);
        }
        // Value first, then name: store_map takes the key from the top, as
        // compile_dictorsetmaker_item also arranges.
        compile_node(comp, pn_equal);
        EMIT_ARG(load_const_str, ID(pn_id));
        EMIT(store_map);
    } else {
        comp->num_default_params += 1;
        compile_node(comp, pn_equal);
    }
}

static void compile_funcdef_lambdef(compiler_t *comp, scope_t *scope, hv_parse_node_t pn_params, size_t pn_list_kind) {
    // The counters are saved because a default may itself hold a lambda with its own parameter
    // list, as in def f(a=lambda x=1: x, b=2), which comes back through here before the outer list
    // is finished.
    uint8_t old_have_star = comp->have_star;
    uint16_t old_num_dict_params = comp->num_dict_params;
    uint16_t old_num_default_params = comp->num_default_params;
    comp->have_star = false;
    comp->num_dict_params = 0;
    comp->num_default_params = 0;
    apply_to_single_or_list(comp, pn_params, pn_list_kind, compile_funcdef_lambdef_param);
    if (comp->compile_error == HV_OBJ_NULL) {
        // The function-making operation takes a pair: tuple of positional defaults and map of
        // keyword-only ones. With keyword-only defaults compile_funcdef_lambdef_param has built
        // both; with positional ones alone, the tuple is built here and null stands for the map.
        // Without defaults neither is pushed.
        if (comp->num_default_params > 0 && comp->num_dict_params == 0) {
            EMIT_ARG(build, comp->num_default_params, HV_EMIT_BUILD_TUPLE);
            EMIT(load_null);
        }
        close_over_variables_etc(comp, scope, comp->num_default_params, comp->num_dict_params);
    }
    comp->have_star = old_have_star;
    comp->num_dict_params = old_num_dict_params;
    comp->num_default_params = old_num_default_params;
}

// Leaves the function object on the stack and returns its name, so that compile_decorated can
// apply the decorators before the name is bound. The scope made in pass 1 is kept in the node's
// blank slot, where later passes find it.
static qstr compile_funcdef_helper(compiler_t *comp, pns_t *pns, uint16_t emit_options) {
    if (comp->pass == HV_PASS_SCOPE) {
        pns->nodes[4] = PN(scope_new_and_link(comp, SCOPE_FUNCTION, PN(pns), emit_options));
    }
    scope_t *fscope = (scope_t *)pns->nodes[4];
    // Compiles the defaults only; the body is walked when the loops in hv_compile_to_raw_code
    // reach the new scope.
    compile_funcdef_lambdef(comp, fscope, pns->nodes[1], RULE_typedargslist);
    return fscope->simple_name;
}

static void compile_funcdef(compiler_t *comp, pns_t *pns) {
    qstr fname = compile_funcdef_helper(comp, pns, comp->scope_cur->emit_options);
    compile_store_id(comp, fname);
}

static void compile_lambdef(compiler_t *comp, pns_t *pns) {
    if (comp->pass == HV_PASS_SCOPE) {
        pns->nodes[2] = PN(scope_new_and_link(comp, SCOPE_LAMBDA, PN(pns), comp->scope_cur->emit_options));
    }
    scope_t *this_scope = (scope_t *)pns->nodes[2];
    compile_funcdef_lambdef(comp, this_scope, pns->nodes[0], RULE_varargslist);
}

static void compile_trailer_paren_helper(
    compiler_t *comp, hv_parse_node_t pn_arglist, bool is_method_call, size_t n_positional_extra);

static qstr compile_classdef_helper(compiler_t *comp, pns_t *pns, uint16_t emit_options) {
    if (comp->pass == HV_PASS_SCOPE) {
        pns->nodes[3] = PN(scope_new_and_link(comp, SCOPE_CLASS, PN(pns), emit_options));
    }
    // The call is laid out as build_class(body function, name, bases and keywords), so the first
    // two arguments are counted as extra positionals when the argument list of the class is
    // compiled.
    EMIT(load_build_class);
    scope_t *cscope = (scope_t *)pns->nodes[3];
    close_over_variables_etc(comp, cscope, 0, 0);
    EMIT_ARG(load_const_str, cscope->simple_name);
    if (HV_PARSE_NODE_IS_NULL(pns->nodes[1]) || HV_PARSE_NODE_IS_STRUCT_KIND(pns->nodes[1], RULE_classdef_2)) {
        EMIT_ARG(call_function, 2, 0, 0);  // no bases (class A: or class A():)
    } else {
        compile_trailer_paren_helper(comp, pns->nodes[1], false, 2);
    }
    return cscope->simple_name;
}

static void compile_classdef(compiler_t *comp, pns_t *pns) {
    qstr cname = compile_classdef_helper(comp, pns, comp->scope_cur->emit_options);
    compile_store_id(comp, cname);
}

// Called after the function's statement has been compiled in the parent. In pass 1 that is still
// before the body's own walk, so the async checks in the body see the flag.
static void mark_async(hv_parse_node_t pn_funcdef) {
    scope_t *fscope = (scope_t *)PNS(pn_funcdef)->nodes[4];
    if (fscope != nullptr) {
        fscope->scope_flags |= HV_SCOPE_FLAG_GENERATOR | HV_SCOPE_FLAG_ASYNC;
    }
}

static void compile_decorated(compiler_t *comp, pns_t *pns) {
    hv_parse_node_t *nodes;
    size_t n = hv_parse_node_extract_list(&pns->nodes[0], RULE_decorators, &nodes);
    uint16_t emit_options = comp->scope_cur->emit_options;
    size_t num_built_in = 0;
    for (size_t i = 0; i < n; i++) {
        pns_t *pns_dec = PNS(nodes[i]);
        hv_parse_node_t *name_nodes;
        size_t name_len = hv_parse_node_extract_list(&pns_dec->nodes[0], RULE_dotted_name, &name_nodes);
        // A decorator whose name starts with this word is an instruction to the compiler: it emits
        // no code and is left out of the calls below.
        if (ID(name_nodes[0]) == HV_QSTR_halvyn) {
            // A built-in decorator: chooses the emitter.
            num_built_in += 1;
            if (name_len == 2 && ID(name_nodes[1]) == HV_QSTR_bytecode) {
                emit_options = HV_EMIT_OPT_BYTECODE;
            } else {
                compile_syntax_error(comp, nodes[i], HV_ERROR_TEXT("invalid halvyn decorator"));
            }
            continue;
        }
        // The decorator expressions are evaluated from top to bottom and wait on the stack under
        // the function.
        compile_node(comp, name_nodes[0]);
        for (size_t j = 1; j < name_len; j++) {
            EMIT_ARG(attr, ID(name_nodes[j]), HV_EMIT_ATTR_LOAD);
        }
        if (!HV_PARSE_NODE_IS_NULL(pns_dec->nodes[1])) {
            compile_node(comp, pns_dec->nodes[1]);  // the call part
        }
    }

    pns_t *pns_body = PNS(pns->nodes[1]);
    qstr body_name;
    unsigned body_kind = HV_PARSE_NODE_STRUCT_KIND(pns_body);
    if (body_kind == RULE_classdef) {
        body_name = compile_classdef_helper(comp, pns_body, emit_options);
    } else if (body_kind == RULE_async_funcdef) {
        pns_t *pns_fun = PNS(pns_body->nodes[0]);
        body_name = compile_funcdef_helper(comp, pns_fun, emit_options);
        mark_async(PN(pns_fun));
    } else {
        body_name = compile_funcdef_helper(comp, pns_body, emit_options);
    }

    // Each call applies the decorator nearest to the function and leaves its result as the
    // argument of the next: for @a above @b the result is a(b(f)). Halvyn decorators pushed
    // nothing, so they are taken off the count.
    for (size_t i = 0; i < n - num_built_in; i++) {
        EMIT_ARG(call_function, 1, 0, 0);
    }
    compile_store_id(comp, body_name);
}

// ---- Statements ----

static void c_del_stmt(compiler_t *comp, hv_parse_node_t pn) {
    hv_cstack_check();
    // Target kinds mirror those of c_assign: names, subscripts, attributes, and parenthesised or
    // bracketed groups of them.
    if (HV_PARSE_NODE_IS_ID(pn) && !HV_PARSE_NODE_IS_SMALL_INT(pn)) {
        compile_delete_id(comp, ID(pn));
        return;
    }
    if (HV_PARSE_NODE_IS_STRUCT_KIND(pn, RULE_atom_expr_normal)) {
        pns_t *pns = PNS(pn);
        compile_node(comp, pns->nodes[0]);
        hv_parse_node_t last = pns->nodes[1];
        if (HV_PARSE_NODE_IS_STRUCT_KIND(last, RULE_atom_expr_trailers)) {
            pns_t *pns1 = PNS(last);
            size_t n = HV_PARSE_NODE_STRUCT_NUM_NODES(pns1);
            // As in c_assign_atom_expr, the trailers before the last are loads that lead to the
            // object; the last one says what is deleted from it.
            for (size_t i = 0; i + 1 < n; i++) {
                compile_node(comp, pns1->nodes[i]);
            }
            last = pns1->nodes[n - 1];
        }
        if (HV_PARSE_NODE_IS_STRUCT_KIND(last, RULE_trailer_bracket)) {
            compile_node(comp, PNS(last)->nodes[0]);
            EMIT_ARG(subscr, HV_EMIT_SUBSCR_DELETE);
            return;
        }
        if (HV_PARSE_NODE_IS_STRUCT_KIND(last, RULE_trailer_period)) {
            EMIT_ARG(attr, ID(PNS(last)->nodes[0]), HV_EMIT_ATTR_DELETE);
            return;
        }
        goto cannot_delete;
    }
    if (HV_PARSE_NODE_IS_STRUCT_KIND(pn, RULE_atom_paren) || HV_PARSE_NODE_IS_STRUCT_KIND(pn, RULE_atom_bracket)) {
        hv_parse_node_t inner = PNS(pn)->nodes[0];
        if (HV_PARSE_NODE_IS_NULL(inner)) {
            return;  // del () or del []: nothing to delete
        }
        if (HV_PARSE_NODE_IS_STRUCT_KIND(inner, RULE_testlist_comp)) {
            pns_t *pns = PNS(inner);
            size_t n = HV_PARSE_NODE_STRUCT_NUM_NODES(pns);
            if (n == 2 && HV_PARSE_NODE_IS_STRUCT_KIND(pns->nodes[1], RULE_comp_for)) {
                goto cannot_delete;
            }
            for (size_t i = 0; i < n; i++) {
                c_del_stmt(comp, pns->nodes[i]);
            }
            return;
        }
        if (HV_PARSE_NODE_IS_STRUCT_KIND(pn, RULE_atom_bracket)) {
            c_del_stmt(comp, inner);
            return;
        }
    }
cannot_delete:
    compile_syntax_error(comp, pn, HV_ERROR_TEXT("can't delete expression"));
}

static void compile_del_stmt(compiler_t *comp, pns_t *pns) {
    apply_to_single_or_list(comp, pns->nodes[0], RULE_exprlist, c_del_stmt);
}

static void compile_break_cont_stmt(compiler_t *comp, pns_t *pns) {
    uint16_t label = HV_PARSE_NODE_STRUCT_KIND(pns) == RULE_break_stmt ? comp->break_label : comp->continue_label;
    if (label == NO_LABEL) {
        compile_syntax_error(comp, PN(pns), HV_ERROR_TEXT("'break'/'continue' outside loop"));
        return;
    }
    // The second value is the number of exception blocks opened since the loop began. A break
    // inside a try inside the loop gives 1, so that block is unwound, and its finally code run,
    // before the jump; a try around the loop is not counted.
    EMIT_ARG(unwind_jump, label, comp->cur_except_level - comp->break_continue_except_level);
}

static void compile_return_stmt(compiler_t *comp, pns_t *pns) {
    if (comp->scope_cur->kind != SCOPE_FUNCTION) {
        compile_syntax_error(comp, PN(pns), HV_ERROR_TEXT("'return' outside function"));
        return;
    }
    if (HV_PARSE_NODE_IS_NULL(pns->nodes[0])) {
        EMIT_ARG(load_const_tok, HV_TOKEN_KW_NONE);
    } else {
        compile_node(comp, pns->nodes[0]);
    }
    EMIT(return_value);
}

static void compile_yield_stmt(compiler_t *comp, pns_t *pns) {
    compile_node(comp, pns->nodes[0]);
    // yield is an expression whose value is what the caller sends in; as a statement that value is
    // dropped.
    EMIT(pop_top);
}

// A bare raise takes no operand, raise x one, and raise x from y two, pushed in written order.
static void compile_raise_stmt(compiler_t *comp, pns_t *pns) {
    if (HV_PARSE_NODE_IS_NULL(pns->nodes[0])) {
        EMIT_ARG(raise_varargs, 0);
    } else if (HV_PARSE_NODE_IS_STRUCT_KIND(pns->nodes[0], RULE_raise_stmt_arg)) {
        pns_t *pns1 = PNS(pns->nodes[0]);
        compile_node(comp, pns1->nodes[0]);
        compile_node(comp, pns1->nodes[1]);
        EMIT_ARG(raise_varargs, 2);
    } else {
        compile_node(comp, pns->nodes[0]);
        EMIT_ARG(raise_varargs, 1);
    }
}

// Imports a dotted name (an identifier or a dotted_name node) as one string; *q_base gets the first part.
// With is_as the submodule itself is left on the stack (attribute loads of the further parts).
static void do_import_name(compiler_t *comp, hv_parse_node_t pn, qstr *q_base, bool is_as) {
    if (HV_PARSE_NODE_IS_NULL(pn)) {
        *q_base = HV_QSTR_;
        EMIT_ARG(import, HV_QSTR_, HV_EMIT_IMPORT_NAME);  // from . import x
        return;
    }
    if (HV_PARSE_NODE_IS_ID(pn)) {
        *q_base = ID(pn);
        EMIT_ARG(import, *q_base, HV_EMIT_IMPORT_NAME);
        return;
    }
    pns_t *pns = PNS(pn);
    size_t n = HV_PARSE_NODE_STRUCT_NUM_NODES(pns);
    *q_base = ID(pns->nodes[0]);
    // Room for the parts and the dots between them: a.bc.d has three parts of 4 characters in
    // total and two dots, so 6.
    size_t len = n - 1;
    for (size_t i = 0; i < n; i++) {
        len += qstr_len(ID(pns->nodes[i]));
    }
    char *buf = (char *)hv_pystack_alloc(len);
    char *p = buf;
    for (size_t i = 0; i < n; i++) {
        if (i > 0) {
            *p++ = '.';
        }
        size_t l;
        const uint8_t *s = qstr_data(ID(pns->nodes[i]), &l);
        memcpy(p, s, l);
        p += l;
    }
    qstr q_full = qstr_from_strn(buf, len);
    hv_pystack_free(buf);
    EMIT_ARG(import, q_full, HV_EMIT_IMPORT_NAME);
    // The import is made without a from-list and so returns the first package. For import a.b.c as
    // x the loads of .b and .c go down to the module that x must name.
    if (is_as) {
        for (size_t i = 1; i < n; i++) {
            EMIT_ARG(attr, ID(pns->nodes[i]), HV_EMIT_ATTR_LOAD);
        }
    }
}

static void compile_dotted_as_name(compiler_t *comp, hv_parse_node_t pn) {
    // The import operation takes the level and the from-list from the stack, in that order, before
    // the name.
    EMIT_ARG(load_const_small_int, 0);           // level 0
    EMIT_ARG(load_const_tok, HV_TOKEN_KW_NONE);  // from-list None
    qstr q_base;
    if (HV_PARSE_NODE_IS_STRUCT_KIND(pn, RULE_dotted_as_name)) {
        pns_t *pns = PNS(pn);
        do_import_name(comp, pns->nodes[0], &q_base, true);
        compile_store_id(comp, ID(pns->nodes[1]));
    } else {
        do_import_name(comp, pn, &q_base, false);
        // import a.b.c binds a alone; the submodules are reached through its attributes.
        compile_store_id(comp, q_base);
    }
}

static void compile_import_name(compiler_t *comp, pns_t *pns) {
    apply_to_single_or_list(comp, pns->nodes[0], RULE_dotted_as_names, compile_dotted_as_name);
}

// Adds up the leading dots of a relative import. The lexer joins three dots into one ellipsis
// token, so `from ....x` arrives as an ellipsis and a period and gives 3 + 1 = 4.
static size_t import_level_of(hv_parse_node_t pn) {
    if (HV_PARSE_NODE_IS_TOKEN(pn)) {
        return HV_PARSE_NODE_IS_TOKEN_KIND(pn, HV_TOKEN_ELLIPSIS) ? 3 : 1;
    }
    size_t level = 0;
    if (HV_PARSE_NODE_IS_STRUCT(pn)) {
        pns_t *pns = PNS(pn);
        for (size_t i = 0; i < HV_PARSE_NODE_STRUCT_NUM_NODES(pns); i++) {
            level += import_level_of(pns->nodes[i]);
        }
    }
    return level;
}

static void compile_import_from(compiler_t *comp, pns_t *pns) {
    hv_parse_node_t pn_import_source = pns->nodes[0];
    size_t import_level = 0;
    // Three forms of source: dots alone, which leave no module name, dots followed by a name, and
    // a plain name, which keeps level 0.
    if (HV_PARSE_NODE_IS_TOKEN(pn_import_source)
        || HV_PARSE_NODE_IS_STRUCT_KIND(pn_import_source, RULE_one_or_more_period_or_ellipsis)) {
        import_level = import_level_of(pn_import_source);
        pn_import_source = HV_PARSE_NODE_NULL;
    } else if (HV_PARSE_NODE_IS_STRUCT_KIND(pn_import_source, RULE_import_from_2b)) {
        pns_t *pns_2b = PNS(pn_import_source);
        import_level = import_level_of(pns_2b->nodes[0]);
        pn_import_source = pns_2b->nodes[1];
    }

    qstr dummy_q;
    if (HV_PARSE_NODE_IS_TOKEN_KIND(pns->nodes[1], HV_TOKEN_OP_STAR)) {
        if (comp->scope_cur->kind != SCOPE_MODULE) {
            compile_syntax_error(comp, PN(pns), HV_ERROR_TEXT("import * not at module level"));
            return;
        }
        // The star goes into the from-list as an ordinary one-item tuple. The star import then
        // takes the module from the stack itself, so no pop follows as it does for named imports.
        EMIT_ARG(load_const_small_int, (hv_int_t)import_level);
        EMIT_ARG(load_const_str, HV_QSTR__star_);
        EMIT_ARG(build, 1, HV_EMIT_BUILD_TUPLE);
        do_import_name(comp, pn_import_source, &dummy_q, false);
        EMIT_ARG(import, HV_QSTRnull, HV_EMIT_IMPORT_STAR);
        return;
    }

    EMIT_ARG(load_const_small_int, (hv_int_t)import_level);
    hv_parse_node_t pn_names = pns->nodes[1];
    hv_parse_node_t *pn_nodes;
    size_t n = hv_parse_node_extract_list(&pn_names, RULE_import_as_names, &pn_nodes);
    // The from-list holds the original names, not the ones after `as`; the latter matter only for
    // the stores below.
    for (size_t i = 0; i < n; i++) {
        EMIT_ARG(load_const_str, ID(PNS(pn_nodes[i])->nodes[0]));
    }
    EMIT_ARG(build, n, HV_EMIT_BUILD_TUPLE);
    do_import_name(comp, pn_import_source, &dummy_q, false);
    for (size_t i = 0; i < n; i++) {
        pns_t *pns3 = PNS(pn_nodes[i]);
        qstr id2 = ID(pns3->nodes[0]);
        // Loads the attribute and leaves the module underneath for the next name; the pop after
        // the loop removes it.
        EMIT_ARG(import, id2, HV_EMIT_IMPORT_FROM);
        if (HV_PARSE_NODE_IS_NULL(pns3->nodes[1])) {
            compile_store_id(comp, id2);
        } else {
            compile_store_id(comp, ID(pns3->nodes[1]));
        }
    }
    EMIT(pop_top);
}

static void compile_global_nonlocal_stmt(compiler_t *comp, pns_t *pns) {
    // The declaration settles the kind of the name in pass 1 and has no code of its own. Running
    // it again would find the kinds already changed.
    if (comp->pass != HV_PASS_SCOPE) {
        return;
    }
    bool is_global = HV_PARSE_NODE_STRUCT_KIND(pns) == RULE_global_stmt;
    if (!is_global && comp->scope_cur->kind == SCOPE_MODULE) {
        compile_syntax_error(comp, PN(pns), HV_ERROR_TEXT("can't declare nonlocal in outer code"));
        return;
    }
    hv_parse_node_t *nodes;
    size_t n = hv_parse_node_extract_list(&pns->nodes[0], RULE_name_list, &nodes);
    for (size_t i = 0; i < n; i++) {
        if (is_global) {
            compile_declare_global(comp, PN(pns), ID(nodes[i]));
        } else {
            compile_declare_nonlocal(comp, PN(pns), ID(nodes[i]));
        }
    }
}

static void compile_assert_stmt(compiler_t *comp, pns_t *pns) {
    unsigned l_end = comp_next_label(comp);
    // When the condition holds, control jumps over the whole raise, so the message is evaluated
    // only on failure.
    c_if_cond(comp, pns->nodes[0], true, l_end);
    EMIT_ARG(load_global, HV_QSTR_AssertionError, HV_EMIT_IDOP_GLOBAL_GLOBAL);
    if (!HV_PARSE_NODE_IS_NULL(pns->nodes[1])) {
        compile_node(comp, pns->nodes[1]);
        // With a message the class is called to make an instance; without one the class itself is
        // raised.
        EMIT_ARG(call_function, 1, 0, 0);
    }
    EMIT_ARG(raise_varargs, 1);
    EMIT_ARG(label_assign, l_end);
}

static void compile_if_stmt(compiler_t *comp, pns_t *pns) {
    unsigned l_end = comp_next_label(comp);
    bool more_after_if = !HV_PARSE_NODE_IS_NULL(pns->nodes[2]) || !HV_PARSE_NODE_IS_NULL(pns->nodes[3]);

    // A branch whose condition is constant false is not walked in any pass, so no code, child
    // scope or name comes from it.
    if (!hv_parse_node_is_const_false(pns->nodes[0])) {
        unsigned l_fail = comp_next_label(comp);
        bool if_true = hv_parse_node_is_const_true(pns->nodes[0]);
        c_if_cond(comp, pns->nodes[0], false, l_fail);
        compile_node(comp, pns->nodes[1]);
        // l_fail is left unassigned here; c_if_cond emitted no jump to it for a true constant.
        if (if_true) {
            goto done;  // no later branch can run
        }
        // The jump over the other branches is needed only if there are some; otherwise the body
        // simply falls through to l_end.
        if (more_after_if) {
            EMIT_ARG(jump, l_end);
        }
        EMIT_ARG(label_assign, l_fail);
    }

    {
        hv_parse_node_t *pn_elif;
        size_t n_elif = hv_parse_node_extract_list(&pns->nodes[2], RULE_if_stmt_elif_list, &pn_elif);
        for (size_t i = 0; i < n_elif; i++) {
            pns_t *pns_elif = PNS(pn_elif[i]);
            if (hv_parse_node_is_const_false(pns_elif->nodes[0])) {
                continue;
            }
            unsigned l_fail = comp_next_label(comp);
            bool elif_true = hv_parse_node_is_const_true(pns_elif->nodes[0]);
            EMIT_ARG(set_source_line, pns_elif->source_line);
            c_if_cond(comp, pns_elif->nodes[0], false, l_fail);
            compile_node(comp, pns_elif->nodes[1]);
            if (elif_true) {
                goto done;
            }
            // Same rule as for the first branch: the last clause without an else after it needs no
            // jump.
            if (i + 1 < n_elif || !HV_PARSE_NODE_IS_NULL(pns->nodes[3])) {
                EMIT_ARG(jump, l_end);
            }
            EMIT_ARG(label_assign, l_fail);
        }
        compile_node(comp, pns->nodes[3]);  // else
    }

done:
    EMIT_ARG(label_assign, l_end);
}

// Opens a loop: saves the targets of the enclosing one and installs new labels, with the current
// exception depth as the base for unwinding. It declares locals, so it can be used once per block,
// and the matching END must be reached before the else part is compiled.
#define START_BREAK_CONTINUE_BLOCK \
    uint16_t old_break_label = comp->break_label; \
    uint16_t old_continue_label = comp->continue_label; \
    uint16_t old_break_continue_except_level = comp->break_continue_except_level; \
    unsigned break_label = comp_next_label(comp); \
    unsigned continue_label = comp_next_label(comp); \
    comp->break_label = (uint16_t)break_label; \
    comp->continue_label = (uint16_t)continue_label; \
    comp->break_continue_except_level = comp->cur_except_level;

// Goes back to the enclosing loop. Loops end their block before compiling else, so a break written
// in the else part leaves the outer loop.
#define END_BREAK_CONTINUE_BLOCK \
    comp->break_label = old_break_label; \
    comp->continue_label = old_continue_label; \
    comp->break_continue_except_level = old_break_continue_except_level;

static void compile_while_stmt(compiler_t *comp, pns_t *pns) {
    START_BREAK_CONTINUE_BLOCK
    unsigned top_label = comp_next_label(comp);
    // The condition is placed after the body, so a round costs one conditional jump; entry goes to
    // the test first. With a constant true condition there is no test to visit, and control falls
    // into the body. With constant false only the else part is compiled.
    if (!hv_parse_node_is_const_false(pns->nodes[0])) {
        if (!hv_parse_node_is_const_true(pns->nodes[0])) {
            EMIT_ARG(jump, continue_label);
        }
        EMIT_ARG(label_assign, top_label);
        compile_node(comp, pns->nodes[1]);
        EMIT_ARG(label_assign, continue_label);
        c_if_cond(comp, pns->nodes[0], true, top_label);
    }
    END_BREAK_CONTINUE_BLOCK
    compile_node(comp, pns->nodes[2]);  // else
    // A break lands behind the else part, which therefore runs only when the condition ended the
    // loop.
    EMIT_ARG(label_assign, break_label);
}

// for <var> in range(<start>, <end>, <step>): a counting loop without a range object. The loop value (and
// the end, when it is not a small-integer constant) stay on the stack.
static void compile_for_stmt_optimised_range(compiler_t *comp, hv_parse_node_t pn_var, hv_parse_node_t pn_start,
    hv_parse_node_t pn_end, hv_parse_node_t pn_step, hv_parse_node_t pn_body, hv_parse_node_t pn_else) {
    START_BREAK_CONTINUE_BLOCK
    unsigned top_label = comp_next_label(comp);
    unsigned entry_label = comp_next_label(comp);
    // A constant end can be pushed anew for each comparison. Other values are computed once and
    // kept below the counter, since the expression might have effects or change during the loop.
    bool end_on_stack = !HV_PARSE_NODE_IS_SMALL_INT(pn_end);
    int n_on_stack = end_on_stack ? 2 : 1;

    if (end_on_stack) {
        compile_node(comp, pn_end);  // evaluated once
    }
    compile_node(comp, pn_start);
    // Enters at the test, so an empty range such as range(5, 5) runs the body zero times.
    EMIT_ARG(jump, entry_label);
    EMIT_ARG(label_assign, top_label);
    // The variable receives a copy; the counter stays on the stack. Assigning to the variable in
    // the body therefore does not disturb the count, and after range(3) the variable is left at 2
    // and not 3.
    EMIT(dup_top);
    c_assign(comp, pn_var, ASSIGN_STORE);
    compile_node(comp, pn_body);
    // continue lands on the increment, not on the test, so the counter still advances.
    EMIT_ARG(label_assign, continue_label);
    compile_node(comp, pn_step);
    EMIT_ARG(binary_op, HV_BINARY_OP_INPLACE_ADD);
    EMIT_ARG(label_assign, entry_label);
    if (end_on_stack) {
        // From end, counter the copies give end, counter, end, counter, and the rotation puts the
        // end on top. The comparison is then counter against end, with the originals still below.
        EMIT(dup_top_two);
        EMIT(rot_two);
    } else {
        EMIT(dup_top);
        compile_node(comp, pn_end);
    }
    // The direction is known here because the step is a constant: range(5, 0, -2) goes on while
    // the counter is more than 0, giving 5, 3 and 1.
    bool step_negative = HV_PARSE_NODE_LEAF_SMALL_INT(pn_step) < 0;
    EMIT_ARG(binary_op, step_negative ? HV_BINARY_OP_MORE : HV_BINARY_OP_LESS);
    EMIT_ARG(pop_jump_if, true, top_label);
    END_BREAK_CONTINUE_BLOCK

    if (!HV_PARSE_NODE_IS_NULL(pn_else)) {
        // The else path drops the loop's values before running, while a break arrives with them
        // still on the stack. The two paths therefore pop separately and meet at end_label.
        for (int i = 0; i < n_on_stack; i++) {
            EMIT(pop_top);
        }
        compile_node(comp, pn_else);
        unsigned end_label = comp_next_label(comp);
        EMIT_ARG(jump, end_label);
        // After the jump the emitter's count is without the loop values; at break_label they are
        // there again, so the depth is corrected before the label.
        EMIT_ARG(adjust_stack_size, n_on_stack);
        EMIT_ARG(label_assign, break_label);
        for (int i = 0; i < n_on_stack; i++) {
            EMIT(pop_top);
        }
        EMIT_ARG(label_assign, end_label);
    } else {
        EMIT_ARG(label_assign, break_label);
        for (int i = 0; i < n_on_stack; i++) {
            EMIT(pop_top);
        }
    }
}

static void compile_for_stmt(compiler_t *comp, pns_t *pns) {
    // for x in range(...) with 1 to 3 plain arguments and a non-zero constant step
    if (HV_PARSE_NODE_IS_ID(pns->nodes[0]) && !HV_PARSE_NODE_IS_SMALL_INT(pns->nodes[0])
        && HV_PARSE_NODE_IS_STRUCT_KIND(pns->nodes[1], RULE_atom_expr_normal)) {
        pns_t *pns_it = PNS(pns->nodes[1]);
        // The choice rests on the plain name `range` directly followed by one call. Further
        // trailers, as in range(3)[1:], give a different node and take the general path.
        if (HV_PARSE_NODE_IS_ID(pns_it->nodes[0]) && !HV_PARSE_NODE_IS_SMALL_INT(pns_it->nodes[0])
            && ID(pns_it->nodes[0]) == HV_QSTR_range
            && HV_PARSE_NODE_IS_STRUCT_KIND(pns_it->nodes[1], RULE_trailer_paren)) {
            hv_parse_node_t pn_range_args = PNS(pns_it->nodes[1])->nodes[0];
            hv_parse_node_t *args;
            size_t n_args = hv_parse_node_extract_list(&pn_range_args, RULE_arglist, &args);
            // Defaults for the shorter forms: range(n) counts from 0 by 1, and range(a, b) by 1.
            hv_parse_node_t pn_range_start = hv_parse_node_new_small_int(0);
            hv_parse_node_t pn_range_end;
            hv_parse_node_t pn_range_step = hv_parse_node_new_small_int(1);
            bool optimise = n_args >= 1 && n_args <= 3;
            for (size_t i = 0; optimise && i < n_args; i++) {
                if (HV_PARSE_NODE_IS_STRUCT_KIND(args[i], RULE_arglist_star)
                    || HV_PARSE_NODE_IS_STRUCT_KIND(args[i], RULE_arglist_dbl_star)
                    || HV_PARSE_NODE_IS_STRUCT_KIND(args[i], RULE_argument)) {
                    optimise = false;
                }
            }
            if (optimise) {
                if (n_args == 1) {
                    pn_range_end = args[0];
                } else {
                    pn_range_start = args[0];
                    pn_range_end = args[1];
                    if (n_args == 3) {
                        pn_range_step = args[2];
                        // The step must be a constant other than zero: the comparison is chosen
                        // from its sign while compiling. With a variable step, or step 0, the
                        // general path is taken and range itself deals with the value.
                        if (!HV_PARSE_NODE_IS_SMALL_INT(pn_range_step)
                            || HV_PARSE_NODE_LEAF_SMALL_INT(pn_range_step) == 0) {
                            optimise = false;
                        }
                    }
                }
                if (optimise) {
                    compile_for_stmt_optimised_range(
                        comp, pns->nodes[0], pn_range_start, pn_range_end, pn_range_step, pns->nodes[2], pns->nodes[3]);
                    return;
                }
            }
        }
    }

    START_BREAK_CONTINUE_BLOCK
    comp->break_label |= HV_EMIT_BREAK_FROM_FOR;
    unsigned pop_label = comp_next_label(comp);
    compile_node(comp, pns->nodes[1]);  // the iterable
    // With true the iteration state is kept directly on the stack, where for_iter and for_iter_end
    // expect it.
    EMIT_ARG(get_iter, true);
    EMIT_ARG(label_assign, continue_label);
    // When the iterator is exhausted control goes to pop_label, from where the else part runs.
    EMIT_ARG(for_iter, pop_label);
    c_assign(comp, pns->nodes[0], ASSIGN_STORE);
    compile_node(comp, pns->nodes[2]);
    EMIT_ARG(jump, continue_label);
    EMIT_ARG(label_assign, pop_label);
    EMIT(for_iter_end);
    END_BREAK_CONTINUE_BLOCK
    compile_node(comp, pns->nodes[3]);  // else
    EMIT_ARG(label_assign, break_label);
}

// The whole statement in outline: the body runs inside an except block; success jumps to the else
// part, an exception goes through the clauses in order, and a handled one jumps to l2 behind the
// else. The else part lies outside the block, so its exceptions are not caught here.
static void compile_try_except(
    compiler_t *comp, hv_parse_node_t pn_body, size_t n_except, hv_parse_node_t *pn_excepts, hv_parse_node_t pn_else) {
    unsigned l1 = comp_next_label(comp);
    unsigned success_label = comp_next_label(comp);
    EMIT_ARG(setup_block, l1, HV_EMIT_SETUP_BLOCK_EXCEPT);
    compile_increase_except_level(comp);
    compile_node(comp, pn_body);
    EMIT_ARG(pop_except_jump, success_label, false);
    EMIT_ARG(label_assign, l1);
    EMIT(start_except_handler);  // the exception is on the stack

    unsigned l2 = comp_next_label(comp);
    for (size_t i = 0; i < n_except; i++) {
        pns_t *pns_except = PNS(pn_excepts[i]);
        qstr qstr_exception_local = HV_QSTRnull;
        unsigned end_finally_label = comp_next_label(comp);

        if (HV_PARSE_NODE_IS_NULL(pns_except->nodes[0])) {
            if (i + 1 != n_except) {
                compile_syntax_error(comp, pn_excepts[i], HV_ERROR_TEXT("default 'except' must be last"));
                // Puts the counter back, because the normal way out through
                // compile_decrease_except_level is skipped.
                comp->cur_except_level -= 1;
                return;
            }
        } else {
            hv_parse_node_t pns_exception_expr = pns_except->nodes[0];
            if (HV_PARSE_NODE_IS_STRUCT_KIND(pns_exception_expr, RULE_try_stmt_as_name)) {
                pns_t *pns3 = PNS(pns_exception_expr);
                qstr_exception_local = ID(pns3->nodes[1]);
                pns_exception_expr = pns3->nodes[0];
            }
            // The match consumes its operands, so a copy of the exception is tested and the
            // original stays for the handler or for the next clause.
            EMIT(dup_top);
            compile_node(comp, pns_exception_expr);
            EMIT_ARG(binary_op, HV_BINARY_OP_EXCEPTION_MATCH);
            EMIT_ARG(pop_jump_if, false, end_finally_label);
        }

        // The exception is taken off the stack in both cases: dropped, or stored under the name
        // given with `as`.
        if (qstr_exception_local == HV_QSTRnull) {
            EMIT(pop_top);
        } else {
            compile_store_id(comp, qstr_exception_local);
        }

        // With `as name` the handler runs inside a finally block that unbinds the name afterwards, also when
        // the handler raises.
        unsigned l3 = 0;
        if (qstr_exception_local != HV_QSTRnull) {
            l3 = comp_next_label(comp);
            EMIT_ARG(setup_block, l3, HV_EMIT_SETUP_BLOCK_FINALLY);
            compile_increase_except_level(comp);
        }
        compile_node(comp, pns_except->nodes[1]);
        if (qstr_exception_local != HV_QSTRnull) {
            // A normal end of the handler pushes None, which tells END_FINALLY that nothing needs
            // to be resumed. An exception or unwinding jump arrives at l3 with its own values
            // instead.
            EMIT_ARG(load_const_tok, HV_TOKEN_KW_NONE);
            EMIT_ARG(label_assign, l3);
            EMIT_ARG(adjust_stack_size, 1);  // room for what an unwind leaves
            // Storing None first makes sure the name is bound, so the delete cannot fail when the
            // handler has deleted the name itself.
            EMIT_ARG(load_const_tok, HV_TOKEN_KW_NONE);
            compile_store_id(comp, qstr_exception_local);
            compile_delete_id(comp, qstr_exception_local);
            EMIT_ARG(adjust_stack_size, -1);
            compile_decrease_except_level(comp);
        }

        // Leaves the except block and goes past the remaining clauses and the else part.
        EMIT_ARG(pop_except_jump, l2, true);
        EMIT_ARG(label_assign, end_finally_label);
        EMIT_ARG(adjust_stack_size, 1);  // the exception, still on the stack for the next clause
    }

    compile_decrease_except_level(comp);  // no clause matched: END_FINALLY re-raises
    EMIT(end_except_handler);
    EMIT_ARG(label_assign, success_label);
    compile_node(comp, pn_else);
    EMIT_ARG(label_assign, l2);
}

static void compile_try_finally(compiler_t *comp, hv_parse_node_t pn_body, size_t n_except, hv_parse_node_t *pn_except,
    hv_parse_node_t pn_else, hv_parse_node_t pn_finally) {
    unsigned l_finally_block = comp_next_label(comp);
    EMIT_ARG(setup_block, l_finally_block, HV_EMIT_SETUP_BLOCK_FINALLY);
    compile_increase_except_level(comp);
    // try/except/finally is compiled as a try/except nested in the finally block, so the finally
    // code also covers the handlers and the else part.
    if (n_except == 0) {
        compile_node(comp, pn_body);
    } else {
        compile_try_except(comp, pn_body, n_except, pn_except, pn_else);
    }
    // None marks the normal way into the finally code: after it, END_FINALLY just goes on.
    EMIT_ARG(load_const_tok, HV_TOKEN_KW_NONE);
    EMIT_ARG(label_assign, l_finally_block);
    EMIT_ARG(adjust_stack_size, 3);  // an unwinding jump or return may leave up to 3 values
    compile_node(comp, pn_finally);
    EMIT_ARG(adjust_stack_size, -3);
    compile_decrease_except_level(comp);
}

static void compile_try_stmt(compiler_t *comp, pns_t *pns) {
    // The second child tells the forms apart: finally alone, except clauses followed by else or
    // finally, or except clauses alone, which may be a single node or a list.
    pns_t *pns2 = PNS(pns->nodes[1]);
    hv_parse_node_t *pn_excepts;
    unsigned kind = HV_PARSE_NODE_STRUCT_KIND(pns2);
    if (kind == RULE_try_stmt_finally) {
        compile_try_finally(comp, pns->nodes[0], 0, nullptr, HV_PARSE_NODE_NULL, pns2->nodes[0]);
    } else if (kind == RULE_try_stmt_except_and_more) {
        size_t n_except = hv_parse_node_extract_list(&pns2->nodes[0], RULE_try_stmt_except_list, &pn_excepts);
        if (HV_PARSE_NODE_IS_NULL(pns2->nodes[2])) {
            compile_try_except(comp, pns->nodes[0], n_except, pn_excepts, pns2->nodes[1]);
        } else {
            compile_try_finally(
                comp, pns->nodes[0], n_except, pn_excepts, pns2->nodes[1], PNS(pns2->nodes[2])->nodes[0]);
        }
    } else {
        size_t n_except = hv_parse_node_extract_list(&pns->nodes[1], RULE_try_stmt_except_list, &pn_excepts);
        compile_try_except(comp, pns->nodes[0], n_except, pn_excepts, HV_PARSE_NODE_NULL);
    }
}

// Handles the first manager and calls itself for the rest, so `with a, b:` behaves as `with a:`
// around `with b:`, and b is left before a.
static void compile_with_stmt_helper(compiler_t *comp, size_t n, hv_parse_node_t *nodes, hv_parse_node_t body) {
    if (n == 0) {
        compile_node(comp, body);
        return;
    }
    unsigned l_end = comp_next_label(comp);
    if (HV_PARSE_NODE_IS_STRUCT_KIND(nodes[0], RULE_with_item)) {
        pns_t *pns = PNS(nodes[0]);
        compile_node(comp, pns->nodes[0]);
        compile_increase_except_level(comp);
        EMIT_ARG(setup_block, l_end, HV_EMIT_SETUP_BLOCK_WITH);
        // Entering the block leaves the result of __enter__ on the stack. It is assigned inside
        // the block, so the manager is still left properly when the assignment raises.
        c_assign(comp, pns->nodes[1], ASSIGN_STORE);
    } else {
        compile_node(comp, nodes[0]);
        compile_increase_except_level(comp);
        EMIT_ARG(setup_block, l_end, HV_EMIT_SETUP_BLOCK_WITH);
        EMIT(pop_top);
    }
    compile_with_stmt_helper(comp, n - 1, nodes + 1, body);
    // Runs on the normal and the exceptional way out; the END_FINALLY that follows then re-raises
    // or continues.
    EMIT_ARG(with_cleanup, l_end);
    compile_decrease_except_level(comp);
}

static void compile_with_stmt(compiler_t *comp, pns_t *pns) {
    hv_parse_node_t *nodes;
    size_t n = hv_parse_node_extract_list(&pns->nodes[0], RULE_with_stmt_list, &nodes);
    compile_with_stmt_helper(comp, n, nodes, pns->nodes[1]);
}

// await <object on the stack>: its __await__ iterator delegated to.
static void compile_await_top(compiler_t *comp) {
    EMIT_ARG(load_method, HV_QSTR___await__, false);
    EMIT_ARG(call_method, 0, 0, 0);
    // The delegation takes an iterator and the first value to send into it, which is None.
    EMIT_ARG(load_const_tok, HV_TOKEN_KW_NONE);
    EMIT_ARG(yield, HV_EMIT_YIELD_FROM);
}

// await <object>.<method>()
static void compile_await_object_method(compiler_t *comp, qstr method) {
    EMIT_ARG(load_method, method, false);
    EMIT_ARG(call_method, 0, 0, 0);
    compile_await_top(comp);
}

static void compile_async_for_stmt(compiler_t *comp, pns_t *pns) {
    START_BREAK_CONTINUE_BLOCK
    unsigned while_else_label = comp_next_label(comp);
    unsigned try_exception_label = comp_next_label(comp);
    unsigned try_else_label = comp_next_label(comp);
    unsigned try_finally_label = comp_next_label(comp);

    compile_node(comp, pns->nodes[1]);  // the async iterable
    EMIT_ARG(load_method, HV_QSTR___aiter__, false);
    EMIT_ARG(call_method, 0, 0, 0);  // the async iterator stays on the stack

    // Each round opens and closes its own except block around __anext__ and the assignment alone.
    // The body runs after the block has been left, so a StopAsyncIteration raised there does not
    // end the loop silently.
    EMIT_ARG(label_assign, continue_label);
    EMIT_ARG(setup_block, try_exception_label, HV_EMIT_SETUP_BLOCK_EXCEPT);
    compile_increase_except_level(comp);
    // __anext__ is called on a copy; the iterator remains for the next round and is removed at the
    // very end.
    EMIT(dup_top);
    compile_await_object_method(comp, HV_QSTR___anext__);
    c_assign(comp, pns->nodes[0], ASSIGN_STORE);
    EMIT_ARG(pop_except_jump, try_else_label, false);

    EMIT_ARG(label_assign, try_exception_label);
    EMIT(start_except_handler);
    // Tests a copy, since the exception itself is still needed if it has to be raised again.
    EMIT(dup_top);
    EMIT_ARG(load_global, HV_QSTR_StopAsyncIteration, HV_EMIT_IDOP_GLOBAL_GLOBAL);
    EMIT_ARG(binary_op, HV_BINARY_OP_EXCEPTION_MATCH);
    EMIT_ARG(pop_jump_if, false, try_finally_label);
    EMIT(pop_top);  // StopAsyncIteration: the loop is over
    EMIT_ARG(pop_except_jump, while_else_label, true);

    EMIT_ARG(label_assign, try_finally_label);
    EMIT_ARG(adjust_stack_size, 1);       // the exception
    compile_decrease_except_level(comp);  // any other exception is re-raised
    EMIT(end_except_handler);

    EMIT_ARG(label_assign, try_else_label);
    compile_node(comp, pns->nodes[2]);  // the body
    EMIT_ARG(jump, continue_label);
    END_BREAK_CONTINUE_BLOCK

    EMIT_ARG(label_assign, while_else_label);
    compile_node(comp, pns->nodes[3]);  // else
    EMIT_ARG(label_assign, break_label);
    EMIT(pop_top);  // the iterator
}

// async with: the manager's bound __aexit__ is kept in a hidden local (a name no program can spell) so that
// the exception path and the finally path can both reach it; the exception path clears it after calling it
// so that the finally path does not call it again.
static void compile_async_with_stmt_helper(compiler_t *comp, size_t n, hv_parse_node_t *nodes, hv_parse_node_t body) {
    if (n == 0) {
        compile_node(comp, body);
        return;
    }
    // Nested managers get different names, #aexit0 and #aexit1 for `async with a, b`, while
    // statements that follow one another share one. With a 16-bit depth the text takes 11
    // characters at most, so it fits the buffer.
    char name_buf[16];
    size_t name_len = (size_t)snprintf(name_buf, sizeof(name_buf), "#aexit%u", (unsigned)comp->async_with_depth);
    qstr q_aexit = qstr_from_strn(name_buf, name_len);

    unsigned l_finally = comp_next_label(comp);
    unsigned l_except = comp_next_label(comp);
    unsigned l_swallow = comp_next_label(comp);
    unsigned l_no_exc = comp_next_label(comp);
    unsigned l_skip_exit = comp_next_label(comp);

    hv_parse_node_t pn_expr = nodes[0], pn_target = HV_PARSE_NODE_NULL;
    if (HV_PARSE_NODE_IS_STRUCT_KIND(nodes[0], RULE_with_item)) {
        pn_expr = PNS(nodes[0])->nodes[0];
        pn_target = PNS(nodes[0])->nodes[1];
    }
    compile_node(comp, pn_expr);
    // One copy of the manager supplies __aexit__, the other is used up by the call of __aenter__.
    // Fetching __aexit__ first means that a manager without it fails before it is entered.
    EMIT(dup_top);
    EMIT_ARG(attr, HV_QSTR___aexit__, HV_EMIT_ATTR_LOAD);
    compile_store_id(comp, q_aexit);
    compile_await_object_method(comp, HV_QSTR___aenter__);
    // The result of __aenter__ is taken before the blocks are set up, so that the handlers are entered
    // with the stack they were set up over.
    if (HV_PARSE_NODE_IS_NULL(pn_target)) {
        EMIT(pop_top);
    } else {
        c_assign(comp, pn_target, ASSIGN_STORE);
    }

    // The finally block is set up outside the except block, so it also sees the exceptions that
    // __aexit__ raises and those that are raised again.
    EMIT_ARG(setup_block, l_finally, HV_EMIT_SETUP_BLOCK_FINALLY);
    compile_increase_except_level(comp);
    EMIT_ARG(setup_block, l_except, HV_EMIT_SETUP_BLOCK_EXCEPT);
    compile_increase_except_level(comp);
    // The depth grows just for the nested part, so later statements at this level use this name
    // again.
    comp->async_with_depth += 1;
    compile_async_with_stmt_helper(comp, n - 1, nodes + 1, body);
    comp->async_with_depth -= 1;
    EMIT_ARG(pop_except_jump, l_no_exc, false);

    // An exception: await __aexit__(type, exc, None); a true result swallows it.
    EMIT_ARG(label_assign, l_except);
    EMIT(start_except_handler);
    // The stack goes from exc to exc, aexit; after the rotation it is aexit, exc; with the class
    // loaded from a copy and rotated under, it is aexit, class, exc. None is added as the third
    // argument.
    compile_load_id(comp, q_aexit);
    EMIT_ARG(load_const_tok, HV_TOKEN_KW_NONE);
    compile_store_id(comp, q_aexit);
    EMIT(rot_two);
    EMIT(dup_top);
    EMIT_ARG(attr, HV_QSTR___class__, HV_EMIT_ATTR_LOAD);
    EMIT(rot_two);
    EMIT_ARG(load_const_tok, HV_TOKEN_KW_NONE);
    EMIT_ARG(call_function, 3, 0, 0);
    compile_await_top(comp);
    EMIT_ARG(pop_jump_if, true, l_swallow);
    // A false result: the exception being handled is raised again. It then passes through the
    // finally part, where the cleared local prevents a second call.
    EMIT_ARG(raise_varargs, 0);
    EMIT_ARG(label_assign, l_swallow);
    EMIT_ARG(pop_except_jump, l_no_exc, true);
    // Only the counter goes down here. Control has already left this path by the raise or the
    // jump, so there is no END_FINALLY to emit.
    comp->cur_except_level -= 1;
    EMIT(end_except_handler);

    // Normal exit, a swallowed exception, or an unwind through here: await __aexit__(None, None, None)
    // unless it was called already.
    EMIT_ARG(label_assign, l_no_exc);
    // A normal arrival supplies None for END_FINALLY; an unwind enters at l_finally with its own
    // values already pushed.
    EMIT_ARG(load_const_tok, HV_TOKEN_KW_NONE);
    EMIT_ARG(label_assign, l_finally);
    EMIT_ARG(adjust_stack_size, 3);
    compile_load_id(comp, q_aexit);
    EMIT_ARG(load_const_tok, HV_TOKEN_KW_NONE);
    EMIT_ARG(binary_op, HV_BINARY_OP_IS);
    EMIT_ARG(pop_jump_if, true, l_skip_exit);
    compile_load_id(comp, q_aexit);
    EMIT_ARG(load_const_tok, HV_TOKEN_KW_NONE);
    EMIT_ARG(load_const_tok, HV_TOKEN_KW_NONE);
    EMIT_ARG(load_const_tok, HV_TOKEN_KW_NONE);
    EMIT_ARG(call_function, 3, 0, 0);
    compile_await_top(comp);
    EMIT(pop_top);
    EMIT_ARG(label_assign, l_skip_exit);
    EMIT_ARG(adjust_stack_size, -3);
    compile_decrease_except_level(comp);
}

static void compile_async_stmt(compiler_t *comp, pns_t *pns) {
    if (!HV_PARSE_NODE_IS_STRUCT(pns->nodes[0])) {
        return;
    }
    pns_t *pns0 = PNS(pns->nodes[0]);
    unsigned kind = HV_PARSE_NODE_STRUCT_KIND(pns0);
    if (kind == RULE_funcdef) {
        // async def is an ordinary function whose scope is flagged afterwards.
        compile_funcdef(comp, pns0);
        mark_async(PN(pns0));
        return;
    }
    // The flag was set by mark_async while the parent was walked. The kind is tested as well, so a
    // comprehension or lambda inside an async function is refused.
    if (comp->scope_cur->kind != SCOPE_FUNCTION || !(comp->scope_cur->scope_flags & HV_SCOPE_FLAG_ASYNC)) {
        compile_syntax_error(comp, PN(pns0), HV_ERROR_TEXT("async for/with outside async function"));
        return;
    }
    if (kind == RULE_for_stmt) {
        compile_async_for_stmt(comp, pns0);
    } else {
        hv_parse_node_t *nodes;
        size_t n = hv_parse_node_extract_list(&pns0->nodes[0], RULE_with_stmt_list, &nodes);
        compile_async_with_stmt_helper(comp, n, nodes, pns0->nodes[1]);
    }
}

static void compile_expr_stmt(compiler_t *comp, pns_t *pns) {
    hv_parse_node_t pn_rhs = pns->nodes[1];
    if (HV_PARSE_NODE_IS_NULL(pn_rhs)) {
        if (comp->is_repl && comp->scope_cur->kind == SCOPE_MODULE) {
            // The REPL prints the value of an expression statement.
            EMIT_ARG(load_global, HV_QSTR___repl_print__, HV_EMIT_IDOP_GLOBAL_GLOBAL);
            compile_node(comp, pns->nodes[0]);
            EMIT_ARG(call_function, 1, 0, 0);
            EMIT(pop_top);
        } else {
            hv_parse_node_t pn = pns->nodes[0];
            if ((HV_PARSE_NODE_IS_LEAF(pn) && !(HV_PARSE_NODE_IS_ID(pn) && !HV_PARSE_NODE_IS_SMALL_INT(pn)))
                || HV_PARSE_NODE_IS_STRUCT_KIND(pn, RULE_const_object)) {
                // a constant on its own does nothing
            } else {
                compile_node(comp, pn);
                EMIT(pop_top);
            }
        }
        return;
    }

    if (HV_PARSE_NODE_IS_STRUCT(pn_rhs)) {
        pns_t *pns1 = PNS(pn_rhs);
        unsigned kind = HV_PARSE_NODE_STRUCT_KIND(pns1);
        if (kind == RULE_annassign) {
            if (HV_PARSE_NODE_IS_NULL(pns1->nodes[1])) {
                // x: T alone makes x local in a function; annotations are never evaluated
                if (comp->pass == HV_PASS_SCOPE && scope_is_function_like(comp->scope_cur->kind)
                    && HV_PARSE_NODE_IS_ID(pns->nodes[0]) && !HV_PARSE_NODE_IS_SMALL_INT(pns->nodes[0])) {
                    hv_emit_common_get_id_for_modification(comp->scope_cur, ID(pns->nodes[0]));
                }
            } else {
                compile_node(comp, pns1->nodes[1]);
                c_assign(comp, pns->nodes[0], ASSIGN_STORE);
            }
            return;
        }
        if (kind == RULE_expr_stmt_augassign) {
            // The target's object and index stay on the stack between the two halves, under the
            // operand and the result: for a[i] += v the order is load a, i, a[i], then v, the
            // operation, and the store.
            c_assign(comp, pns->nodes[0], ASSIGN_AUG_LOAD);
            compile_node(comp, pns1->nodes[1]);
            // Token numbers are turned into operators by a fixed distance, so the augmented tokens
            // and their operators must be listed in the same order. Reordering or inserting in
            // either enum needs this constant changed.
            hv_binary_op_t op = (hv_binary_op_t)(HV_PARSE_NODE_LEAF_ARG(pns1->nodes[0]) - 62);
            EMIT_ARG(binary_op, op);
            c_assign(comp, pns->nodes[0], ASSIGN_AUG_STORE);
            return;
        }
        if (kind == RULE_expr_stmt_assign_list) {
            // a = b = v: v once, a copy for every target but the last, assigned left to right
            size_t rhs = HV_PARSE_NODE_STRUCT_NUM_NODES(pns1) - 1;
            compile_node(comp, pns1->nodes[rhs]);
            EMIT(dup_top);
            c_assign(comp, pns->nodes[0], ASSIGN_STORE);
            for (size_t i = 0; i < rhs; i++) {
                if (i + 1 < rhs) {
                    EMIT(dup_top);
                }
                c_assign(comp, pns1->nodes[i], ASSIGN_STORE);
            }
            return;
        }
    }

    hv_parse_node_t pn_lhs = pns->nodes[0];
    if (HV_PARSE_NODE_IS_STRUCT_KIND(pn_rhs, RULE_testlist_star_expr)
        && HV_PARSE_NODE_IS_STRUCT_KIND(pn_lhs, RULE_testlist_star_expr)
        && HV_PARSE_NODE_STRUCT_NUM_NODES(PNS(pn_rhs)) == 2 && HV_PARSE_NODE_STRUCT_NUM_NODES(PNS(pn_lhs)) == 2) {
        pns_t *pns_l = PNS(pn_lhs), *pns_r = PNS(pn_rhs);
        if (!HV_PARSE_NODE_IS_STRUCT_KIND(pns_l->nodes[0], RULE_star_expr)
            && !HV_PARSE_NODE_IS_STRUCT_KIND(pns_l->nodes[1], RULE_star_expr)
            && !HV_PARSE_NODE_IS_STRUCT_KIND(pns_r->nodes[0], RULE_star_expr)
            && !HV_PARSE_NODE_IS_STRUCT_KIND(pns_r->nodes[1], RULE_star_expr)) {
            // a, b = c, d without building a tuple
            compile_node(comp, pns_r->nodes[0]);
            compile_node(comp, pns_r->nodes[1]);
            EMIT(rot_two);
            c_assign(comp, pns_l->nodes[0], ASSIGN_STORE);
            c_assign(comp, pns_l->nodes[1], ASSIGN_STORE);
            return;
        }
    }
    compile_node(comp, pn_rhs);
    c_assign(comp, pn_lhs, ASSIGN_STORE);
}

// ---- Expressions ----

static void compile_namedexpr_helper(compiler_t *comp, hv_parse_node_t pn_name, hv_parse_node_t pn_expr) {
    if (!HV_PARSE_NODE_IS_ID(pn_name) || HV_PARSE_NODE_IS_SMALL_INT(pn_name)) {
        compile_syntax_error(comp, pn_name, HV_ERROR_TEXT("can't assign to expression"));
        return;
    }
    qstr target = ID(pn_name);
    if (comp->pass == HV_PASS_SCOPE && is_comprehension_kind(comp->scope_cur->kind)) {
        // Binds in the enclosing (non-comprehension) scope. Declared before the value is compiled, so that
        // the value reads the same variable; an earlier read in the comprehension is bound the same way.
        id_info_t *id_here = scope_find(comp->scope_cur, target);
        // The name was read earlier in the comprehension. It is set back to undecided because the
        // two declare functions below would otherwise report it as redefined.
        if (id_here != nullptr && id_here->kind == ID_INFO_KIND_GLOBAL_IMPLICIT) {
            id_here->kind = ID_INFO_KIND_UNDECIDED;
        }
        // Nested comprehensions are passed over: in [[y := x for x in r] for r in m], y belongs to
        // the scope around the outer one.
        scope_t *s = comp->scope_cur->parent;
        while (s != nullptr && is_comprehension_kind(s->kind)) {
            s = s->parent;
        }
        id_info_t *id_outer = s != nullptr ? scope_find(s, target) : nullptr;
        // Where the enclosing scope is not a function, or has declared the name global, the target
        // becomes a global. Otherwise it is made a variable of that function and captured from it
        // as with nonlocal.
        if (s == nullptr || !scope_is_function_like(s->kind)
            || (id_outer != nullptr && id_outer->kind == ID_INFO_KIND_GLOBAL_EXPLICIT)) {
            compile_declare_global(comp, pn_name, target);
        } else {
            hv_emit_common_get_id_for_modification(s, target);
            compile_declare_nonlocal(comp, pn_name, target);
        }
    }
    compile_node(comp, pn_expr);
    // The copy stays on the stack as the value of the expression itself.
    EMIT(dup_top);
    compile_store_id(comp, target);
}

static void compile_namedexpr(compiler_t *comp, pns_t *pns) {
    compile_namedexpr_helper(comp, pns->nodes[0], pns->nodes[1]);
}

static void compile_test_if_expr(compiler_t *comp, pns_t *pns) {
    pns_t *pns_test_if_else = PNS(pns->nodes[1]);
    unsigned l_fail = comp_next_label(comp);
    unsigned l_end = comp_next_label(comp);
    // The condition is written second but evaluated first, and just one of the two values is
    // computed.
    c_if_cond(comp, pns_test_if_else->nodes[0], false, l_fail);
    compile_node(comp, pns->nodes[0]);
    EMIT_ARG(jump, l_end);
    EMIT_ARG(label_assign, l_fail);
    EMIT_ARG(adjust_stack_size, -1);  // the other branch's value is not on the stack here
    compile_node(comp, pns_test_if_else->nodes[1]);
    EMIT_ARG(label_assign, l_end);
}

static void compile_or_and_test(compiler_t *comp, pns_t *pns) {
    unsigned l_end = comp_next_label(comp);
    size_t n = HV_PARSE_NODE_STRUCT_NUM_NODES(pns);
    bool is_or = HV_PARSE_NODE_STRUCT_KIND(pns) == RULE_or_test;
    for (size_t i = 0; i < n; i++) {
        compile_node(comp, pns->nodes[i]);
        if (i + 1 < n) {
            // A deciding operand is kept as the result while control jumps to the end; otherwise
            // it is popped and the next one is tried. So 0 or 5 gives 5, and 0 and f() gives 0
            // without a call.
            EMIT_ARG(jump_if_or_pop, is_or, l_end);
        }
    }
    EMIT_ARG(label_assign, l_end);
}

static void compile_not_test_2(compiler_t *comp, pns_t *pns) {
    compile_node(comp, pns->nodes[0]);
    EMIT_ARG(unary_op, HV_UNARY_OP_NOT);
}

static void compile_comparison(compiler_t *comp, pns_t *pns) {
    size_t num_nodes = HV_PARSE_NODE_STRUCT_NUM_NODES(pns);
    compile_node(comp, pns->nodes[0]);
    // Operands and operators alternate, so 3 nodes are a single comparison and 5 or more a chain
    // such as a < b < c.
    bool multi = num_nodes > 3;
    unsigned l_fail = 0;
    if (multi) {
        l_fail = comp_next_label(comp);
    }
    for (size_t i = 1; i + 1 < num_nodes; i += 2) {
        compile_node(comp, pns->nodes[i + 1]);
        if (i + 2 < num_nodes) {
            // In a chain the middle operand is needed twice but evaluated once. From a, b the copy
            // and rotation give b, a, b; after a < b the stack is b and the result.
            EMIT(dup_top);
            EMIT(rot_three);
        }
        hv_parse_node_t pn_op = pns->nodes[i];
        hv_binary_op_t op;
        if (HV_PARSE_NODE_IS_TOKEN(pn_op)) {
            uintptr_t tok = HV_PARSE_NODE_LEAF_ARG(pn_op);
            op = tok == HV_TOKEN_KW_IN ? HV_BINARY_OP_IN
                                       : (hv_binary_op_t)(HV_BINARY_OP_LESS + (tok - HV_TOKEN_OP_LESS));
        } else if (HV_PARSE_NODE_IS_STRUCT_KIND(pn_op, RULE_comp_op_not_in)) {
            op = HV_BINARY_OP_NOT_IN;
        } else {
            // An empty first child means `is`; a filled one holds the `not` of `is not`.
            op = HV_PARSE_NODE_IS_NULL(PNS(pn_op)->nodes[0]) ? HV_BINARY_OP_IS : HV_BINARY_OP_IS_NOT;
        }
        EMIT_ARG(binary_op, op);
        if (i + 2 < num_nodes) {
            EMIT_ARG(jump_if_or_pop, false, l_fail);
        }
    }
    if (multi) {
        unsigned l_end = comp_next_label(comp);
        EMIT_ARG(jump, l_end);
        EMIT_ARG(label_assign, l_fail);
        // A failed link arrives with the unused operand below its false result, one value more
        // than the normal path. Rotating and popping removes the operand, so both paths end with a
        // single value.
        EMIT_ARG(adjust_stack_size, 1);
        EMIT(rot_two);
        EMIT(pop_top);
        EMIT_ARG(label_assign, l_end);
    }
}

static void compile_star_expr(compiler_t *comp, pns_t *pns) {
    // Valid uses of a star are handled by their own parents, c_assign_tuple among them, before
    // compile_node sees the node. Getting here means it stands where a value is expected.
    compile_syntax_error(comp, PN(pns), HV_ERROR_TEXT("*x must be assignment target"));
}

static void compile_binary_op(compiler_t *comp, pns_t *pns) {
    unsigned kind = HV_PARSE_NODE_STRUCT_KIND(pns);
    hv_binary_op_t op = kind == RULE_expr       ? HV_BINARY_OP_OR
                        : kind == RULE_xor_expr ? HV_BINARY_OP_XOR
                                                : HV_BINARY_OP_AND;
    size_t n = HV_PARSE_NODE_STRUCT_NUM_NODES(pns);
    compile_node(comp, pns->nodes[0]);
    // Works from the left, so a | b | c is computed as (a | b) | c with two values at most waiting
    // for the operator.
    for (size_t i = 1; i < n; i++) {
        compile_node(comp, pns->nodes[i]);
        EMIT_ARG(binary_op, op);
    }
}

static void compile_term(compiler_t *comp, pns_t *pns) {
    size_t n = HV_PARSE_NODE_STRUCT_NUM_NODES(pns);
    compile_node(comp, pns->nodes[0]);
    for (size_t i = 1; i + 1 < n; i += 2) {
        compile_node(comp, pns->nodes[i + 1]);
        // The same fixed-distance mapping as for augmented assignment, with another offset: the
        // shift and arithmetic tokens must keep the order of their operators.
        hv_binary_op_t op = (hv_binary_op_t)(HV_PARSE_NODE_LEAF_ARG(pns->nodes[i]) - 36);
        EMIT_ARG(binary_op, op);
    }
}

static void compile_factor_2(compiler_t *comp, pns_t *pns) {
    compile_node(comp, pns->nodes[1]);
    // The operand has been compiled already. The operator token is the first child, and what is
    // neither plus nor minus is the inversion.
    uintptr_t tok = HV_PARSE_NODE_LEAF_ARG(pns->nodes[0]);
    hv_unary_op_t op = tok == HV_TOKEN_OP_PLUS    ? HV_UNARY_OP_POSITIVE
                       : tok == HV_TOKEN_OP_MINUS ? HV_UNARY_OP_NEGATIVE
                                                  : HV_UNARY_OP_INVERT;
    EMIT_ARG(unary_op, op);
}

static void compile_power(compiler_t *comp, pns_t *pns) {
    compile_node(comp, pns->nodes[0]);
    compile_node(comp, pns->nodes[1]);
    EMIT_ARG(binary_op, HV_BINARY_OP_POWER);
}

static void compile_comprehension(compiler_t *comp, pns_t *pns, scope_kind_t kind);

// An argument node `name=value` (not a generator expression or an assignment expression).
static bool is_keyword_argument(hv_parse_node_t pn) {
    if (!HV_PARSE_NODE_IS_STRUCT_KIND(pn, RULE_argument)) {
        return false;
    }
    hv_parse_node_t pn2 = PNS(pn)->nodes[1];
    // An argument node is also used for f(x for x in y) and f(a := 1); the kind of its second
    // child tells them apart.
    return !HV_PARSE_NODE_IS_STRUCT_KIND(pn2, RULE_comp_for) && !HV_PARSE_NODE_IS_STRUCT_KIND(pn2, RULE_argument_3);
}

// The call expects the positional arguments (the starred ones among them) on the stack before the keyword
// ones, so they are compiled first and the keyword ones after them; a keyword written before a starred
// argument is evaluated after it, as in CPython. Errors are found in the written order.
static void compile_trailer_paren_helper(
    compiler_t *comp, hv_parse_node_t pn_arglist, bool is_method_call, size_t n_positional_extra) {
    hv_parse_node_t *args;
    size_t n_args = hv_parse_node_extract_list(&pn_arglist, RULE_arglist, &args);
    // Extra positionals are values the caller has pushed already, such as the body function and
    // the name for a class. They count in the total and move the star bits up.
    size_t n_positional = n_positional_extra;
    size_t n_keyword = 0;
    unsigned star_flags = 0;
    hv_uint_t star_args = 0;
    for (size_t i = 0; i < n_args; i++) {
        hv_parse_node_t pn = args[i];
        if (HV_PARSE_NODE_IS_STRUCT_KIND(pn, RULE_arglist_star)) {
            if (star_flags & HV_EMIT_STAR_FLAG_DOUBLE) {
                compile_syntax_error(comp, pn, HV_ERROR_TEXT("* arg after **"));
                return;
            }
            // The positions of the starred arguments travel as bits of a small integer. The limit
            // keeps the highest bit at 29 and so the mask below 2^30.
            if (n_positional >= 30) {
                compile_syntax_error(comp, pn, HV_ERROR_TEXT("too many args"));
                return;
            }
            star_flags |= HV_EMIT_STAR_FLAG_SINGLE;
            // In f(a, *b, c) the star stands at index 1, so the mask is 2. In class A(*bases) two
            // values come before it, the index is 2 and the mask 4.
            star_args |= (hv_uint_t)1 << n_positional;
            compile_node(comp, PNS(pn)->nodes[0]);
            n_positional += 1;
            continue;
        }
        if (HV_PARSE_NODE_IS_STRUCT_KIND(pn, RULE_arglist_dbl_star)) {
            // Counted as a keyword and compiled in the second loop. Nothing but keywords and
            // further ** arguments is accepted after it.
            star_flags |= HV_EMIT_STAR_FLAG_DOUBLE;
            n_keyword += 1;
            continue;
        }
        if (is_keyword_argument(pn)) {
            hv_parse_node_t name = PNS(pn)->nodes[0];
            if (!HV_PARSE_NODE_IS_ID(name) || HV_PARSE_NODE_IS_SMALL_INT(name)) {
                compile_syntax_error(comp, pn, HV_ERROR_TEXT("LHS of keyword arg must be an id"));
                return;
            }
            n_keyword += 1;
            continue;
        }
        if (star_flags & HV_EMIT_STAR_FLAG_DOUBLE) {
            compile_syntax_error(comp, pn, HV_ERROR_TEXT("positional arg after **"));
            return;
        }
        if (n_keyword > 0) {
            compile_syntax_error(comp, pn, HV_ERROR_TEXT("positional arg after keyword arg"));
            return;
        }
        if (HV_PARSE_NODE_IS_STRUCT_KIND(pn, RULE_argument)) {
            pns_t *pns_arg = PNS(pn);
            hv_parse_node_t pn2 = pns_arg->nodes[1];
            if (HV_PARSE_NODE_IS_STRUCT_KIND(pn2, RULE_comp_for)) {
                compile_comprehension(comp, pns_arg, SCOPE_GEN_EXPR);
            } else {
                compile_namedexpr_helper(comp, pns_arg->nodes[0], PNS(pn2)->nodes[0]);
            }
        } else {
            compile_node(comp, pn);
        }
        n_positional += 1;
    }
    for (size_t i = 0; i < n_args; i++) {
        hv_parse_node_t pn = args[i];
        if (HV_PARSE_NODE_IS_STRUCT_KIND(pn, RULE_arglist_dbl_star)) {
            // A ** argument takes the place of a name and value pair with null as the name, so the
            // count of keyword pairs still matches the stack.
            EMIT(load_null);
            compile_node(comp, PNS(pn)->nodes[0]);
        } else if (is_keyword_argument(pn)) {
            EMIT_ARG(load_const_str, ID(PNS(pn)->nodes[0]));
            compile_node(comp, PNS(pn)->nodes[1]);
        }
    }
    if (star_flags != 0) {
        // The mask is pushed last, above the arguments, and only when star_flags tells the call to
        // expect it.
        EMIT_ARG(load_const_small_int, (hv_int_t)star_args);
    }
    if (is_method_call) {
        EMIT_ARG(call_method, n_positional, n_keyword, star_flags);
    } else {
        EMIT_ARG(call_function, n_positional, n_keyword, star_flags);
    }
}

// The items of a brace display: false for a comprehension. *first is the first item, *rest the others.
static bool brace_items(hv_parse_node_t pn, hv_parse_node_t *first, hv_parse_node_t **rest, size_t *n_rest) {
    *rest = nullptr;
    *n_rest = 0;
    // A brace display with one item has no list node around it; the node itself is the first item.
    if (!HV_PARSE_NODE_IS_STRUCT_KIND(pn, RULE_dictorsetmaker)) {
        *first = pn;
        return true;
    }
    pns_t *pns = PNS(pn);
    *first = pns->nodes[0];
    hv_parse_node_t tail = pns->nodes[1];
    if (HV_PARSE_NODE_IS_STRUCT_KIND(tail, RULE_comp_for)) {
        // *first has been set by now. compile_atom_brace uses it after a false return to choose
        // between a dict and a set comprehension.
        return false;
    }
    if (HV_PARSE_NODE_IS_STRUCT_KIND(tail, RULE_dictorsetmaker_list)) {
        hv_parse_node_t *list_pn = &PNS(tail)->nodes[0];
        *n_rest = hv_parse_node_extract_list(list_pn, RULE_dictorsetmaker_list2, rest);
    }
    return true;
}

static void compile_atom_expr_trailers(compiler_t *comp, pns_t *pns) {
    size_t num_trail = 0;
    hv_parse_node_t *trail = nullptr;
    if (HV_PARSE_NODE_STRUCT_NUM_NODES(pns) >= 2 && !HV_PARSE_NODE_IS_NULL(pns->nodes[1])) {
        num_trail = hv_parse_node_extract_list(&pns->nodes[1], RULE_atom_expr_trailers, &trail);
    }
    size_t i = 0;
    hv_parse_node_t pn_atom = pns->nodes[0];
    bool atom_is_id = HV_PARSE_NODE_IS_ID(pn_atom) && !HV_PARSE_NODE_IS_SMALL_INT(pn_atom);

    // The short form applies to the bare name directly inside a function scope and with an empty
    // argument list; super(A, b) is compiled as an ordinary call.
    if (atom_is_id && ID(pn_atom) == HV_QSTR_super && comp->scope_cur->kind == SCOPE_FUNCTION && num_trail >= 1
        && HV_PARSE_NODE_IS_STRUCT_KIND(trail[0], RULE_trailer_paren)
        && HV_PARSE_NODE_IS_NULL(PNS(trail[0])->nodes[0])) {
        // super() in a method: super(__class__, <first parameter>)
        qstr self_name = HV_QSTRnull;
        scope_t *scope = comp->scope_cur;
        // Parameters are recorded before the body is walked, so the first one is known already in
        // pass 1.
        for (size_t j = 0; j < scope->id_info_len; j++) {
            if (scope->id_info[j].flags & ID_FLAG_IS_PARAM) {
                self_name = scope->id_info[j].qst;
                break;
            }
        }
        if (self_name == HV_QSTRnull) {
            compile_syntax_error(comp, trail[0], HV_ERROR_TEXT("super() can't find self"));
            return;
        }
        compile_load_id(comp, HV_QSTR_super);
        // Reading __class__ here records the name, and that makes the method capture it from the
        // class scope, which in turn returns the cell for the class builder to fill.
        compile_load_id(comp, HV_QSTR___class__);
        compile_load_id(comp, self_name);
        // super().name(...) is joined into one operation that takes the three values and finds the
        // method, without creating the super object. The three trailers are used up, so the loop
        // below goes on at index 3.
        if (num_trail >= 3 && HV_PARSE_NODE_IS_STRUCT_KIND(trail[1], RULE_trailer_period)
            && HV_PARSE_NODE_IS_STRUCT_KIND(trail[2], RULE_trailer_paren)) {
            EMIT_ARG(load_method, ID(PNS(trail[1])->nodes[0]), true);
            compile_trailer_paren_helper(comp, PNS(trail[2])->nodes[0], true, 0);
            i = 3;
        } else {
            EMIT_ARG(call_function, 2, 0, 0);
            i = 1;
        }
    } else if (atom_is_id && ID(pn_atom) == HV_QSTR_OrderedDict && num_trail >= 1
               && HV_PARSE_NODE_IS_STRUCT_KIND(trail[0], RULE_trailer_paren)
               && HV_PARSE_NODE_IS_STRUCT_KIND(PNS(trail[0])->nodes[0], RULE_atom_brace)) {
        // OrderedDict({k: v, ...}) keeps the source order: OrderedDict() first, then each pair stored.
        hv_parse_node_t pn_dict = PNS(PNS(trail[0])->nodes[0])->nodes[0];
        hv_parse_node_t first = HV_PARSE_NODE_NULL, *rest = nullptr;
        size_t n_rest = 0;
        bool plain = HV_PARSE_NODE_IS_NULL(pn_dict) || brace_items(pn_dict, &first, &rest, &n_rest);
        // The shortcut needs every item to be a key and value pair. Otherwise only the name is
        // loaded here, i stays 0, and the loop below compiles the call and its argument normally,
        // including the error for a bad item.
        bool all_pairs = plain;
        if (plain && !HV_PARSE_NODE_IS_NULL(pn_dict)) {
            all_pairs = HV_PARSE_NODE_IS_STRUCT_KIND(first, RULE_dictorsetmaker_item);
            for (size_t j = 0; j < n_rest; j++) {
                all_pairs = all_pairs && HV_PARSE_NODE_IS_STRUCT_KIND(rest[j], RULE_dictorsetmaker_item);
            }
        }
        compile_node(comp, pn_atom);
        if (all_pairs) {
            // The new object stays on the stack while store_map adds the pairs to it one by one;
            // the call trailer is then done.
            EMIT_ARG(call_function, 0, 0, 0);
            if (!HV_PARSE_NODE_IS_NULL(pn_dict)) {
                compile_node(comp, first);
                EMIT(store_map);
                for (size_t j = 0; j < n_rest; j++) {
                    compile_node(comp, rest[j]);
                    EMIT(store_map);
                }
            }
            i = 1;
        }
    } else {
        compile_node(comp, pn_atom);
    }

    for (; i < num_trail; i++) {
        if (i + 1 < num_trail && HV_PARSE_NODE_IS_STRUCT_KIND(trail[i], RULE_trailer_period)
            && HV_PARSE_NODE_IS_STRUCT_KIND(trail[i + 1], RULE_trailer_paren)) {
            // .name(...) is a method call
            EMIT_ARG(load_method, ID(PNS(trail[i])->nodes[0]), false);
            compile_trailer_paren_helper(comp, PNS(trail[i + 1])->nodes[0], true, 0);
            // Skips the call trailer that has been compiled together with the name.
            i += 1;
        } else {
            compile_node(comp, trail[i]);
        }
    }
}

static void compile_atom_expr_normal(compiler_t *comp, pns_t *pns) { compile_atom_expr_trailers(comp, pns); }

static void compile_atom_expr_await(compiler_t *comp, pns_t *pns) {
    if (comp->scope_cur->kind != SCOPE_FUNCTION && comp->scope_cur->kind != SCOPE_LAMBDA) {
        compile_syntax_error(comp, PN(pns), HV_ERROR_TEXT("'await' outside function"));
        return;
    }
    // Await binds more loosely than the trailers: in await a.b() the call is made first and its
    // result is awaited.
    compile_atom_expr_trailers(comp, pns);
    compile_await_top(comp);
}

static void compile_trailer_paren(compiler_t *comp, pns_t *pns) {
    compile_trailer_paren_helper(comp, pns->nodes[0], false, 0);
}

static void compile_trailer_bracket(compiler_t *comp, pns_t *pns) {
    compile_node(comp, pns->nodes[0]);
    EMIT_ARG(subscr, HV_EMIT_SUBSCR_LOAD);
}

static void compile_trailer_period(compiler_t *comp, pns_t *pns) {
    EMIT_ARG(attr, ID(pns->nodes[0]), HV_EMIT_ATTR_LOAD);
}

static void compile_atom_paren(compiler_t *comp, pns_t *pns) {
    hv_parse_node_t pn = pns->nodes[0];
    if (HV_PARSE_NODE_IS_NULL(pn)) {
        EMIT_ARG(build, 0, HV_EMIT_BUILD_TUPLE);
        return;
    }
    pns_t *pns1 = PNS(pn);  // testlist_comp
    // Exactly two children with a comp_for as the second is a generator expression; two ordinary
    // items are a tuple.
    if (HV_PARSE_NODE_STRUCT_NUM_NODES(pns1) == 2 && HV_PARSE_NODE_IS_STRUCT_KIND(pns1->nodes[1], RULE_comp_for)) {
        compile_comprehension(comp, pns1, SCOPE_GEN_EXPR);
    } else {
        compile_generic_tuple(comp, pns1);
    }
}

static void compile_atom_bracket(compiler_t *comp, pns_t *pns) {
    hv_parse_node_t pn = pns->nodes[0];
    if (HV_PARSE_NODE_IS_NULL(pn)) {
        EMIT_ARG(build, 0, HV_EMIT_BUILD_LIST);
        return;
    }
    if (HV_PARSE_NODE_IS_STRUCT_KIND(pn, RULE_testlist_comp)) {
        pns_t *pns1 = PNS(pn);
        size_t n = HV_PARSE_NODE_STRUCT_NUM_NODES(pns1);
        if (n == 2 && HV_PARSE_NODE_IS_STRUCT_KIND(pns1->nodes[1], RULE_comp_for)) {
            compile_comprehension(comp, pns1, SCOPE_LIST_COMP);
            return;
        }
        for (size_t i = 0; i < n; i++) {
            compile_node(comp, pns1->nodes[i]);
        }
        EMIT_ARG(build, n, HV_EMIT_BUILD_LIST);
        return;
    }
    // A single item without a comma has no list node around it.
    compile_node(comp, pn);
    EMIT_ARG(build, 1, HV_EMIT_BUILD_LIST);
}

static void compile_atom_brace(compiler_t *comp, pns_t *pns) {
    hv_parse_node_t pn = pns->nodes[0];
    if (HV_PARSE_NODE_IS_NULL(pn)) {
        EMIT_ARG(build, 0, HV_EMIT_BUILD_MAP);
        return;
    }
    hv_parse_node_t first, *rest;
    size_t n_rest;
    if (!brace_items(pn, &first, &rest, &n_rest)) {
        // The kind was fixed by the first item, which brace_items sets also for comprehensions: a
        // pair makes a dict, a plain value a set.
        compile_comprehension(comp, PNS(pn),
            HV_PARSE_NODE_IS_STRUCT_KIND(first, RULE_dictorsetmaker_item) ? SCOPE_DICT_COMP : SCOPE_SET_COMP);
        return;
    }
    bool is_dict = HV_PARSE_NODE_IS_STRUCT_KIND(first, RULE_dictorsetmaker_item);
    if (is_dict) {
        // The map is made first, with its final size as a hint, and filled item by item, so the
        // stack stays shallow for a long display. Lists and sets push all their items and build at
        // the end.
        EMIT_ARG(build, 1 + n_rest, HV_EMIT_BUILD_MAP);
        compile_node(comp, first);
        EMIT(store_map);
        for (size_t i = 0; i < n_rest; i++) {
            // The first item decides what the display is, and each later one has to agree with it.
            if (!HV_PARSE_NODE_IS_STRUCT_KIND(rest[i], RULE_dictorsetmaker_item)) {
                compile_syntax_error(comp, rest[i], HV_ERROR_TEXT("expecting key:value for dict"));
                return;
            }
            compile_node(comp, rest[i]);
            EMIT(store_map);
        }
    } else {
        compile_node(comp, first);
        for (size_t i = 0; i < n_rest; i++) {
            if (HV_PARSE_NODE_IS_STRUCT_KIND(rest[i], RULE_dictorsetmaker_item)) {
                compile_syntax_error(comp, rest[i], HV_ERROR_TEXT("expecting just a value for set"));
                return;
            }
            compile_node(comp, rest[i]);
        }
        EMIT_ARG(build, 1 + n_rest, HV_EMIT_BUILD_SET);
    }
}

// The part of a slice after its first colon; the start is on the stack.
static void compile_subscript_3_helper(compiler_t *comp, pns_t *pns) {
    hv_parse_node_t pn = pns->nodes[0];
    if (HV_PARSE_NODE_IS_NULL(pn)) {
        EMIT_ARG(load_const_tok, HV_TOKEN_KW_NONE);  // [x:]
        EMIT_ARG(build, 2, HV_EMIT_BUILD_SLICE);
        return;
    }
    if (HV_PARSE_NODE_IS_STRUCT_KIND(pn, RULE_subscript_3c)) {
        // [x::step]
        EMIT_ARG(load_const_tok, HV_TOKEN_KW_NONE);
        pns_t *pns1 = PNS(pn);
        // [x::] has an empty step and is the same as [x:]; the slice is built from start and stop
        // alone.
        if (HV_PARSE_NODE_IS_NULL(pns1->nodes[0])) {
            EMIT_ARG(build, 2, HV_EMIT_BUILD_SLICE);
        } else {
            compile_node(comp, pns1->nodes[0]);
            EMIT_ARG(build, 3, HV_EMIT_BUILD_SLICE);
        }
        return;
    }
    if (HV_PARSE_NODE_IS_STRUCT_KIND(pn, RULE_subscript_3d)) {
        // [x:stop:step]
        pns_t *pns1 = PNS(pn);
        compile_node(comp, pns1->nodes[0]);
        pns_t *pns2 = PNS(pns1->nodes[1]);  // sliceop
        if (HV_PARSE_NODE_IS_NULL(pns2->nodes[0])) {
            EMIT_ARG(build, 2, HV_EMIT_BUILD_SLICE);
        } else {
            compile_node(comp, pns2->nodes[0]);
            EMIT_ARG(build, 3, HV_EMIT_BUILD_SLICE);
        }
        return;
    }
    compile_node(comp, pn);  // [x:stop]
    EMIT_ARG(build, 2, HV_EMIT_BUILD_SLICE);
}

static void compile_subscript(compiler_t *comp, pns_t *pns) {
    // One form has a start expression before the colon. The other begins with the colon, so None
    // is pushed in its place.
    if (HV_PARSE_NODE_STRUCT_KIND(pns) == RULE_subscript_2) {
        compile_node(comp, pns->nodes[0]);
        compile_subscript_3_helper(comp, PNS(pns->nodes[1]));
    } else {
        EMIT_ARG(load_const_tok, HV_TOKEN_KW_NONE);
        compile_subscript_3_helper(comp, pns);
    }
}

static void compile_dictorsetmaker_item(compiler_t *comp, pns_t *pns) {
    // This order leaves the key on top, which is what store_map and the storing step of a dict
    // comprehension work with.
    compile_node(comp, pns->nodes[1]);  // value
    compile_node(comp, pns->nodes[0]);  // key
}

static void compile_yield_from(compiler_t *comp) {
    // Unlike await, which already has an iterator from __await__, the operand may be any iterable.
    EMIT_ARG(get_iter, false);
    EMIT_ARG(load_const_tok, HV_TOKEN_KW_NONE);
    EMIT_ARG(yield, HV_EMIT_YIELD_FROM);
}

static void compile_yield_expr(compiler_t *comp, pns_t *pns) {
    if (comp->scope_cur->kind != SCOPE_FUNCTION && comp->scope_cur->kind != SCOPE_LAMBDA) {
        compile_syntax_error(comp, PN(pns), HV_ERROR_TEXT("'yield' outside function"));
        return;
    }
    // Set during the walk itself, so from pass 1 on the scope is known to be a generator, and
    // compile_scope can test the flag right after the body.
    comp->scope_cur->scope_flags |= HV_SCOPE_FLAG_GENERATOR;
    if (HV_PARSE_NODE_IS_NULL(pns->nodes[0])) {
        EMIT_ARG(load_const_tok, HV_TOKEN_KW_NONE);
        EMIT_ARG(yield, HV_EMIT_YIELD_VALUE);
    } else if (HV_PARSE_NODE_IS_STRUCT_KIND(pns->nodes[0], RULE_yield_arg_from)) {
        if (comp->scope_cur->scope_flags & HV_SCOPE_FLAG_ASYNC) {
            compile_syntax_error(comp, PN(pns), HV_ERROR_TEXT("'yield from' inside async function"));
            return;
        }
        compile_node(comp, PNS(pns->nodes[0])->nodes[0]);
        compile_yield_from(comp);
    } else {
        compile_node(comp, pns->nodes[0]);
        EMIT_ARG(yield, HV_EMIT_YIELD_VALUE);
    }
}

static void compile_const_object(compiler_t *comp, pns_t *pns) { EMIT_ARG(load_const_obj, (hv_obj_t)pns->nodes[0]); }

// The call site of a comprehension: the function made from its scope, called with the outermost iterable
// (an iterator for a generator expression), which is evaluated in the enclosing scope.
static void compile_comprehension(compiler_t *comp, pns_t *pns, scope_kind_t kind) {
    pns_t *pns_comp_for = PNS(pns->nodes[1]);
    // The scope hangs in the blank slot of the comp_for node. The list, set and dict forms and the
    // generator expression share this place.
    if (comp->pass == HV_PASS_SCOPE) {
        pns_comp_for->nodes[3] = PN(scope_new_and_link(comp, kind, PN(pns), comp->scope_cur->emit_options));
    }
    scope_t *this_scope = (scope_t *)pns_comp_for->nodes[3];
    close_over_variables_etc(comp, this_scope, 0, 0);
    compile_node(comp, pns_comp_for->nodes[1]);
    // A generator expression takes its iterator at once, so (x for x in 5) fails where it is
    // written and not at the first step. The other kinds receive the iterable and make the
    // iterator themselves.
    if (kind == SCOPE_GEN_EXPR) {
        EMIT_ARG(get_iter, false);
    }
    EMIT_ARG(call_function, 1, 0, 0);
}

// ---- Dispatch ----

typedef void (*compile_function_t)(compiler_t *comp, pns_t *pns);

// The routine of each rule the compiler dispatches on (rules 0..58).
struct compile_function_table_t {
    compile_function_t f[RULE_const_object + 1];
};
// Filled while compiling, so the table is constant data. Rules not listed stay null, which
// compile_node reports as invalid syntax; a new rule needs its line here.
static constexpr compile_function_table_t make_compile_function_table() {
    compile_function_table_t table{};
    compile_function_t *t = table.f;
    t[RULE_file_input] = compile_generic_all_nodes;
    t[RULE_file_input_2] = compile_generic_all_nodes;
    t[RULE_simple_stmt_2] = compile_generic_all_nodes;
    t[RULE_pass_stmt] = compile_generic_all_nodes;
    t[RULE_suite_block_stmts] = compile_generic_all_nodes;
    t[RULE_decorated] = compile_decorated;
    t[RULE_funcdef] = compile_funcdef;
    t[RULE_expr_stmt] = compile_expr_stmt;
    t[RULE_testlist_star_expr] = compile_generic_tuple;
    t[RULE_subscriptlist] = compile_generic_tuple;
    t[RULE_testlist] = compile_generic_tuple;
    t[RULE_del_stmt] = compile_del_stmt;
    t[RULE_break_stmt] = compile_break_cont_stmt;
    t[RULE_continue_stmt] = compile_break_cont_stmt;
    t[RULE_return_stmt] = compile_return_stmt;
    t[RULE_yield_stmt] = compile_yield_stmt;
    t[RULE_raise_stmt] = compile_raise_stmt;
    t[RULE_import_name] = compile_import_name;
    t[RULE_import_from] = compile_import_from;
    t[RULE_global_stmt] = compile_global_nonlocal_stmt;
    t[RULE_nonlocal_stmt] = compile_global_nonlocal_stmt;
    t[RULE_assert_stmt] = compile_assert_stmt;
    t[RULE_async_stmt] = compile_async_stmt;
    t[RULE_if_stmt] = compile_if_stmt;
    t[RULE_while_stmt] = compile_while_stmt;
    t[RULE_for_stmt] = compile_for_stmt;
    t[RULE_try_stmt] = compile_try_stmt;
    t[RULE_with_stmt] = compile_with_stmt;
    t[RULE_namedexpr_test] = compile_namedexpr;
    t[RULE_test_if_expr] = compile_test_if_expr;
    t[RULE_lambdef] = compile_lambdef;
    t[RULE_lambdef_nocond] = compile_lambdef;
    t[RULE_or_test] = compile_or_and_test;
    t[RULE_and_test] = compile_or_and_test;
    t[RULE_not_test_2] = compile_not_test_2;
    t[RULE_comparison] = compile_comparison;
    t[RULE_star_expr] = compile_star_expr;
    t[RULE_expr] = compile_binary_op;
    t[RULE_xor_expr] = compile_binary_op;
    t[RULE_and_expr] = compile_binary_op;
    t[RULE_shift_expr] = compile_term;
    t[RULE_arith_expr] = compile_term;
    t[RULE_term] = compile_term;
    t[RULE_factor_2] = compile_factor_2;
    t[RULE_power] = compile_power;
    t[RULE_atom_expr_await] = compile_atom_expr_await;
    t[RULE_atom_expr_normal] = compile_atom_expr_normal;
    t[RULE_atom_paren] = compile_atom_paren;
    t[RULE_atom_bracket] = compile_atom_bracket;
    t[RULE_atom_brace] = compile_atom_brace;
    t[RULE_trailer_paren] = compile_trailer_paren;
    t[RULE_trailer_bracket] = compile_trailer_bracket;
    t[RULE_trailer_period] = compile_trailer_period;
    t[RULE_subscript_2] = compile_subscript;
    t[RULE_subscript_3] = compile_subscript;
    t[RULE_dictorsetmaker_item] = compile_dictorsetmaker_item;
    t[RULE_classdef] = compile_classdef;
    t[RULE_yield_expr] = compile_yield_expr;
    t[RULE_const_object] = compile_const_object;
    return table;
}
static constexpr compile_function_table_t compile_function = make_compile_function_table();

static void compile_node(compiler_t *comp, hv_parse_node_t pn) {
    // Nested expressions recurse through here, so the stack check turns overly deep source into an
    // exception.
    hv_cstack_check();
    // Optional parts of a statement, like a missing else, are null and produce nothing. That is
    // why callers can pass them without testing.
    if (HV_PARSE_NODE_IS_NULL(pn)) {
        return;
    }
    // Tested before the leaf kinds, because a small integer is stored in the node itself and must
    // not be read as an identifier or token.
    if (HV_PARSE_NODE_IS_SMALL_INT(pn)) {
        EMIT_ARG(load_const_small_int, HV_PARSE_NODE_LEAF_SMALL_INT(pn));
        return;
    }
    if (HV_PARSE_NODE_IS_LEAF(pn)) {
        uintptr_t arg = HV_PARSE_NODE_LEAF_ARG(pn);
        switch (HV_PARSE_NODE_LEAF_KIND(pn)) {
            case HV_PARSE_NODE_ID:
                compile_load_id(comp, arg);
                break;
            case HV_PARSE_NODE_STRING:
                EMIT_ARG(load_const_str, arg);
                break;
            default:  // a token
                // A blank line leaves a newline token in the tree; other tokens here are constants
                // that are loaded.
                if (arg != HV_TOKEN_NEWLINE) {
                    EMIT_ARG(load_const_tok, (unsigned)arg);
                }
                break;
        }
        return;
    }
    pns_t *pns = PNS(pn);
    // Sent before the rule's own code, so what is emitted next is attributed to this line.
    EMIT_ARG(set_source_line, pns->source_line);
    unsigned kind = HV_PARSE_NODE_STRUCT_KIND(pns);
    if (kind >= HV_ARRAY_SIZE(compile_function.f) || compile_function.f[kind] == nullptr) {
        // A node the compiler has no routine for (only auxiliary rules): not a valid program.
        compile_syntax_error(comp, pn, HV_ERROR_TEXT("invalid syntax"));
        return;
    }
    // The last call: a tail call, so that nesting costs only the routines' own frames.
    compile_function.f[kind](comp, pns);
}

// ---- Scopes ----

// Records one parameter of a function or lambda (pass 1).
static void compile_scope_func_lambda_param(
    compiler_t *comp, hv_parse_node_t pn, unsigned pn_name, unsigned pn_star, unsigned pn_dbl_star) {
    scope_t *scope = comp->scope_cur;
    // The flag is set when ** is recorded, so a parameter after it shows up here.
    if (scope->scope_flags & HV_SCOPE_FLAG_VARKEYWORDS) {
        compile_syntax_error(comp, pn, HV_ERROR_TEXT("invalid syntax"));  // nothing may follow **kwargs
        return;
    }
    qstr param_name = HV_QSTRnull;
    uint8_t param_flag = ID_FLAG_IS_PARAM;
    if (HV_PARSE_NODE_IS_ID(pn) && !HV_PARSE_NODE_IS_SMALL_INT(pn)) {
        param_name = ID(pn);
        // The split decides how arguments may be passed: in def f(a, *, b) a is counted as
        // positional and b as keyword-only.
        if (comp->have_star) {
            scope->num_kwonly_args += 1;
        } else {
            scope->num_pos_args += 1;
        }
    } else if (HV_PARSE_NODE_IS_STRUCT(pn)) {
        pns_t *pns = PNS(pn);
        unsigned kind = HV_PARSE_NODE_STRUCT_KIND(pns);
        if (kind == pn_name) {
            param_name = ID(pns->nodes[0]);
            if (comp->have_star) {
                scope->num_kwonly_args += 1;
            } else {
                scope->num_pos_args += 1;
            }
        } else if (kind == pn_star) {
            if (comp->have_star) {
                compile_syntax_error(comp, pn, HV_ERROR_TEXT("invalid syntax"));  // a second *
                return;
            }
            comp->have_star = true;
            // A bare * just starts the keyword-only part. With a name it also declares a
            // parameter, whose node is a struct when it has an annotation.
            hv_parse_node_t pn_arg = pns->nodes[0];
            if (!HV_PARSE_NODE_IS_NULL(pn_arg)) {
                param_flag = ID_FLAG_IS_PARAM | ID_FLAG_IS_STAR_PARAM;
                param_name = HV_PARSE_NODE_IS_STRUCT(pn_arg) ? ID(PNS(pn_arg)->nodes[0]) : ID(pn_arg);
                scope->scope_flags |= HV_SCOPE_FLAG_VARARGS;
            }
        } else if (kind == pn_dbl_star) {
            param_name = ID(pns->nodes[0]);
            param_flag = ID_FLAG_IS_PARAM | ID_FLAG_IS_DBL_STAR_PARAM;
            scope->scope_flags |= HV_SCOPE_FLAG_VARKEYWORDS;
        }
    }
    if (param_name != HV_QSTRnull) {
        bool added;
        id_info_t *id_info = scope_find_or_add_id(scope, param_name, ID_INFO_KIND_UNDECIDED, &added);
        // Parameters are the first names put into the scope, so finding the name there already
        // means it occurs twice in the list.
        if (!added) {
            compile_syntax_error(comp, pn, HV_ERROR_TEXT("argument name reused"));
            return;
        }
        id_info->kind = ID_INFO_KIND_LOCAL;
        id_info->flags = param_flag;
    }
}

static void compile_scope_func_param(compiler_t *comp, hv_parse_node_t pn) {
    compile_scope_func_lambda_param(
        comp, pn, RULE_typedargslist_name, RULE_typedargslist_star, RULE_typedargslist_dbl_star);
}

static void compile_scope_lambda_param(compiler_t *comp, hv_parse_node_t pn) {
    compile_scope_func_lambda_param(comp, pn, RULE_varargslist_name, RULE_varargslist_star, RULE_varargslist_dbl_star);
}

// The loop of a comprehension at `for_depth` (0 = outermost, whose iterator state is on the stack).
static void compile_scope_comp_iter(
    compiler_t *comp, pns_t *pns_comp_for, hv_parse_node_t pn_inner_expr, size_t for_depth) {
    hv_cstack_check();
    // A loop of its own for each `for`, with the iteration state on the stack while the inner
    // parts run. l_top fetches the next item, l_end is where an exhausted iterator goes.
    unsigned l_top = comp_next_label(comp);
    unsigned l_end = comp_next_label(comp);
    EMIT_ARG(label_assign, l_top);
    EMIT_ARG(for_iter, l_end);
    c_assign(comp, pns_comp_for->nodes[0], ASSIGN_STORE);
    hv_parse_node_t pn_iter = pns_comp_for->nodes[2];
    for (;;) {
        // No clause left: the element is computed here, in the innermost loop.
        if (HV_PARSE_NODE_IS_NULL(pn_iter)) {
            compile_node(comp, pn_inner_expr);
            if (comp->scope_cur->kind == SCOPE_GEN_EXPR) {
                EMIT_ARG(yield, HV_EMIT_YIELD_VALUE);
                EMIT(pop_top);
            } else {
                // The second number says how far down the collection lies: four slots of iteration
                // state per loop, plus the value. One loop gives 5, two nested loops give 9.
                EMIT_ARG(store_comp, comp->scope_cur->kind, 4 * for_depth + 5);
            }
            break;
        }
        if (HV_PARSE_NODE_IS_STRUCT_KIND(pn_iter, RULE_comp_if)) {
            pns_t *pns_if = PNS(pn_iter);
            // A false condition goes straight to the next item of the innermost loop. Several ifs
            // in a row each add such a test.
            c_if_cond(comp, pns_if->nodes[0], false, l_top);
            pn_iter = pns_if->nodes[1];
            continue;
        }
        // a nested for
        pns_t *pns_for2 = PNS(pn_iter);
        compile_node(comp, pns_for2->nodes[1]);
        EMIT_ARG(get_iter, true);
        compile_scope_comp_iter(comp, pns_for2, pn_inner_expr, for_depth + 1);
        // The recursive call has consumed the remaining clauses, so nothing is left but to close
        // this loop.
        break;
    }
    EMIT_ARG(jump, l_top);
    EMIT_ARG(label_assign, l_end);
    EMIT(for_iter_end);
}

// Walks one scope once for the given pass. Returns the result of ending the pass; in the emit pass
// false means that it has to be run again.
static bool compile_scope(compiler_t *comp, scope_t *scope, pass_kind_t pass) {
    comp->pass = pass;
    comp->scope_cur = scope;
    comp->next_label = 0;
    comp->cur_except_level = 0;
    comp->break_label = NO_LABEL;
    comp->continue_label = NO_LABEL;
    comp->break_continue_except_level = 0;
    comp->async_with_depth = 0;
    if (pass == HV_PASS_CODE_SIZE) {
        // ct_cur_child still holds the count left by the preceding stack-size pass, so it must be
        // read before it is set to zero below.
        size_t n_children = comp->emit_common.ct_cur_child;
        comp->emit_common.children = n_children > 0 ? m_new(hv_raw_code_t *, n_children) : nullptr;
    } else if (pass == HV_PASS_SCOPE || pass == HV_PASS_STACK_SIZE) {
        comp->emit_common.children = nullptr;
    }
    comp->emit_common.pass = pass;
    comp->emit_common.ct_cur_child = 0;
    // Cleared in pass 1 alone; afterwards both sizes only grow to the largest value seen.
    if (pass == HV_PASS_SCOPE) {
        scope->stack_size = 0;
        scope->exc_stack_size = 0;
    }
    hv_emit_bc_start_pass(comp->emit, pass, scope);

    if (scope->kind == SCOPE_MODULE) {
        // An expression compiled for eval returns its value; statements end in None.
        if (HV_PARSE_NODE_IS_STRUCT_KIND(scope->pn, RULE_eval_input)) {
            compile_node(comp, PNS(scope->pn)->nodes[0]);
        } else {
            compile_node(comp, scope->pn);
            EMIT_ARG(load_const_tok, HV_TOKEN_KW_NONE);
        }
    } else if (scope->kind == SCOPE_FUNCTION) {
        pns_t *pns = PNS(scope->pn);
        if (pass == HV_PASS_SCOPE) {
            comp->have_star = false;
            apply_to_single_or_list(comp, pns->nodes[1], RULE_typedargslist, compile_scope_func_param);
        }
        // The None after the body is what a function returns when control reaches its end without
        // a return.
        compile_node(comp, pns->nodes[3]);  // the body
        EMIT_ARG(load_const_tok, HV_TOKEN_KW_NONE);
    } else if (scope->kind == SCOPE_LAMBDA) {
        pns_t *pns = PNS(scope->pn);
        if (pass == HV_PASS_SCOPE) {
            comp->have_star = false;
            apply_to_single_or_list(comp, pns->nodes[0], RULE_varargslist, compile_scope_lambda_param);
        }
        compile_node(comp, pns->nodes[1]);  // the body expression
        // The body's value is what the lambda gives when called; for a generator lambda that value
        // is dropped and None returned at the end.
        if (scope->scope_flags & HV_SCOPE_FLAG_GENERATOR) {
            EMIT(pop_top);
            EMIT_ARG(load_const_tok, HV_TOKEN_KW_NONE);
        }
    } else if (scope->kind == SCOPE_CLASS) {
        pns_t *pns = PNS(scope->pn);
        if (pass == HV_PASS_SCOPE) {
            bool added;
            // Entered as a local so that methods can capture it. If one does, its kind changes to
            // a cell, and the end of the class body acts on that.
            id_info_t *id_info = scope_find_or_add_id(scope, HV_QSTR___class__, ID_INFO_KIND_LOCAL, &added);
            id_info->kind = ID_INFO_KIND_LOCAL;
        }
        // The class body starts with __module__, copied from the global __name__, and
        // __qualname__, so the body can read or replace both.
        compile_load_id(comp, HV_QSTR___name__);
        compile_store_id(comp, HV_QSTR___module__);
        EMIT_ARG(load_const_str, scope->simple_name);
        compile_store_id(comp, HV_QSTR___qualname__);
        compile_node(comp, pns->nodes[2]);  // the body
        id_info_t *id = scope_find(scope, HV_QSTR___class__);
        // No method refers to __class__, so there is no cell to fill and the body returns None
        // instead.
        if (id == nullptr || id->kind == ID_INFO_KIND_LOCAL) {
            EMIT_ARG(load_const_tok, HV_TOKEN_KW_NONE);
        } else {
            // The cell itself, which the class builder fills in.
            EMIT_ARG(load_local, HV_QSTR___class__, id->local_num, HV_EMIT_IDOP_LOCAL_FAST);
        }
    } else {
        // comprehensions
        pns_t *pns = PNS(scope->pn);
        pns_t *pns_comp_for = PNS(pns->nodes[1]);
        if (pass == HV_PASS_SCOPE) {
            bool added;
            // The one parameter of the comprehension's function receives the outermost iterable
            // that compile_comprehension passes. Its name is reserved first so that it is the
            // first slot.
            id_info_t *id_info = scope_find_or_add_id(scope, HV_QSTR_, ID_INFO_KIND_LOCAL, &added);
            id_info->kind = ID_INFO_KIND_LOCAL;
            id_info->flags = ID_FLAG_IS_PARAM;
            scope->num_pos_args = 1;
            if (scope->kind == SCOPE_GEN_EXPR) {
                scope->scope_flags |= HV_SCOPE_FLAG_GENERATOR;
            }
        }
        EMIT_ARG(set_source_line, pns->source_line);
        if (scope->kind == SCOPE_LIST_COMP) {
            // The empty collection goes below the iteration state and is still on the stack when
            // the loops are done, ready to be returned. A generator expression has none and
            // returns None.
            EMIT_ARG(build, 0, HV_EMIT_BUILD_LIST);
        } else if (scope->kind == SCOPE_DICT_COMP) {
            EMIT_ARG(build, 0, HV_EMIT_BUILD_MAP);
        } else if (scope->kind == SCOPE_SET_COMP) {
            EMIT_ARG(build, 0, HV_EMIT_BUILD_SET);
        }
        if (scope->kind == SCOPE_GEN_EXPR) {
            // The four-slot iteration state around the iterator passed in: null, iterator, null, null.
            EMIT(load_null);
            compile_load_id(comp, HV_QSTR_);
            EMIT(load_null);
            EMIT(load_null);
        } else {
            compile_load_id(comp, HV_QSTR_);
            EMIT_ARG(get_iter, true);
        }
        compile_scope_comp_iter(comp, pns_comp_for, pns->nodes[0], 0);
        if (scope->kind == SCOPE_GEN_EXPR) {
            EMIT_ARG(load_const_tok, HV_TOKEN_KW_NONE);
        }
    }
    EMIT(return_value);
    return hv_emit_bc_end_pass(comp->emit);
}

// Slot numbering after pass 1: parameters and locals, then cells, with free variables first of all.
static void scope_compute_things(scope_t *scope) {
    if (scope->scope_flags & HV_SCOPE_FLAG_VARARGS) {
        // Move *args behind the keyword-only parameters.
        id_info_t *id_param = nullptr;
        // Searches backwards for the last plain parameter and exchanges it with *args. For def
        // f(a, *r, k, m) the order a, r, k, m becomes a, m, k, r. Without keyword-only parameters
        // nothing of that kind is found before the star, and the order stays.
        for (size_t i = scope->id_info_len; i-- > 0;) {
            id_info_t *id = &scope->id_info[i];
            if (id->flags & ID_FLAG_IS_STAR_PARAM) {
                if (id_param != nullptr) {
                    id_info_t temp = *id_param;
                    *id_param = *id;
                    *id = temp;
                }
                break;
            }
            if (id_param == nullptr && id->flags == ID_FLAG_IS_PARAM) {
                id_param = id;
            }
        }
    }

    scope->num_locals = 0;
    for (size_t i = 0; i < scope->id_info_len; i++) {
        id_info_t *id = &scope->id_info[i];
        if (scope->kind == SCOPE_CLASS && id->qst == HV_QSTR___class__) {
            continue;  // a slot only when it is a cell
        }
        // Captured names were settled after pass 1, so what is still implicit in a function is a
        // global for certain. Class and module scopes keep the implicit kind.
        if (scope_is_function_like(scope->kind) && id->kind == ID_INFO_KIND_GLOBAL_IMPLICIT) {
            id->kind = ID_INFO_KIND_GLOBAL_EXPLICIT;
        }
        // Parameters take a slot here even when they are captured, because arguments arrive in
        // consecutive slots. They were recorded first and so get the lowest numbers.
        if (id->kind == ID_INFO_KIND_LOCAL || (id->flags & ID_FLAG_IS_PARAM)) {
            id->local_num = scope->num_locals++;
        }
    }
    for (size_t i = 0; i < scope->id_info_len; i++) {
        id_info_t *id = &scope->id_info[i];
        // Cells that are not parameters come after the locals; __class__ of a class scope gets its
        // slot here if it is captured.
        if (id->kind == ID_INFO_KIND_CELL && !(id->flags & ID_FLAG_IS_PARAM)) {
            id->local_num = scope->num_locals++;
        }
    }

    if (scope->parent != nullptr) {
        uint16_t num_free = 0;
        scope_t *parent = scope->parent;
        // Numbers the free variables in the order of the parent's names, the order in which
        // close_over_variables_etc pushes the cells. The parent has been processed already, so its
        // list is in its final order.
        for (size_t i = 0; i < parent->id_info_len; i++) {
            id_info_t *id = &parent->id_info[i];
            if (id->kind == ID_INFO_KIND_CELL || id->kind == ID_INFO_KIND_FREE) {
                for (size_t j = 0; j < scope->id_info_len; j++) {
                    id_info_t *id2 = &scope->id_info[j];
                    if (id2->kind == ID_INFO_KIND_FREE && id->qst == id2->qst) {
                        id2->local_num = num_free++;
                        break;
                    }
                }
            }
        }
        if ((size_t)scope->num_locals + num_free > 0xffff) {
            hv_raise_RuntimeError(HV_ERROR_TEXT("bytecode overflow"));  // slots are 16-bit numbers
        }
        if (num_free > 0) {
            // Free variables are passed as leading arguments.
            for (size_t i = 0; i < scope->id_info_len; i++) {
                id_info_t *id = &scope->id_info[i];
                // All other slots move up to make room: with two free variables, the first
                // parameter goes from slot 0 to slot 2. The captured cells count as positional
                // arguments from then on.
                if (id->kind != ID_INFO_KIND_FREE || (id->flags & ID_FLAG_IS_PARAM)) {
                    id->local_num += num_free;
                }
            }
            scope->num_pos_args += num_free;
            scope->num_locals += num_free;
        }
    }
}

hv_raw_code_t *hv_compile_to_raw_code(
    hv_parse_tree_t *parse_tree, qstr source_file, bool is_repl, hv_module_context_t *context) {
    compiler_t comp_state;
    // Zero is a valid start for the other fields, but not for the two labels, where 0 would be a
    // real label.
    memset(&comp_state, 0, sizeof(comp_state));
    compiler_t *comp = &comp_state;
    comp->is_repl = is_repl;
    comp->break_label = NO_LABEL;
    comp->continue_label = NO_LABEL;
    hv_emit_common_init(&comp->emit_common, source_file);

    scope_t *module_scope = scope_new_and_link(comp, SCOPE_MODULE, parse_tree->root, HV_EMIT_OPT_BYTECODE);
    comp->emit = emit_bc_new(&comp->emit_common);

    // Pass 1 over every scope; children are appended while their parents are analysed.
    size_t max_num_labels = 0;
    for (scope_t *s = comp->scope_head; s != nullptr && comp->compile_error == HV_OBJ_NULL; s = s->next) {
        compile_scope(comp, s, HV_PASS_SCOPE);
        // Done directly after the scope's walk: the enclosing scopes were walked earlier in this
        // loop, so their bindings are known, and the scopes inside this one come later.
        for (size_t i = 0; i < s->id_info_len; i++) {
            id_info_t *id = &s->id_info[i];
            if (id->kind == ID_INFO_KIND_GLOBAL_IMPLICIT) {
                scope_check_to_close_over(s, id);
            }
        }
        // The label table is shared by the scopes and sized for the largest. Later passes ask for
        // the same labels, so the numbers from pass 1 hold for them too.
        if (comp->next_label > max_num_labels) {
            max_num_labels = comp->next_label;
        }
    }
    // Needs the name kinds of all scopes, since a child can still turn a variable of its parent
    // into a cell; hence a separate loop after pass 1.
    for (scope_t *s = comp->scope_head; s != nullptr && comp->compile_error == HV_OBJ_NULL; s = s->next) {
        scope_compute_things(s);
    }
    emit_bc_set_max_num_labels(comp->emit, max_num_labels);

    for (scope_t *s = comp->scope_head; s != nullptr && comp->compile_error == HV_OBJ_NULL; s = s->next) {
        compile_scope(comp, s, HV_PASS_STACK_SIZE);
        if (comp->compile_error == HV_OBJ_NULL) {
            compile_scope(comp, s, HV_PASS_CODE_SIZE);
        }
        if (comp->compile_error == HV_OBJ_NULL) {
            // Repeats the pass until the emitter reports that it is finished with the code.
            while (!compile_scope(comp, s, HV_PASS_EMIT)) {
            }
        }
    }

    if (comp->compile_error != HV_OBJ_NULL) {
        // Read before the tree is cleared below. scope_cur is the scope in which the walk stopped,
        // so its name goes into the traceback.
        size_t line = comp->compile_error_line;
        if (line == 0 && HV_PARSE_NODE_IS_STRUCT(comp->scope_cur->pn)) {
            line = PNS(comp->scope_cur->pn)->source_line;
        }
        hv_obj_exception_add_traceback(comp->compile_error, source_file, line, comp->scope_cur->simple_name);
    } else {
        // The module's tables: string indices (16-bit, rounded up to whole words), then the constants.
        size_t n_qstr = comp->emit_common.qstr_map.used;
        size_t n_obj = comp->emit_common.const_obj_list.len;
        // The object table needs its natural alignment, so the string part is rounded up. With
        // 4-byte objects, 3 strings take 6 bytes, rounded to 8, and the objects start at offset 8.
        size_t qstr_bytes = (n_qstr * sizeof(uint16_t) + sizeof(hv_obj_t) - 1) & ~(sizeof(hv_obj_t) - 1);
        uint8_t *block = (uint8_t *)m_malloc(qstr_bytes + n_obj * sizeof(hv_obj_t));
        uint16_t *qstr_table = (uint16_t *)block;
        hv_map_t *qmap = &comp->emit_common.qstr_map;
        // The map goes from string to index, while the running code needs index to string, so the
        // pairs are written the other way round.
        for (size_t i = 0; i < qmap->alloc; i++) {
            if (hv_map_slot_is_filled(qmap, i)) {
                size_t idx = (size_t)hv_obj_small_int_value(qmap->table[i].value);
                qstr_table[idx] = (uint16_t)hv_obj_qstr_value(qmap->table[i].key);
            }
        }
        hv_obj_t *obj_table = (hv_obj_t *)(block + qstr_bytes);
        for (size_t i = 0; i < n_obj; i++) {
            obj_table[i] = comp->emit_common.const_obj_list.items[i];
        }
        context->constants.qstr_table = qstr_table;
        context->constants.obj_table = obj_table;
    }

    emit_bc_free(comp->emit);
    hv_map_deinit(&comp->emit_common.qstr_map);
    m_del(hv_obj_t, comp->emit_common.const_obj_list.items, comp->emit_common.const_obj_list.alloc);
    hv_parse_tree_clear(parse_tree);
    // Taken out before the scopes are freed; the raw code outlives them.
    hv_raw_code_t *rc = module_scope->raw_code;
    for (scope_t *s = comp->scope_head; s != nullptr;) {
        scope_t *next = s->next;
        scope_free(s);
        s = next;
    }

    // Raised last, after the emitter, the tables, the tree and the scopes have been released,
    // since the jump does not come back.
    if (comp->compile_error != HV_OBJ_NULL) {
        nlr_jump(comp->compile_error);
    }
    return rc;
}

hv_obj_t hv_compile(hv_parse_tree_t *parse_tree, qstr source_file, bool is_repl) {
    hv_module_context_t *context = m_new_obj(hv_module_context_t);
    context->base.type = &hv_type_module;
    // The code will use the namespace that is current now, so exec and eval set theirs before they
    // compile.
    context->globals = HV_STATE_THREAD(dict_globals);
    hv_raw_code_t *rc = hv_compile_to_raw_code(parse_tree, source_file, is_repl, context);
    return hv_make_function_from_proto_fun(rc, context, nullptr);
}
