// Fuzz target: arbitrary bytes through the .hvb loader (py/persistentcode.cpp), on a fresh collected heap
// for every input; a file that loads is then listed by the disassembler, which walks every prelude, line
// table and instruction the loader let through. Any exception is an answer (ValueError for a refused file,
// MemoryError, RuntimeError for too deep nesting); crashes, hangs and sanitizer reports are findings.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "py/hvprint.h"
#include "py/nlr.h"
#include "py/objmodule.h"
#include "py/persistentcode.h"
#include "py/showbc.h"
#include "tests/fuzz/fuzz_interpreter.h"

namespace fi = fuzz_interpreter;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fi::begin();
    // The loader reads the caller's buffer in place: give it a copy of exactly `size` bytes, so that the
    // sanitizer sees any read past the end.
    uint8_t *copy = (uint8_t *)malloc(size == 0 ? 1 : size);
    memcpy(copy, data, size);
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        hv_module_context_t *context = m_new_obj(hv_module_context_t);
        context->base.type = &hv_type_module;
        hv_compiled_module_t cm = {context, nullptr};
        hv_raw_code_load_mem(copy, size, &cm);
        hv_print_t print = {nullptr, fi::discard};
        hv_raw_code_print(&print, cm.rc, &context->constants);
        nlr_pop();
    } else {
        fi::after_raise();
    }
    free(copy);
    fi::end();
    return 0;
}
