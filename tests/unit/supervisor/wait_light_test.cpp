// The status light's pattern in the wait after a run: lit 100 ms at the start of each 400 ms slot for the
// given number of blinks, then 5 s dark, then again; the time it answers is the time to its next change.
#include <gtest/gtest.h>

#include "sim/devices/gpio.h"
#include "supervisor/shared/wait_light.h"

namespace {

// The status LED is on P0_28 and lit while the pin is low; a released pin is not low.
bool led_lit() { return sim_gpio_output_level(0, 28) == 0; }

TEST(WaitLight, BlinksThenPausesThenStartsAgain) {
    const uint32_t start = 1000;
    wait_light light(0x300000, 2, start);
    const struct {
        uint32_t at;  // ms after the start
        bool lit;
        uint32_t next_change;
    } cases[] = {
        {0, true, 100}, {99, true, 1}, {100, false, 300}, {399, false, 1}, {400, true, 100}, {450, true, 50},
        {500, false, 300}, {799, false, 1}, {800, false, 5000}, {5799, false, 1},
        {5800, false, 0},  // the pattern's last millisecond
        {5801, false, 0},  // past it: the pattern begins again here, shown by the next call
    };
    for (const auto &c : cases) {
        EXPECT_EQ(light.show(start + c.at), c.next_change) << "at " << c.at;
        EXPECT_EQ(led_lit(), c.lit) << "at " << c.at;
    }
    EXPECT_EQ(light.show(start + 5801), 100u);
    EXPECT_TRUE(led_lit());
    EXPECT_EQ(light.show(start + 5901), 300u);
    EXPECT_FALSE(led_lit());
    light.off();
}

TEST(WaitLight, EachBlinkIsOneHundredMillisecondsAndOneChangeOfThePin) {
    for (uint32_t blinks : {1u, 2u, 3u}) {
        wait_light light(0x003000, blinks, 0);
        uint32_t lit_ms = 0, blinks_seen = 0, writes_while_lit = 0;
        bool was_lit = false;
        // One whole pattern, one millisecond at a time.
        for (uint32_t t = 0; t <= 400 * blinks + 5000; t++) {
            uint32_t writes = sim_gpio_write_count(0, 28);
            light.show(t);
            bool lit = led_lit();
            if (lit && was_lit) writes_while_lit += sim_gpio_write_count(0, 28) - writes;
            lit_ms += lit;
            blinks_seen += lit && !was_lit;
            was_lit = lit;
        }
        EXPECT_EQ(blinks_seen, blinks);
        EXPECT_EQ(lit_ms, 100 * blinks);
        EXPECT_EQ(writes_while_lit, 0u) << "a lit light is not set again";
        EXPECT_FALSE(led_lit());
    }
}

TEST(WaitLight, TheMillisecondCountMayWrapDuringThePattern) {
    const uint32_t start = 0xFFFFFFFFu - 49;  // wraps 50 ms into the first blink
    wait_light light(0x300000, 1, start);
    EXPECT_EQ(light.show(start + 60), 40u);
    EXPECT_TRUE(led_lit());
    EXPECT_EQ(light.show(start + 150), 250u);
    EXPECT_FALSE(led_lit());
    EXPECT_EQ(light.show(start + 400), 5000u);
}

TEST(WaitLight, OffReleasesALitLightOnly) {
    wait_light light(0x303000, 3, 0);
    uint32_t writes = sim_gpio_write_count(0, 28);
    light.off();
    EXPECT_EQ(sim_gpio_write_count(0, 28), writes);
    light.show(0);
    EXPECT_TRUE(led_lit());
    light.off();
    EXPECT_FALSE(led_lit());
}

}  // namespace
