// digitalinout_protocol_from_pin, the way display buses get their reset, command and chip-select lines:
// None when allowed, a TypeError for anything but a Pin, and a DigitalInOut on the pin from the collected
// heap or from the port's heap, which outlives program runs.
#include <gtest/gtest.h>

#include "py/gc.h"
#include "py/objexcept.h"
#include "py/runtime.h"
#include "shared-bindings/digitalio/DigitalInOut.h"
#include "shared-bindings/microcontroller/Pin.h"
#include "sim/devices/gpio.h"
#include "supervisor/port.h"
#include "tests/unit/heap/heap_fixture.h"

namespace {
class DigitalInOutProtocol : public HeapTest {
protected:
    void SetUp() override {
        HeapTest::SetUp();
        sim_gpio_reset();
    }
};

TEST_F(DigitalInOutProtocol, NoneIsNoLineWhenAllowed) {
    bool owns_pin = false;
    EXPECT_EQ(digitalinout_protocol_from_pin(hv_const_none, HV_QSTR_reset, true, false, &owns_pin), hv_const_none);
    EXPECT_FALSE(owns_pin);
}

TEST_F(DigitalInOutProtocol, AnythingButAPinIsATypeError) {
    for (hv_obj_t bad : {hv_const_none, HV_OBJ_NEW_SMALL_INT(5), hv_const_true}) {
        bool owns_pin = false;
        EXPECT_EQ(raised_by([&] { digitalinout_protocol_from_pin(bad, HV_QSTR_reset, false, false, &owns_pin); }),
            &hv_type_TypeError);
        EXPECT_FALSE(owns_pin);
    }
}

TEST_F(DigitalInOutProtocol, APinGivesAnInputOnItFromEitherHeap) {
    for (bool use_port_allocation : {false, true}) {
        bool owns_pin = false;
        hv_obj_t line = digitalinout_protocol_from_pin(
            HV_OBJ_FROM_PTR(&pin_P1_06), HV_QSTR_reset, false, use_port_allocation, &owns_pin);
        ASSERT_TRUE(hv_obj_is_type(line, &digitalio_digitalinout_type));
        EXPECT_TRUE(owns_pin);
        auto *io = (digitalio_digitalinout_obj_t *)HV_OBJ_TO_PTR(line);
        EXPECT_EQ(io->pin, &pin_P1_06);
        EXPECT_EQ(common_hal_digitalio_digitalinout_get_direction(io), DIRECTION_INPUT);
        EXPECT_EQ(sim_gpio_flags(1, 6), GPIO_INPUT);
        // Only the collected heap's records are the collector's.
        EXPECT_EQ(is_live(io), !use_port_allocation);
        if (use_port_allocation) port_free(io);
    }
}
}  // namespace
