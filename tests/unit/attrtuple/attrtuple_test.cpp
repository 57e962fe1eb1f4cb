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
#include "tests/unit/support/interpreter_fixture.h"

namespace {

class AttrTuple : public InterpreterTest {
protected:
    AttrTuple() : InterpreterTest(256 * 1024) {}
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
