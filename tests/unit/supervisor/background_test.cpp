// Background callbacks, the tick and the delay that keeps background work running.
#include <gtest/gtest.h>

#include <string>

#include "common-hal/microcontroller/interrupts.h"
#include "py/hal.h"
#include "py/state.h"
#include "rtos/kernel.h"
#include "supervisor/background_callback.h"
#include "supervisor/port.h"
#include "supervisor/shared/tick.h"

namespace {

std::string trace;
void append(void *data) { trace += (const char *)data; }

class Background : public ::testing::Test {
protected:
    static void SetUpTestSuite() { port_init(); }
    void SetUp() override {
        background_callback_reset();
        background_callback_run_all();
        trace.clear();
    }
};

TEST_F(Background, QueuedTwiceRunsOnceInQueueOrder) {
    background_callback_t a{}, b{};
    background_callback_add(&a, append, (void *)"a");
    background_callback_add(&b, append, (void *)"b");
    background_callback_add(&a, append, (void *)"a");
    background_callback_run_all();
    EXPECT_EQ(trace, "ab");
    background_callback_run_all();
    EXPECT_EQ(trace, "ab");
}

background_callback_t self_queuing{};
void queue_self(void *) {
    trace += "s";
    background_callback_add_core(&self_queuing);
}

TEST_F(Background, SelfQueuingRunsOncePerDrain) {
    background_callback_add(&self_queuing, queue_self, nullptr);
    background_callback_run_all();
    EXPECT_EQ(trace, "s");
    background_callback_run_all();
    EXPECT_EQ(trace, "ss");
    self_queuing.fun = nullptr;  // leave it queued but harmless
}

background_callback_t inner{};
void nested_drain(void *) {
    trace += "outer";
    background_callback_add(&inner, append, (void *)"inner");
    background_callback_run_all();  // a nested drain does nothing
}

TEST_F(Background, NestedDrainDoesNothing) {
    background_callback_t outer{};
    background_callback_add(&outer, nested_drain, nullptr);
    background_callback_run_all();
    EXPECT_EQ(trace, "outer");
    background_callback_run_all();
    EXPECT_EQ(trace, "outerinner");
}

TEST_F(Background, PreventionHoldsTheQueueUntilAllowed) {
    background_callback_t a{}, b{};
    background_callback_prevent();
    background_callback_add(&a, append, (void *)"a");
    background_callback_add(&b, append, (void *)"b");
    background_callback_run_all();
    EXPECT_EQ(trace, "");
    background_callback_allow();
    background_callback_run_all();
    EXPECT_EQ(trace, "ab");
}

TEST_F(Background, ResetKeepsStaticRecords) {
    static background_callback_t kept{};
    background_callback_add(&kept, append, (void *)"kept");
    background_callback_reset();
    background_callback_run_all();
    EXPECT_EQ(trace, "kept");
}

// The machine's check point reads only the pending flag inline: every way work gets queued (from a drain,
// while drains are prevented, kept over a reset) must leave the flag set until that work has run.
TEST_F(Background, CheckPointRunsEverythingQueued) {
    EXPECT_EQ(hv_hal_background_pending, 0);
    hv_hal_check_point();
    EXPECT_EQ(trace, "");

    background_callback_t a{}, outer{};
    background_callback_add(&a, append, (void *)"a");
    hv_hal_check_point();
    EXPECT_EQ(trace, "a");

    background_callback_add(&outer, nested_drain, nullptr);
    hv_hal_check_point();
    EXPECT_EQ(trace, "aouter");
    hv_hal_check_point();
    EXPECT_EQ(trace, "aouterinner");

    background_callback_add(&self_queuing, queue_self, nullptr);
    hv_hal_check_point();
    hv_hal_check_point();
    EXPECT_EQ(trace, "aouterinnerss");
    self_queuing.fun = nullptr;
    hv_hal_check_point();
    EXPECT_EQ(hv_hal_background_pending, 0);

    background_callback_prevent();
    background_callback_add(&a, append, (void *)"p");
    hv_hal_check_point();
    EXPECT_EQ(trace, "aouterinnerss");
    background_callback_allow();
    hv_hal_check_point();
    EXPECT_EQ(trace, "aouterinnerssp");

    static background_callback_t kept{};
    background_callback_add(&kept, append, (void *)"k");
    background_callback_reset();
    hv_hal_check_point();
    EXPECT_EQ(trace,
        "aouterinnerssp"
        "k");
    EXPECT_EQ(hv_hal_background_pending, 0);
}

TEST_F(Background, MillisecondClock) {
    // ms64 = raw ticks * 1000 / 1024: check it against the raw tick count read around it.
    uint64_t before = port_get_raw_ticks(nullptr);
    uint64_t ms = supervisor_ticks_ms64();
    uint64_t after = port_get_raw_ticks(nullptr);
    EXPECT_GE(ms, before * 1000 / 1024);
    EXPECT_LE(ms, after * 1000 / 1024);
}

TEST_F(Background, DelayRunsQueuedCallbacks) {
    background_callback_t a{};
    background_callback_add(&a, append, (void *)"a");
    hv_hal_delay_ms(0);  // a zero delay runs nothing
    EXPECT_EQ(trace, "");
    uint64_t start = supervisor_ticks_ms64();
    hv_hal_delay_ms(30);
    EXPECT_EQ(trace, "a");
    EXPECT_GE(supervisor_ticks_ms64() - start, 29u);
}

void make_exception_pending(struct k_timer *) {
    // Any non-null word stands for the exception object here; the delay only looks at whether one is set.
    // Whoever raises asynchronously wakes the main thread, as the console's interrupt character does.
    HV_STATE_THREAD(hv_pending_exception) = HV_OBJ_FROM_WORD(0x1000);
    port_wake_main_task();
}

TEST_F(Background, DelayEndsEarlyWhenAnExceptionBecomesPending) {
    struct k_timer timer;
    k_timer_init(&timer, make_exception_pending, nullptr);
    k_timer_start(&timer, K_MSEC(20), K_NO_WAIT);
    uint64_t start = supervisor_ticks_ms64();
    hv_hal_delay_ms(1000);
    uint64_t waited = supervisor_ticks_ms64() - start;
    EXPECT_TRUE(hv_hal_is_interrupted());
    EXPECT_GE(waited, 19u);
    EXPECT_LT(waited, 900u) << "the delay ran on although an exception was pending";
    HV_STATE_THREAD(hv_pending_exception) = HV_OBJ_NULL;
}

TEST_F(Background, WakeUpJustBeforeTheIdleWaitIsNotLost) {
    port_wake_main_task();
    port_interrupt_after_ticks(10 * 1024);  // ten seconds
    uint64_t start = supervisor_ticks_ms64();
    port_idle_until_interrupt();
    EXPECT_LT(supervisor_ticks_ms64() - start, 5000u);
}

int ticks_seen = 0;
TEST_F(Background, TickQueuesBackgroundTickWhileEnabled) {
    uint64_t before = supervisor_last_finished_tick();
    supervisor_enable_tick();
    hv_hal_delay_ms(20);
    supervisor_disable_tick();
    EXPECT_GT(supervisor_last_finished_tick(), before);
    uint64_t stopped_at = supervisor_last_finished_tick();
    hv_hal_delay_ms(10);
    background_callback_run_all();
    // At most one tick that was already queued when the timer stopped may still run.
    EXPECT_LE(supervisor_last_finished_tick() - stopped_at, 40u);
    supervisor_disable_tick();  // with the count at 0 it stays 0
    (void)ticks_seen;
}

TEST_F(Background, CriticalSectionNests) {
    common_hal_mcu_disable_interrupts();
    common_hal_mcu_disable_interrupts();
    common_hal_mcu_enable_interrupts();
    common_hal_mcu_enable_interrupts();
    // Queuing from inside a critical section works (the section nests).
    background_callback_t a{};
    common_hal_mcu_disable_interrupts();
    background_callback_add(&a, append, (void *)"a");
    common_hal_mcu_enable_interrupts();
    background_callback_run_all();
    EXPECT_EQ(trace, "a");
}

}  // namespace
