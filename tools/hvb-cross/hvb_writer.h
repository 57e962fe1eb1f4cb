// Writing a compiled module as a .hvb file (the layout is described in py/persistentcode.h). Host code:
// used by hvb-cross and by the tests that make real files for the loader.
#pragma once

#include <string>

#include "py/emitglue.h"

// Appends the file form of the module `rc` with its tables to `out`. Answers false, with `error` set, for
// a constant that has no file form. Runs on the board's heap (it reads the compiled records in place).
bool hvb_write_module(
    const hv_raw_code_t *rc, const hv_module_constants_t *consts, std::string &out, std::string &error);

// Compiles `source` as the file `source_name` and writes it as above. Answers false with `error` set to the
// exception's report (a SyntaxError, say) or the writer's error. Needs an initialised heap and string pool.
bool hvb_compile_source(const std::string &source, const char *source_name, std::string &out, std::string &error);
