/*
 * Gives each test its own runtime and turns what the lexer, parser and compiler produce into plain
 * C++ strings. SetUp() has to run before compile_source() or lex_tokens(), since both intern
 * strings and create objects in the heap it prepares. Both helpers install an nlr handler, so a
 * raised exception comes back as data instead of ending the test program. The results are copied
 * into std::string and do not depend on the heap that TearDown() frees.
 */
#include "tests/unit/compiler/compiler_fixture.h"

#include <pthread.h>
#include <stdlib.h>
#include <string.h>

#include "py/compile.h"
#include "py/gc.h"
#include "py/hvprint.h"
#include "py/lexer.h"
#include "py/nlr.h"
#include "py/objexcept.h"
#include "py/parse.h"
#include "py/qstr.h"
#include "py/showbc.h"
#include "py/stackctrl.h"
#include "py/state.h"

namespace {

// pthread_attr_getstack() reports the lowest address, so the top is addr + size. The limit stays
// 64 KiB below the full size, which leaves room to raise the depth error.
void set_stack_bounds() {
    pthread_attr_t attr;
    void *addr = nullptr;
    size_t size = 0;
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstack(&attr, &addr, &size);
    pthread_attr_destroy(&attr);
    hv_stack_set_top((uint8_t *)addr + size);
    hv_stack_set_limit(size - 64 * 1024);
}

std::string text_of(hv_obj_t o) {
    vstr_t vstr;
    hv_print_t print;
    vstr_init_print(&vstr, 16, &print);
    hv_obj_print_helper(&print, o, PRINT_STR);
    std::string s(vstr.buf, vstr.len);
    vstr_clear(&vstr);
    return s;
}

}  // namespace

// The string pool and the heap must be ready before a test compiles anything. The Python stack is
// a separate block outside the collected heap.
void CompilerTest::SetUp() {
    set_stack_bounds();
    qstr_init();
    heap_block = aligned_alloc(16, heap_bytes);
    ASSERT_NE(heap_block, nullptr);
    gc_init(heap_block, (uint8_t *)heap_block + heap_bytes);
    pystack_block = aligned_alloc(16, 4096);
    hv_pystack_init(pystack_block, (uint8_t *)pystack_block + 4096);
}

void CompilerTest::TearDown() {
    gc_deinit();
    free(heap_block);
    free(pystack_block);
}

CompileResult compile_source(const std::string &src, InputKind kind, const char *file_name) {
    CompileResult r;
    nlr_buf_t nlr;
    // nlr_push() returns 0 when the handler is set; a raise returns here again with another value
    // and the exception in nlr.ret_val.
    if (nlr_push(&nlr) == 0) {
        qstr source_name = qstr_from_str(file_name);
        hv_lexer_t *lex = hv_lexer_new_from_str_len(source_name, src.data(), src.size(), 0);
        hv_parse_tree_t tree = hv_parse(lex, (hv_parse_input_kind_t)kind);
        hv_module_context_t *context = m_new_obj(hv_module_context_t);
        hv_raw_code_t *rc = hv_compile_to_raw_code(&tree, source_name, kind == InputKind::single, context);
        vstr_t vstr;
        hv_print_t print;
        vstr_init_print(&vstr, 256, &print);
        hv_raw_code_print(&print, rc, &context->constants);
        r.listing.assign(vstr.buf, vstr.len);
        vstr_clear(&vstr);
        // Set only once the listing is complete, so a raise in an earlier step leaves ok false.
        r.ok = true;
        nlr_pop();
        return r;
    }
    hv_obj_t exc = (hv_obj_t)nlr.ret_val;
    r.error_type = qstr_str(hv_obj_get_type(exc)->name);
    hv_obj_exception_t *e = hv_obj_exception_get_native(exc);
    // An exception without arguments leaves the message empty.
    if (e->args->len > 0) {
        r.message = text_of(e->args->items[0]);
    }
    size_t n;
    size_t *values;
    hv_obj_exception_get_traceback(exc, &n, &values);
    // The traceback is a flat array of file, line and block triples; the first triple is taken.
    if (n >= 3) {
        r.file = qstr_str(values[0]);
        r.line = values[1];
        r.block = values[2] == 0 ? "" : qstr_str(values[2]);
    }
    return r;
}

std::vector<std::string> lex_tokens(const std::string &src) {
    std::vector<std::string> out;
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        hv_lexer_t *lex = hv_lexer_new_from_str_len(qstr_from_str("t.py"), src.data(), src.size(), 0);
        // A new lexer already holds its first token, so each round records before it advances. The
        // bound stops a lexer that never reaches END.
        for (int guard = 0; guard < 10000; guard++) {
            std::string t = std::to_string((int)lex->tok_kind);
            if (lex->tok_kind == HV_TOKEN_NAME || lex->tok_kind == HV_TOKEN_INTEGER
                || lex->tok_kind == HV_TOKEN_FLOAT_OR_IMAG || lex->tok_kind == HV_TOKEN_STRING
                || lex->tok_kind == HV_TOKEN_BYTES) {
                t += ":" + std::string(lex->vstr.buf, lex->vstr.len);
            }
            out.push_back(t);
            if (lex->tok_kind == HV_TOKEN_END) {
                break;
            }
            hv_lexer_to_next(lex);
        }
        hv_lexer_free(lex);
        nlr_pop();
    } else {
        out.push_back("raised");
    }
    return out;
}
