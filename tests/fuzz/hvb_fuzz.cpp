// Fuzz target: arbitrary bytes through the .hvb loader (py/persistentcode.cpp), on a fresh collected heap
// for every input; a file that loads is then listed by the disassembler, which walks every prelude, line
// table and instruction the loader let through. Any exception is an answer (ValueError for a refused file,
// MemoryError, RuntimeError for too deep nesting); crashes, hangs and sanitizer reports are findings.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "py/gc.h"
#include "py/hvprint.h"
#include "py/nlr.h"
#include "py/objmodule.h"
#include "py/persistentcode.h"
#include "py/qstr.h"
#include "py/showbc.h"
#include "py/stackctrl.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/asan_interface.h>
#define HVB_FUZZ_ASAN 1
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
    gc_init(heap, heap + HEAP_BYTES);
    qstr_init();
    hv_pystack_init(pystack, pystack + PYSTACK_BYTES);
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
        hv_print_t print = {nullptr, discard};
        hv_raw_code_print(&print, cm.rc, &context->constants);
        nlr_pop();
    } else {
#if defined(HVB_FUZZ_ASAN)
        // The non-local return skipped the frames between the raise and here without telling the
        // sanitizer; clear their stale red zones so that later calls reusing that stack are not flagged.
        char *sp = (char *)__builtin_frame_address(0);
        __asan_unpoison_memory_region(sp - STACK_LIMIT, STACK_LIMIT);
#endif
    }
    free(copy);
    gc_deinit();
    return 0;
}
