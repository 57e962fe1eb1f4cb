#include "tests/unit/heap/heap_fixture.h"

#include <pthread.h>
#include <string.h>

#include "py/hal.h"
#include "py/qstr.h"
#include "py/stackctrl.h"
#include "py/state.h"

void heap_test_use_this_thread_stack() {
    pthread_attr_t attr;
    void *addr = nullptr;
    size_t size = 0;
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstack(&attr, &addr, &size);
    pthread_attr_destroy(&attr);
    hv_stack_set_top((uint8_t *)addr + size);
    hv_stack_set_limit(size - 64 * 1024);
}

void HeapTest::SetUp() {
    heap_test_use_this_thread_stack();
    qstr_init();
    memset(HV_STATE_VM(readline_hist), 0, sizeof(HV_STATE_VM(readline_hist)));
    HV_STATE_THREAD(pystack_start) = nullptr;
    HV_STATE_THREAD(pystack_cur) = nullptr;
    // The port allocator aligns to 8 bytes; align the area to 16 so that all 8192 bytes are usable.
    first_block = hv_hal_heap_area_alloc(first_area_bytes + 8);
    ASSERT_NE(first_block, nullptr);
    first_area = (void *)(((uintptr_t)first_block + 15) & ~uintptr_t(15));
    gc_init(first_area, (uint8_t *)first_area + first_area_bytes);
    // Setting up leaves addresses of the pool (its start is the first block) in dead stack that the test's
    // frame will cover; clear them so that only what a test keeps counts.
    wipe_stack_below();
}

void HeapTest::TearDown() {
    EXPECT_TRUE(gc_verify());
    gc_debug_fail_after(0);
    gc_debug_collect_before_alloc(false);
    memset(HV_STATE_VM(readline_hist), 0, sizeof(HV_STATE_VM(readline_hist)));
    gc_deinit();
    hv_hal_heap_area_free(first_block);
}

void **heap_test_roots() { return (void **)HV_STATE_VM(readline_hist); }

void collect_with_roots(void **roots, size_t n) {
    gc_collect_start();
    gc_collect_root(roots, n);
    gc_collect_end();
}

__attribute__((noinline)) void wipe_stack_below() {
    volatile uint8_t buf[16 * 1024];
    for (size_t i = 0; i < sizeof(buf); ++i) {
        buf[i] = 0;
    }
}

size_t heap_area_count() {
    size_t n = 0;
    for (hv_state_mem_area_t *a = &HV_STATE_MEM().area; a != nullptr; a = a->next) {
        ++n;
    }
    return n;
}
