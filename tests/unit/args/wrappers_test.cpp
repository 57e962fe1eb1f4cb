// Helpers of the Python-facing wrappers: printing and setting properties, the deinitialised-object error.
#include <gtest/gtest.h>

#include "py/argcheck.h"
#include "py/runtime.h"
#include "tests/unit/object/core_test_support.h"

namespace {

using Wrappers = CoreTest;

hv_obj_t num(hv_int_t v) { return hv_obj_new_small_int(v); }

// A record with two attributes `start` and `stop`; storing a negative `stop` raises, as a property setter
// would.
struct pair_t {
    hv_obj_base_t base;
    hv_obj_t start, stop;
};
// dest[0] tells the two requests apart. If it is null, this is a load and the result goes there;
// otherwise it is a store of dest[1], and setting dest[0] to null reports that the store was done.
// For an unknown name dest is left untouched, which means not handled.
void pair_attr(hv_obj_t self_in, qstr attr, hv_obj_t *dest) {
    pair_t *self = (pair_t *)self_in;
    hv_obj_t *field = attr == HV_QSTR_start ? &self->start : attr == HV_QSTR_stop ? &self->stop : nullptr;
    if (field == nullptr) {
        return;
    }
    if (dest[0] == HV_OBJ_NULL) {
        dest[0] = *field;
    } else {
        // The check comes before the assignment, so a refused value leaves the field as it was.
        // Passing attr puts the property's own name into the message.
        hv_arg_validate_int_min(hv_obj_get_int(dest[1]), 0, attr);
        *field = dest[1];
        dest[0] = HV_OBJ_NULL;
    }
}
HV_DEFINE_CONST_OBJ_TYPE(pair_type, HV_QSTR_range, 0, attr, pair_attr);

TEST_F(Wrappers, PropertiesHelpers) {
    pair_t p = {{&pair_type}, num(1), num(2)};
    const hv_arg_t props[] = {
        {HV_QSTR_start, HV_ARG_OBJ, {.u_obj = HV_OBJ_NULL}},
        {HV_QSTR_stop, HV_ARG_OBJ, {.u_obj = HV_OBJ_NULL}},
    };
    EXPECT_EQ(
        printed_by([&](const hv_print_t *pr) { properties_print_helper(pr, &p, props, 2); }), "range(start=1, stop=2)");
    hv_arg_val_t vals[2];
    vals[0].u_obj = HV_OBJ_NULL;  // left as it is
    vals[1].u_obj = num(9);
    properties_construct_helper(&p, props, vals, 2);
    EXPECT_EQ(p.start, num(1));
    EXPECT_EQ(p.stop, num(9));
    // vals[0] is still null, so only `stop` is stored, and the setter's exception comes out
    // through the helper.
    vals[1].u_obj = num(-1);
    Raised r = catch_raise([&] { properties_construct_helper(&p, props, vals, 2); });
    EXPECT_EQ(r.message, "stop must be >= 0");
    r = catch_raise([] { raise_deinited_error(); });
    EXPECT_EQ(r.type, &hv_type_ValueError);
    EXPECT_EQ(r.message, "Object has been deinitialized and can no longer be used. Create a new object.");
}

}  // namespace
