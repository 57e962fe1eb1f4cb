// The rotary encoder model: the quadrature edges of a detent each way, one contact at a time, each made
// after the firmware's handler of the one before, at the requested rate; decoded with the four-state
// table (the standard four-state quadrature decoder, written out here) they count one step per detent.
#include <gtest/gtest.h>

#include <vector>

#include "rtos/board.h"
#include "rtos/drivers/gpio.h"
#include "rtos/kernel.h"
#include "sim/devices/gpio.h"
#include "sim/devices/switches.h"

namespace {
// Value added per transition, indexed by previous state * 4 + new state (state = A << 1 | B).
constexpr int decoder[16] = {0, -1, +1, 0, +1, 0, 0, -1, -1, 0, 0, +1, 0, +1, -1, 0};

struct knob_reader {
    gpio_callback cb;  // first member: the handler finds the reader from it
    std::vector<uint8_t> states;
    int sub_count = 0, position = 0;
    uint8_t state = 0;
};

uint8_t read_state() { return (uint8_t)(gpio_pin_get(&board_gpio_p1, 5) << 1 | gpio_pin_get(&board_gpio_p1, 6)); }

void on_edge(const struct device *, struct gpio_callback *cb, gpio_port_pins_t) {
    knob_reader *r = (knob_reader *)cb;
    uint8_t now = read_state();
    r->states.push_back(now);
    r->sub_count += decoder[r->state * 4 + now];
    r->state = now;
    if (r->sub_count >= 4) {
        r->position++;
        r->sub_count = 0;
    } else if (r->sub_count <= -4) {
        r->position--;
        r->sub_count = 0;
    }
}

class Encoder : public ::testing::Test {
protected:
    void SetUp() override {
        sim_gpio_reset();
        for (gpio_pin_t pin : {5, 6}) ASSERT_EQ(gpio_pin_configure(&board_gpio_p1, pin, GPIO_INPUT | GPIO_PULL_UP), 0);
        gpio_init_callback(&reader.cb, on_edge, (1u << 5) | (1u << 6));
        ASSERT_EQ(gpio_add_callback(&board_gpio_p1, &reader.cb), 0);
        for (gpio_pin_t pin : {5, 6})
            ASSERT_EQ(gpio_pin_interrupt_configure(&board_gpio_p1, pin, GPIO_INT_EDGE_BOTH), 0);
        reader.state = read_state();
    }
    void TearDown() override { sim_gpio_reset(); }
    knob_reader reader;
    encoder_model knob{"knob", board_pin{1, 5}, board_pin{1, 6}, board_pin{1, 7}};
};

TEST_F(Encoder, RestsHighAndADetentIsTheFourEdgesOfTheQuadratureCycle) {
    EXPECT_EQ(reader.state, 0b11);
    knob.turn(1, 1000);
    EXPECT_EQ(reader.states, (std::vector<uint8_t>{0b01, 0b00, 0b10, 0b11}));
    EXPECT_EQ(reader.position, 1);
    reader.states.clear();
    knob.turn(-1, 1000);
    EXPECT_EQ(reader.states, (std::vector<uint8_t>{0b10, 0b00, 0b01, 0b11}));
    EXPECT_EQ(reader.position, 0);
}

TEST_F(Encoder, EveryDetentCountsBothWaysAtAFastRate) {
    knob.turn(250, 20000);
    EXPECT_EQ(reader.position, 250);
    EXPECT_EQ(reader.states.size(), 1000u);  // each edge reached the handler
    knob.turn(-400, 20000);
    EXPECT_EQ(reader.position, -150);
    EXPECT_EQ(reader.sub_count, 0);
}

TEST_F(Encoder, AThousandDetentsAtAThousandPerSecondCountExactlyBothWays) {
    k_ticks_t start = k_uptime_ticks();
    knob.turn(1000, 1000);
    EXPECT_EQ(reader.position, 1000);
    knob.turn(-1000, 1000);
    EXPECT_EQ(reader.position, 0);
    EXPECT_EQ(reader.states.size(), 8000u);
    EXPECT_GE(k_uptime_ticks() - start, 2 * (3999 * 32768 / 4000));  // each turn's last edge 3999/4000 s in
}

TEST_F(Encoder, TheEdgesAreSpacedAtTheRateOnTheBoardsClock) {
    k_ticks_t start = k_uptime_ticks();
    knob.turn(8, 200);  // 32 edges, 1/800 s apart: the last 31/800 s after the first
    k_ticks_t took = k_uptime_ticks() - start;
    EXPECT_GE(took, 31 * 32768 / 800);
    EXPECT_EQ(reader.position, 8);
}

TEST_F(Encoder, ThePushSwitchIsAContactToGround) {
    ASSERT_EQ(gpio_pin_configure(&board_gpio_p1, 7, GPIO_INPUT | GPIO_PULL_UP), 0);
    ASSERT_NE(knob.push_switch(), nullptr);
    knob.push_switch()->press();
    EXPECT_EQ(gpio_pin_get(&board_gpio_p1, 7), 0);
    knob.push_switch()->release();
    EXPECT_EQ(gpio_pin_get(&board_gpio_p1, 7), 1);
}
}  // namespace
