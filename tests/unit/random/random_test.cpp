// The generator takes its first state from the entropy source, once, unless the program seeds it; when the
// source fails it falls back to the millisecond count. The host's source is replaced by a stand-in that
// records its calls.
#include <gtest/gtest.h>

#include <string.h>

#include "py/objint.h"
#include "py/objmodule.h"
#include "py/runtime.h"
#include "tests/unit/object/core_test_support.h"
#include "tools/host_hal/host_hal.h"

extern const hv_obj_module_t hv_module_random;

namespace {

int entropy_calls = 0;
bool entropy_works = true;
uint32_t entropy_value = 1;

bool entropy_stand_in(uint8_t *buffer, size_t length) {
    entropy_calls++;
    if (!entropy_works) {
        return false;
    }
    EXPECT_EQ(length, 4u);
    memcpy(buffer, &entropy_value, sizeof entropy_value);
    return true;
}

class RandomTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        host_hal_set_entropy(entropy_stand_in);
    }
    void TearDown() override {
        host_hal_set_entropy(nullptr);
        CoreTest::TearDown();
    }
};

hv_obj_t call(qstr name, hv_obj_t arg) {
    return hv_call_function_1(hv_load_attr(HV_OBJ_FROM_PTR(&hv_module_random), name), arg);
}

uint32_t draw32() {
    hv_uint_t v = 0;
    hv_obj_t r = call(HV_QSTR_getrandbits, hv_obj_new_small_int(32));
    EXPECT_TRUE(hv_obj_int_get_uint_checked(r, &v));
    return (uint32_t)v;
}

// The whole life of the global generator state, in order, in one test.
TEST_F(RandomTest, FirstDrawTakesEntropyOnceUnlessSeeded) {
    // Entropy 1 gives the same state as seed(1), whose first draw is 2002244 (see the program tests).
    ASSERT_EQ(entropy_calls, 0);
    EXPECT_EQ(draw32(), 2002244u);
    EXPECT_EQ(entropy_calls, 1);
    draw32();
    EXPECT_EQ(entropy_calls, 1);

    // A seeded generator never asks the source.
    call(HV_QSTR_seed, hv_obj_new_small_int(1));
    EXPECT_EQ(draw32(), 2002244u);
    EXPECT_EQ(entropy_calls, 1);

    // Seeding with the starting constant puts the generator back to "not seeded yet"; a failing source then
    // leaves the millisecond count as the state, and the source is not asked again.
    call(HV_QSTR_seed, hv_obj_new_int_from_uint(0xEDA4BABAu));
    entropy_works = false;
    draw32();
    EXPECT_EQ(entropy_calls, 2);
    draw32();
    EXPECT_EQ(entropy_calls, 2);
}

}  // namespace
