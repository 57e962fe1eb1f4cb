// Attribute tuples: a tuple whose items also load by field name; printed as "(name=value, ...)" without a type
// name; attribute stores are ignored; everything else is the tuple's.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "py/gc.h"
#include "py/objattrtuple.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/runtime.h"
#include "py/stackctrl.h"
#include "tests/unit/heap/heap_fixture.h"

namespace {

class AttrTuple : public ::testing::Test {
protected:
    void SetUp() override {
        heap_test_use_this_thread_stack();
        heap = aligned_alloc(16, 256 * 1024);
        gc_init(heap, (uint8_t *)heap + 256 * 1024);
        pystack = aligned_alloc(16, 8192);
        hv_pystack_init(pystack, (uint8_t *)pystack + 8192);
        hv_init();
    }
    void TearDown() override {
        gc_deinit();
        free(heap);
        free(pystack);
    }
    static std::string repr(hv_obj_t o) {
        vstr_t vstr;
        hv_print_t print;
        vstr_init_print(&vstr, 16, &print);
        hv_obj_print_helper(&print, o, PRINT_REPR);
        std::string s(vstr.buf, vstr.len);
        vstr_clear(&vstr);
        return s;
    }
    void *heap = nullptr;
    void *pystack = nullptr;
};

const qstr fields[] = {HV_QSTR_name, HV_QSTR_version};

TEST_F(AttrTuple, LoadsByNamePrintsByFieldAndActsAsATuple) {
    hv_obj_t items[2] = {hv_obj_new_qstr(HV_QSTR_ondrel), hv_obj_new_small_int(7)};
    hv_obj_t t = hv_obj_new_attrtuple(fields, 2, items);
    EXPECT_EQ(repr(t), "(name='ondrel', version=7)");
    EXPECT_EQ(hv_load_attr(t, HV_QSTR_version), hv_obj_new_small_int(7));
    EXPECT_EQ(hv_load_attr(t, HV_QSTR_name), items[0]);
    hv_store_attr(t, HV_QSTR_name, hv_obj_new_small_int(1));  // ignored
    EXPECT_EQ(hv_load_attr(t, HV_QSTR_name), items[0]);
    EXPECT_EQ(hv_obj_len(t), hv_obj_new_small_int(2));
    EXPECT_EQ(hv_obj_subscr(t, hv_obj_new_small_int(-1), HV_OBJ_SENTINEL), items[1]);
    EXPECT_TRUE(hv_obj_equal(t, hv_obj_new_tuple(2, items)));
    EXPECT_TRUE(hv_obj_equal(hv_obj_new_tuple(2, items), t));
    hv_obj_t empty = hv_obj_new_attrtuple(fields, 0, nullptr);
    EXPECT_EQ(repr(empty), "()");
}

}  // namespace
