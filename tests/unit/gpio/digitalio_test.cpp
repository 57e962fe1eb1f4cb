// The digital input/output layer over the simulated GPIO controller: configuration flags, levels driven
// and read, pulls, open drain, and the active-low bit that every configuration clears.
#include <gtest/gtest.h>

#include "rtos/board.h"
#include "rtos/drivers/gpio.h"
#include "shared-bindings/digitalio/DigitalInOut.h"
#include "sim/devices/gpio.h"

namespace {
// Every test starts from a reset controller and a zeroed object. SetUp does not construct that
// object, so a test that goes through the layer must first construct it on a pin of its own
// choice.
class DigitalIO : public ::testing::Test {
protected:
    digitalio_digitalinout_obj_t io{};
    void SetUp() override { sim_gpio_reset(); }
};

TEST_F(DigitalIO, ConstructionMakesAnInputWithoutPull) {
    ASSERT_EQ(common_hal_digitalio_digitalinout_construct(&io, &pin_P1_04), DIGITALINOUT_OK);
    EXPECT_EQ(sim_gpio_flags(1, 4), GPIO_INPUT);
    EXPECT_EQ(common_hal_digitalio_digitalinout_get_direction(&io), DIRECTION_INPUT);
    // A level of -1 means the pin is not driven at all, which differs from 0, an output driven
    // low.
    EXPECT_EQ(sim_gpio_output_level(1, 4), -1);
}

TEST_F(DigitalIO, ConfigurationsUseTheDocumentedFlags) {
    ASSERT_EQ(common_hal_digitalio_digitalinout_construct(&io, &pin_P0_05), DIGITALINOUT_OK);
    // Lambdas without captures convert to plain function pointers, so each row can pair a call
    // with the exact flag word it must leave. The words are written as numbers, so a changed flag
    // constant fails here too instead of changing both sides.
    struct {
        void (*apply)(digitalio_digitalinout_obj_t *);
        gpio_flags_t flags;
    } cases[] = {
        {[](digitalio_digitalinout_obj_t *s) { common_hal_digitalio_digitalinout_switch_to_input(s, PULL_UP); },
            0x10010},
        {[](digitalio_digitalinout_obj_t *s) { common_hal_digitalio_digitalinout_switch_to_input(s, PULL_DOWN); },
            0x10020},
        {[](digitalio_digitalinout_obj_t *s) { common_hal_digitalio_digitalinout_switch_to_input(s, PULL_NONE); },
            0x10000},
        {[](digitalio_digitalinout_obj_t *s) {
             common_hal_digitalio_digitalinout_switch_to_output(s, true, DRIVE_MODE_PUSH_PULL);
         },
            0x20000},
        {[](digitalio_digitalinout_obj_t *s) {
             common_hal_digitalio_digitalinout_switch_to_output(s, true, DRIVE_MODE_OPEN_DRAIN);
         },
            0x20006},
    };
    // One object runs through all rows without being constructed again, so exact equality also
    // shows that each configuration replaces the previous one: pull-down after pull-up must give
    // 0x10020, not 0x10030.
    for (const auto &c : cases) {
        c.apply(&io);
        EXPECT_EQ(sim_gpio_flags(0, 5), c.flags);
    }
}

TEST_F(DigitalIO, InputsReadTheOutsideLevelOrThePull) {
    ASSERT_EQ(common_hal_digitalio_digitalinout_construct(&io, &pin_P0_23), DIGITALINOUT_OK);
    common_hal_digitalio_digitalinout_switch_to_input(&io, PULL_UP);
    EXPECT_TRUE(common_hal_digitalio_digitalinout_get_value(&io));
    EXPECT_EQ(common_hal_digitalio_digitalinout_get_pull(&io), PULL_UP);
    sim_gpio_drive(0, 23, 0);  // a pressed button pulls the line low
    EXPECT_FALSE(common_hal_digitalio_digitalinout_get_value(&io));
    // Driving -1 lets go of the line, so the pull decides the level again. With the outside 0
    // still in place, the low read below would say nothing about the pull-down.
    sim_gpio_drive(0, 23, -1);
    common_hal_digitalio_digitalinout_switch_to_input(&io, PULL_DOWN);
    EXPECT_FALSE(common_hal_digitalio_digitalinout_get_value(&io));
}

TEST_F(DigitalIO, OutputsDriveLevelsAndReadBackTheLastValue) {
    ASSERT_EQ(common_hal_digitalio_digitalinout_construct(&io, &pin_P0_29), DIGITALINOUT_OK);
    common_hal_digitalio_digitalinout_switch_to_output(&io, true, DRIVE_MODE_PUSH_PULL);
    // The simulator's level shows what reaches the pin, while get_value shows what the layer
    // reports; both are checked for high and for low.
    EXPECT_EQ(sim_gpio_output_level(0, 29), 1);
    EXPECT_TRUE(common_hal_digitalio_digitalinout_get_value(&io));
    common_hal_digitalio_digitalinout_set_value(&io, false);
    EXPECT_EQ(sim_gpio_output_level(0, 29), 0);
    EXPECT_FALSE(common_hal_digitalio_digitalinout_get_value(&io));
}

TEST_F(DigitalIO, ConfiguringClearsAnActiveLowBit) {
    // Someone configured the pin active-low directly; the layer's own configuration makes values electrical.
    ASSERT_EQ(gpio_pin_configure(&board_gpio_p0, 30, GPIO_OUTPUT | GPIO_ACTIVE_LOW), 0);
    ASSERT_EQ(gpio_pin_set(&board_gpio_p0, 30, 1), 0);
    EXPECT_EQ(sim_gpio_output_level(0, 30), 0);  // logical 1 on an active-low pin is electrical low
    ASSERT_EQ(common_hal_digitalio_digitalinout_construct(&io, &pin_P0_30), DIGITALINOUT_OK);
    common_hal_digitalio_digitalinout_switch_to_output(&io, true, DRIVE_MODE_PUSH_PULL);
    // The same logical 1 that gave level 0 above now gives 1; had the active-low bit survived,
    // this would still read 0.
    EXPECT_EQ(sim_gpio_output_level(0, 30), 1);
}

TEST_F(DigitalIO, PinsBeyondAPortAreRefusedByTheDriver) {
    EXPECT_EQ(gpio_pin_configure(&board_gpio_p1, 16, GPIO_INPUT), -EINVAL);
    // Here the flags are at fault, not the pin number: pull-up and pull-down cannot be requested
    // together.
    EXPECT_EQ(gpio_pin_configure(&board_gpio_p0, 3, GPIO_INPUT | GPIO_PULL_UP | GPIO_PULL_DOWN), -EINVAL);
    // Number 15 is the last one before the refused 16.
    EXPECT_EQ(pin_P1_15.number, 15);
    EXPECT_EQ(pin_P1_15.port, &board_gpio_p1);
}

TEST_F(DigitalIO, DeinitReleasesAndMayBeRepeated) {
    ASSERT_EQ(common_hal_digitalio_digitalinout_construct(&io, &pin_P0_31), DIGITALINOUT_OK);
    common_hal_digitalio_digitalinout_deinit(&io);
    EXPECT_TRUE(common_hal_digitalio_digitalinout_deinited(&io));
    // The second call gets an object that is already released and must leave it in that state.
    common_hal_digitalio_digitalinout_deinit(&io);
    EXPECT_TRUE(common_hal_digitalio_digitalinout_deinited(&io));
}
}  // namespace
