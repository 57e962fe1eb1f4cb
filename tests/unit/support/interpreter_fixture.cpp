/*
 * Surrounds each test with an interpreter: SetUp must set the stack bounds and hand over the heap
 * and Python stack before hv_init, TearDown ends the collector before freeing that memory, and
 * repr copies the printed text out before its buffer is cleared.
 */
#include "tests/unit/support/interpreter_fixture.h"

#include <stdlib.h>

#include "py/gc.h"
#include "py/hvprint.h"
#include "py/runtime.h"
#include "py/stackctrl.h"
#include "tests/unit/heap/heap_fixture.h"

namespace {
constexpr size_t pystack_bytes = 8192;
}

void InterpreterTest::SetUp() {
    heap_test_use_this_thread_stack();
    heap = aligned_alloc(16, heap_bytes);
    gc_init(heap, (uint8_t *)heap + heap_bytes);
    pystack = aligned_alloc(16, pystack_bytes);
    hv_pystack_init(pystack, (uint8_t *)pystack + pystack_bytes);
    hv_init();
}

void InterpreterTest::TearDown() {
    gc_deinit();
    free(heap);
    free(pystack);
}

std::string InterpreterTest::repr(hv_obj_t o) {
    vstr_t vstr;
    hv_print_t print;
    vstr_init_print(&vstr, 16, &print);
    hv_obj_print_helper(&print, o, PRINT_REPR);
    std::string s(vstr.buf, vstr.len);
    vstr_clear(&vstr);
    return s;
}
