// Pin edge interrupts and line watchers of the simulated GPIO controller.
#include <gtest/gtest.h>

#include <vector>

#include "rtos/board.h"
#include "rtos/drivers/gpio.h"
#include "rtos/kernel.h"
#include "sim/devices/gpio.h"

namespace {
// Changes pin levels on the simulated GPIO controller and checks which changes reach a registered
// callback or a line watcher. listen() wires one pin to record(), which runs inside the call that
// moves the pin and appends to the fixture's recorder, so a test can check the result on the very
// next line. The callback has to stay the first member, because record() casts the callback
// pointer back to the whole recorder. Controller state outlives a single test, hence the reset on
// both sides of each one.
struct recorder {
    gpio_callback cb;
    std::vector<gpio_port_pins_t> calls;
    std::vector<int> levels;  // the pin's level as the handler read it
    bool in_isr = true;
    gpio_pin_t pin = 0;
};

void record(const struct device *port, struct gpio_callback *cb, gpio_port_pins_t pins) {
    recorder *r = (recorder *)cb;  // cb is the first member
    r->calls.push_back(pins);
    r->levels.push_back(gpio_pin_get_raw(port, r->pin));
    // Sticky: one call outside interrupt context leaves it false. It starts true, so it means
    // something only once calls is known to be non-empty.
    r->in_isr = r->in_isr && k_is_in_isr();
}

class PinInterrupts : public ::testing::Test {
protected:
    void SetUp() override { sim_gpio_reset(); }
    void TearDown() override { sim_gpio_reset(); }
    recorder rec{};
    // Edges are enabled last, so the pull-up raising the line during configuration is not recorded
    // as one.
    void listen(gpio_pin_t pin, gpio_flags_t edges) {
        rec.pin = pin;
        gpio_init_callback(&rec.cb, record, 1u << pin);
        ASSERT_EQ(gpio_pin_configure(&board_gpio_p1, pin, GPIO_INPUT | GPIO_PULL_UP), 0);
        ASSERT_EQ(gpio_add_callback(&board_gpio_p1, &rec.cb), 0);
        ASSERT_EQ(gpio_pin_interrupt_configure(&board_gpio_p1, pin, edges), 0);
    }
};

TEST_F(PinInterrupts, BothEdgesRunTheHandlerInInterruptContextBeforeTheChangeReturns) {
    listen(5, GPIO_INT_EDGE_BOTH);
    sim_gpio_drive(1, 5, 0);
    ASSERT_EQ(rec.calls.size(), 1u);  // already ran: the drive call has returned
    EXPECT_EQ(rec.calls[0], 1u << 5);
    EXPECT_EQ(rec.levels[0], 0);
    sim_gpio_drive(1, 5, -1);  // released: the pull-up raises it
    ASSERT_EQ(rec.calls.size(), 2u);
    EXPECT_EQ(rec.levels[1], 1);
    EXPECT_TRUE(rec.in_isr);
    EXPECT_FALSE(k_is_in_isr());
}

TEST_F(PinInterrupts, OnlyTheEnabledEdgeAndARealChangeInterrupt) {
    // The counts are cumulative: with both edges enabled the fall makes 1 and the rise makes it 2,
    // while rising alone gives 0, then 1.
    struct {
        gpio_flags_t flags;
        size_t after_fall, after_rise;
    } cases[] = {{GPIO_INT_EDGE_FALLING, 1, 1}, {GPIO_INT_EDGE_RISING, 0, 1}, {GPIO_INT_EDGE_BOTH, 1, 2},
        {GPIO_INT_DISABLE, 0, 0}};
    for (const auto &c : cases) {
        // The controller is reset before rec is overwritten, because the previous round registered
        // rec.cb with it.
        sim_gpio_reset();
        rec = recorder{};
        // Enabled first and then disabled, so the zero counts show that disabling takes effect.
        if (c.flags == GPIO_INT_DISABLE) {
            listen(6, GPIO_INT_EDGE_BOTH);
            ASSERT_EQ(gpio_pin_interrupt_configure(&board_gpio_p1, 6, GPIO_INT_DISABLE), 0);
        } else {
            listen(6, c.flags);
        }
        sim_gpio_drive(1, 6, 0);
        sim_gpio_drive(1, 6, 0);  // no change, no edge
        EXPECT_EQ(rec.calls.size(), c.after_fall) << c.flags;
        sim_gpio_drive(1, 6, 1);
        EXPECT_EQ(rec.calls.size(), c.after_rise) << c.flags;
    }
}

TEST_F(PinInterrupts, ACallbackSeesOnlyThePinsOfItsMaskAndCanBeRemoved) {
    listen(7, GPIO_INT_EDGE_BOTH);
    ASSERT_EQ(gpio_pin_configure(&board_gpio_p1, 8, GPIO_INPUT | GPIO_PULL_UP), 0);
    // Pin 8's interrupt is really on, so the silence below comes from the callback's mask, which
    // holds bit 7 only.
    ASSERT_EQ(gpio_pin_interrupt_configure(&board_gpio_p1, 8, GPIO_INT_EDGE_BOTH), 0);
    sim_gpio_drive(1, 8, 0);  // another pin's edge
    EXPECT_TRUE(rec.calls.empty());
    ASSERT_EQ(gpio_remove_callback(&board_gpio_p1, &rec.cb), 0);
    EXPECT_EQ(gpio_remove_callback(&board_gpio_p1, &rec.cb), -EINVAL);
    sim_gpio_drive(1, 7, 0);
    EXPECT_TRUE(rec.calls.empty());
}

TEST_F(PinInterrupts, TheFirmwaresOwnOutputMakesEdgesToo) {
    rec.pin = 9;
    gpio_init_callback(&rec.cb, record, 1u << 9);
    // listen() would make the pin an input. Starting the output low makes the later set to 1 a
    // rising edge.
    ASSERT_EQ(gpio_pin_configure(&board_gpio_p1, 9, GPIO_OUTPUT | GPIO_OUTPUT_INIT_LOW), 0);
    ASSERT_EQ(gpio_add_callback(&board_gpio_p1, &rec.cb), 0);
    ASSERT_EQ(gpio_pin_interrupt_configure(&board_gpio_p1, 9, GPIO_INT_EDGE_RISING), 0);
    ASSERT_EQ(gpio_pin_set(&board_gpio_p1, 9, 1), 0);
    ASSERT_EQ(rec.calls.size(), 1u);
    EXPECT_EQ(rec.levels[0], 1);
}

TEST_F(PinInterrupts, BadInterruptConfigurationsAreRefused) {
    EXPECT_EQ(gpio_pin_interrupt_configure(&board_gpio_p1, 16, GPIO_INT_EDGE_BOTH), -EINVAL);
    // Level interrupts: this controller senses edges only.
    EXPECT_EQ(gpio_pin_interrupt_configure(&board_gpio_p1, 1, GPIO_INT_ENABLE | GPIO_INT_LOW_0), -EINVAL);
    // Zero flags are not a way to disable: GPIO_INT_DISABLE is a request of its own and is
    // accepted.
    EXPECT_EQ(gpio_pin_interrupt_configure(&board_gpio_p1, 1, 0), -EINVAL);
}

struct line_log {
    std::vector<int> levels;
    std::vector<k_ticks_t> ticks;
};
void log_line(void *ctx, int, int, int level, k_ticks_t ticks) {
    ((line_log *)ctx)->levels.push_back(level);
    ((line_log *)ctx)->ticks.push_back(ticks);
}

TEST_F(PinInterrupts, WatchersSeeEveryChangeOfADrivenLineWithTheBoardsTime) {
    line_log log;
    ASSERT_TRUE(sim_gpio_watch(0, 29, log_line, &log));
    k_ticks_t before = k_uptime_ticks();
    ASSERT_EQ(gpio_pin_configure(&board_gpio_p0, 29, GPIO_OUTPUT | GPIO_OUTPUT_INIT_HIGH), 0);
    gpio_pin_set_raw(&board_gpio_p0, 29, 1);  // no change: nothing to tell
    gpio_pin_set_raw(&board_gpio_p0, 29, 0);
    gpio_pin_configure(&board_gpio_p0, 29, GPIO_OUTPUT | GPIO_OPEN_DRAIN);  // latch 0: still pulls low
    gpio_pin_set_raw(&board_gpio_p0, 29, 1);                                // lets go
    gpio_pin_configure(&board_gpio_p0, 29, GPIO_INPUT);
    sim_gpio_unwatch(log_line, &log);
    gpio_pin_configure(&board_gpio_p0, 29, GPIO_OUTPUT | GPIO_OUTPUT_INIT_LOW);
    // High gives 1 and low gives 0; open drain with latch 0 keeps the line low, so nothing is
    // reported. Latch 1 releases it, giving -1, and as an input it stays undriven. The final low
    // comes after the unwatch.
    EXPECT_EQ(log.levels, (std::vector<int>{1, 0, -1}));
    for (k_ticks_t t : log.ticks) EXPECT_GE(t, before);
}
}  // namespace
