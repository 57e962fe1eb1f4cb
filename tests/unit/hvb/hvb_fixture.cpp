/*
 * Runs, loads, lists or compiles a module, building a whole interpreter for each request and
 * tearing it down afterwards. A Board on the C stack owns that lifetime, and the code that loads
 * or runs a module works under nlr_push, so a raise lands back in the function that asked. Program
 * output, exception reports and listings all gather in console_out, which is copied into the
 * result before the next Board clears it. Interpreter state is global, so two Boards must not
 * overlap.
 */
#include "tests/unit/hvb/hvb_fixture.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "py/gc.h"
#include "py/lexer.h"
#include "py/nlr.h"
#include "py/objexcept.h"
#include "py/objfun.h"
#include "py/objmodule.h"
#include "py/parse.h"
#include "py/persistentcode.h"
#include "py/qstr.h"
#include "py/runtime.h"
#include "py/showbc.h"
#include "py/stackctrl.h"
#include "py/state.h"
#include "tests/unit/heap/heap_fixture.h"
#include "tests/unit/hvb/run_budget.h"
#include "tools/host_hal/host_hal.h"
#include "tools/hvb-cross/hvb_writer.h"

namespace {

// Shared by the console hook and collect_print, so an exception report follows whatever the
// program had already printed.
std::string console_out;

void collect(void *, const char *s, size_t n) { console_out.append(s, n); }
const hv_print_t collect_print = {nullptr, collect};
// The console's output.
void console_write(const char *text, size_t length) { console_out.append(text, length); }

constexpr size_t HEAP_BYTES = 160 * 1024;
constexpr size_t PYSTACK_BYTES = 4096;

// One interpreter lifetime: heap, strings, Python stack and interpreter state.
struct Board {
    // The pointer as allocated, not the aligned start, because this is what must be freed.
    void *heap = nullptr;
    void *pystack = nullptr;
    // Stack bounds, heap and Python stack are in place before hv_init. The output is cleared last,
    // so a run starts with nothing collected.
    Board() {
        heap_test_use_this_thread_stack();
        qstr_init();
        HV_STATE_THREAD(pystack_start) = nullptr;
        HV_STATE_THREAD(pystack_cur) = nullptr;
        heap = hv_hal_heap_area_alloc(HEAP_BYTES + 16);
        pystack = hv_hal_heap_area_alloc(PYSTACK_BYTES);
        if (heap == nullptr || pystack == nullptr) {
            abort();  // the heap budget is too small for the test heap
        }
        // Rounding up moves the start by at most 15 bytes, which the 16 spare bytes cover: an
        // address ending in 8 moves by 8 and leaves 8 unused.
        uint8_t *area = (uint8_t *)(((uintptr_t)heap + 15) & ~(uintptr_t)15);
        gc_init(area, area + HEAP_BYTES);
        hv_pystack_init(pystack, (uint8_t *)pystack + PYSTACK_BYTES);
        hv_init();
        host_hal_set_stdout(console_write);
        console_out.clear();
    }
    // The interpreter and collector shut down while their memory still exists; only then are the
    // two areas given back.
    ~Board() {
        hv_deinit();
        gc_deinit();
        host_hal_set_stdout(nullptr);
        hv_hal_heap_area_free(pystack);
        hv_hal_heap_area_free(heap);
    }
};

// Loads `hvb` into a module context for __main__ and answers the module function.
hv_obj_t load_module_function(const std::string &hvb) {
    // The context doubles as the module object, so its type is set by hand. Its globals are the
    // __main__ dictionary that run() also makes current.
    hv_module_context_t *context = m_new_obj(hv_module_context_t);
    context->base.type = &hv_type_module;
    context->globals = &HV_STATE_VM(dict_main);
    hv_compiled_module_t cm = {context, nullptr};
    hv_raw_code_load_mem((const uint8_t *)hvb.data(), hvb.size(), &cm);
    return hv_make_function_from_proto_fun(cm.rc, context, nullptr);
}

// Zero check points means no budget. The name is used only for source text.
RunOutcome run(const std::string &bytes, const char *name, bool hvb, size_t check_points = 0) {
    Board board;
    RunOutcome out;
    if (check_points > 0) {
        run_budget::start(check_points);
    }
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        hv_globals_set(&HV_STATE_VM(dict_main));
        hv_locals_set(&HV_STATE_VM(dict_main));
        if (hvb) {
            // Loading happens inside the protected region too, so a refused file is reported like
            // any exception that escaped.
            hv_call_function_0(load_module_function(bytes));
        } else {
            hv_lexer_t *lex = hv_lexer_new_from_str_len(qstr_from_str(name), bytes.data(), bytes.size(), 0);
            hv_parse_compile_execute(lex, HV_PARSE_FILE_INPUT, &HV_STATE_VM(dict_main), &HV_STATE_VM(dict_main));
        }
        // The handler must be unlinked before this frame ends, or a later raise would jump into a
        // dead frame.
        nlr_pop();
        out.ok = true;
    } else {
        hv_obj_print_exception(&collect_print, (hv_obj_t)nlr.ret_val);
    }
    // Both the normal end and a raise pass here, so a budget can't carry over into the next run.
    run_budget::stop();
    out.output = console_out;
    return out;
}

}  // namespace

RunOutcome run_source(const std::string &source, const char *name) { return run(source, name, false); }

RunOutcome run_hvb(const std::string &hvb, const char *name) { return run(hvb, name, true); }

RunOutcome run_hvb_bounded(const std::string &hvb, const char *name, size_t check_points) {
    return run(hvb, name, true, check_points);
}

// The module function is built but never called. A failure reads like "ValueError: incompatible
// .hvb file", or is the bare type name when the exception's value is None.
std::string load_hvb(const std::string &hvb) {
    Board board;
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        load_module_function(hvb);
        nlr_pop();
        return "";
    }
    hv_obj_t exc = (hv_obj_t)nlr.ret_val;
    std::string report = qstr_str(hv_obj_get_type(exc)->name);
    hv_obj_t args = hv_obj_exception_get_value(exc);
    if (args != hv_const_none) {
        // console_out serves as scratch space for printing the value, so earlier text is dropped
        // first.
        console_out.clear();
        hv_obj_print_helper(&collect_print, args, PRINT_STR);
        report += ": " + console_out;
    }
    return report;
}

// A raise while loading or printing discards any partial listing.
std::string list_hvb(const std::string &hvb) {
    Board board;
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        hv_module_context_t *context = m_new_obj(hv_module_context_t);
        context->base.type = &hv_type_module;
        hv_compiled_module_t cm = {context, nullptr};
        hv_raw_code_load_mem((const uint8_t *)hvb.data(), hvb.size(), &cm);
        console_out.clear();
        hv_raw_code_print(&collect_print, cm.rc, &context->constants);
        nlr_pop();
        return console_out;
    }
    return "";
}

std::string compile_hvb(const std::string &source, const char *name) {
    Board board;
    std::string out, error;
    // A failed compile doesn't stop the caller, which still receives whatever is in out.
    EXPECT_TRUE(hvb_compile_source(source, name, out, error)) << error;
    return out;
}

// An unreadable file fails the test but still returns, with an empty string.
std::string read_file_bytes(const std::string &path) {
    std::string out;
    FILE *f = fopen(path.c_str(), "rb");
    if (f == nullptr) {
        ADD_FAILURE() << "cannot read " << path;
        return out;
    }
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) {
        // Appending by length keeps zero bytes, which binary files may contain.
        out.append(buf, n);
    }
    fclose(f);
    return out;
}
