// Fuzz target: arbitrary bytes through the lexer, the parser, the compiler and the disassembler, on a fresh
// collected heap for every input. Any exception the compiler raises is an answer (SyntaxError, MemoryError,
// RuntimeError for too deep nesting or too much code); crashes, hangs and sanitizer reports are findings.
// The first byte chooses the input kind (file, REPL statement, expression); the rest is the source text.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include "py/compile.h"
#include "py/hvprint.h"
#include "py/lexer.h"
#include "py/nlr.h"
#include "py/parse.h"
#include "py/showbc.h"
#include "tests/fuzz/fuzz_interpreter.h"

namespace fi = fuzz_interpreter;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) {
        return 0;
    }
    fi::begin();

    hv_parse_input_kind_t kind = (hv_parse_input_kind_t)(data[0] % 3);
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        qstr name = qstr_from_str("fuzz.py");
        hv_lexer_t *lex = hv_lexer_new_from_str_len(name, (const char *)data + 1, size - 1, 0);
        hv_parse_tree_t tree = hv_parse(lex, kind);
        hv_module_context_t *context = m_new_obj(hv_module_context_t);
        hv_raw_code_t *rc = hv_compile_to_raw_code(&tree, name, kind == HV_PARSE_SINGLE_INPUT, context);
        hv_print_t print = {nullptr, fi::discard};
        hv_raw_code_print(&print, rc, &context->constants);
        nlr_pop();
    } else {
        fi::after_raise();
    }
    fi::end();
    return 0;
}
