// The gc module's functions, called through their function objects as Python code calls them.
#include <gtest/gtest.h>

#include "py/gc.h"
#include "py/objmodule.h"
#include "py/qstr.h"
#include "tests/unit/heap/heap_fixture.h"

// Each test finds a function by name in the module's globals and invokes its type's call slot,
// then compares the answer with a known figure or with the heap's own C counters and flags. The
// fixture's fresh heap makes exact byte counts possible.
extern const hv_obj_module_t hv_module_gc;

namespace {

using GcModule = HeapTest;

// A missing name records a failure without stopping the test, and HV_OBJ_NULL comes back.
hv_obj_t call(qstr name) {
    hv_map_t *globals = &hv_obj_module_get_globals(HV_OBJ_FROM_PTR(&hv_module_gc))->map;
    hv_map_elem_t *e = hv_map_lookup(globals, HV_OBJ_NEW_QSTR(name), HV_MAP_LOOKUP);
    EXPECT_NE(e, nullptr) << qstr_str(name);
    if (e == nullptr) {
        return HV_OBJ_NULL;
    }
    const hv_obj_type_t *type = hv_obj_get_type(e->value);
    return HV_OBJ_TYPE_GET_SLOT(type, call)(e->value, 0, 0, nullptr);
}

hv_int_t call_int(qstr name) { return HV_OBJ_SMALL_INT_VALUE(call(name)); }

TEST_F(GcModule, MemAllocAndMemFreeFollowTheHeap) {
    hv_int_t used = call_int(HV_QSTR_mem_alloc);
    hv_int_t free = call_int(HV_QSTR_mem_free);
    EXPECT_EQ(used, 0);
    EXPECT_EQ(free, 7936 + hv_int_t(gc_get_max_new_split()));
    // The root word keeps the allocation reachable; 100 bytes round up to 7 blocks of 16, hence
    // 112.
    heap_test_roots()[0] = gc_alloc(100, 0);  // 7 blocks
    EXPECT_EQ(call_int(HV_QSTR_mem_alloc), 112);
    EXPECT_EQ(call_int(HV_QSTR_mem_free), free - 112);
}

TEST_F(GcModule, EnableDisableAndCollect) {
    EXPECT_EQ(call(HV_QSTR_isenabled), hv_const_true);
    EXPECT_EQ(call(HV_QSTR_disable), hv_const_none);
    EXPECT_EQ(call(HV_QSTR_isenabled), hv_const_false);
    EXPECT_FALSE(gc_is_enabled());
    EXPECT_EQ(call(HV_QSTR_enable), hv_const_none);
    EXPECT_TRUE(gc_is_enabled());
    // Taken just before the call, so earlier collections don't affect the comparison.
    size_t before = gc_debug_collections();
    EXPECT_EQ(call(HV_QSTR_collect), hv_const_none);
    EXPECT_EQ(gc_debug_collections(), before + 1);
}

}  // namespace
