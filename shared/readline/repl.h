// What the REPL asks about the text typed so far: whether a statement goes on to another line, and how
// the word before the cursor completes.
#pragma once

#include <stddef.h>

#include "py/hvprint.h"
#include "py/obj.h"

// True when `text` is an unfinished statement: an open triple-quoted string or bracket, a final
// backslash, or a compound statement ("if", "def", "@" ...) not yet ended by an empty line.
bool hv_repl_continue_with_input(const char *text);

// The names completion draws on. Objects are those of the interpreter; HV_OBJ_NULL stands for the top
// level (the __main__ module, with the built-ins behind it).
typedef struct hv_repl_names_t {
    // The object `name` names inside `obj`, or HV_OBJ_NULL when there is none. Raises nothing.
    hv_obj_t (*lookup)(hv_obj_t obj, const char *name, size_t len);
    // Candidate names, in order: number of them and the text of candidate i (null to skip it).
    size_t (*count)(void);
    const char *(*name)(size_t i, size_t *len);
    // Whether the candidate exists inside `obj`, or, for an import statement, as a module.
    bool (*exists)(hv_obj_t obj, const char *name, size_t len, bool is_import);
} hv_repl_names_t;

// Completes the trailing word of `str` (the `len` bytes before the cursor): answers the number of bytes of
// *compl_str to insert, 0 when nothing completes, or (size_t)-1 after printing the candidates on `print`.
size_t hv_repl_autocomplete_with(
    const hv_repl_names_t *names, const char *str, size_t len, const hv_print_t *print, const char **compl_str);
// The same over the interpreter's interned names and objects.
size_t hv_repl_autocomplete(const char *str, size_t len, const hv_print_t *print, const char **compl_str);
