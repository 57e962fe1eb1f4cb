// A fresh collected heap for each test: an 8 KiB first area from the port allocator, the C-stack top of
// this thread for the collector's stack scan, and eight root words in the interpreter state.
#pragma once

#include <gtest/gtest.h>

#include <stddef.h>
#include <stdint.h>

#include "py/gc.h"
#include "py/nlr.h"
#include "py/obj.h"

class HeapTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    static constexpr size_t first_area_bytes = 8192;
    void *first_block = nullptr;
    void *first_area = nullptr;  // first_block aligned to 16 bytes
};

// Sets the C-stack top and limit from the calling thread's stack (for the stack check and the stack scan).
void heap_test_use_this_thread_stack();
// Eight words of the interpreter state that every collection marks.
void **heap_test_roots();
// A collection that marks only `roots` (and the empty state roots): no stack, no registers.
void collect_with_roots(void **roots, size_t n);
// Overwrites the dead stack below the caller, so that stale pointers left by earlier calls are gone.
void wipe_stack_below();
// Number of areas the heap has.
size_t heap_area_count();
// True while `p` is the start of a live allocation.
inline bool is_live(const void *p) { return gc_nbytes(p) != 0; }

// The type of the exception `f` raised, or null when it returned.
template <typename F>
const hv_obj_type_t *raised_by(F f) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        f();
        nlr_pop();
        return nullptr;
    }
    return ((hv_obj_base_t *)nlr.ret_val)->type;
}
