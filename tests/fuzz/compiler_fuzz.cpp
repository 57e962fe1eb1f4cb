// Fuzz target: arbitrary bytes through the lexer, the parser, the compiler and the disassembler, on a fresh
// collected heap for every input. Any exception the compiler raises is an answer (SyntaxError, MemoryError,
// RuntimeError for too deep nesting or too much code); crashes, hangs and sanitizer reports are findings.
// The first byte chooses the input kind (file, REPL statement, expression); the rest is the source text.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include "py/compile.h"
#include "py/gc.h"
#include "py/hvprint.h"
#include "py/lexer.h"
#include "py/nlr.h"
#include "py/parse.h"
#include "py/qstr.h"
#include "py/showbc.h"
#include "py/stackctrl.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/asan_interface.h>
#define COMPILER_FUZZ_ASAN 1
#endif
#endif

namespace {

constexpr size_t HEAP_BYTES = 256 * 1024;
constexpr size_t PYSTACK_BYTES = 4096;
constexpr size_t STACK_LIMIT = 512 * 1024;  // of C stack below the first call; sanitizers make frames big

uint8_t *heap;
uint8_t *pystack;

void discard(void *, const char *, size_t) {
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (heap == nullptr) {
        char here;
        hv_stack_set_top(&here);
        hv_stack_set_limit(STACK_LIMIT);
        heap = (uint8_t *)aligned_alloc(16, HEAP_BYTES);
        pystack = (uint8_t *)aligned_alloc(16, PYSTACK_BYTES);
    }
    if (size == 0) {
        return 0;
    }
    gc_init(heap, heap + HEAP_BYTES);
    qstr_init();
    hv_pystack_init(pystack, pystack + PYSTACK_BYTES);

    hv_parse_input_kind_t kind = (hv_parse_input_kind_t)(data[0] % 3);
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        qstr name = qstr_from_str("fuzz.py");
        hv_lexer_t *lex = hv_lexer_new_from_str_len(name, (const char *)data + 1, size - 1, 0);
        hv_parse_tree_t tree = hv_parse(lex, kind);
        hv_module_context_t *context = m_new_obj(hv_module_context_t);
        hv_raw_code_t *rc = hv_compile_to_raw_code(&tree, name, kind == HV_PARSE_SINGLE_INPUT, context);
        hv_print_t print = {nullptr, discard};
        hv_raw_code_print(&print, rc, &context->constants);
        nlr_pop();
    } else {
#if defined(COMPILER_FUZZ_ASAN)
        // The non-local return skipped the frames between the raise and here without telling the
        // sanitizer; clear their stale red zones so that later calls reusing that stack are not flagged.
        char *sp = (char *)__builtin_frame_address(0);
        __asan_unpoison_memory_region(sp - STACK_LIMIT, STACK_LIMIT);
#endif
    }
    gc_deinit();
    return 0;
}
