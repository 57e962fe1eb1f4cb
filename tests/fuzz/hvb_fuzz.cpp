// Fuzz target: arbitrary bytes through the .hvb loader (py/persistentcode.cpp, py/hvb_verify.cpp), on a fresh
// interpreter for every input; a file that loads is listed by the disassembler, which walks every prelude,
// line table and instruction the loader let through, and is then run as a module, stopped by a keyboard
// interrupt after a budget of check points if it loops. Any exception is an answer (ValueError for a refused
// file, MemoryError, RuntimeError for too deep nesting, whatever the module raises); crashes, hangs and
// sanitizer reports are findings.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "py/hvprint.h"
#include "py/nlr.h"
#include "py/objmodule.h"
#include "py/persistentcode.h"
#include "py/runtime.h"
#include "py/showbc.h"
#include "py/state.h"
#include "tests/fuzz/fuzz_interpreter.h"
#include "tests/unit/hvb/run_budget.h"

namespace fi = fuzz_interpreter;

constexpr size_t CHECK_POINTS = 1000;  // ends a file that loops forever

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fi::begin();
    hv_init();
    // The loader reads the caller's buffer in place: give it a copy of exactly `size` bytes, so that the
    // sanitizer sees any read past the end.
    uint8_t *copy = (uint8_t *)malloc(size == 0 ? 1 : size);
    memcpy(copy, data, size);
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        hv_module_context_t *context = m_new_obj(hv_module_context_t);
        context->base.type = &hv_type_module;
        context->globals = &HV_STATE_VM(dict_main);
        hv_compiled_module_t cm = {context, nullptr};
        hv_raw_code_load_mem(copy, size, &cm);
        hv_print_t print = {nullptr, fi::discard};
        hv_raw_code_print(&print, cm.rc, &context->constants);
        hv_globals_set(&HV_STATE_VM(dict_main));
        hv_locals_set(&HV_STATE_VM(dict_main));
        run_budget::start(CHECK_POINTS);
        hv_call_function_0(hv_make_function_from_proto_fun(cm.rc, context, nullptr));
        nlr_pop();
    } else {
        fi::after_raise();
    }
    run_budget::stop();
    free(copy);
    hv_deinit();
    fi::end();
    return 0;
}
