// The compiler: parse tree to raw code, one record per scope, and the module's function.
#pragma once

#include "py/emitglue.h"
#include "py/parse.h"

// Compiles the tree into a function bound to the current globals, ready to call. The tree is cleared on
// every path. Raises the first SyntaxError found (with a traceback entry for the file, line and scope),
// MemoryError, or RuntimeError for nesting too deep for the C stack ("maximum recursion depth exceeded")
// and code too large ("bytecode overflow").
hv_obj_t hv_compile(hv_parse_tree_t *parse_tree, qstr source_file, bool is_repl);

// The same, answering the module's raw code and filling `context`'s constant tables (its globals and type
// are left as they are). Used by hv_compile and by tools that look at the bytecode.
hv_raw_code_t *hv_compile_to_raw_code(
    hv_parse_tree_t *parse_tree, qstr source_file, bool is_repl, hv_module_context_t *context);
