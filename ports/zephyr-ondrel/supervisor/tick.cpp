// The port's tick and sleep: the 1024 Hz supervisor tick from an RTOS timer, and the main thread's
// idle wait on the `main_needed` event until a planned wake-up.
#include "rtos/kernel.h"
#include "supervisor/port.h"
#include "supervisor/shared/tick.h"

namespace {
constexpr k_ticks_t kernel_ticks_per_tick = 32;  // 32768 Hz kernel ticks, 1024 Hz supervisor ticks

struct k_timer tick_timer;
struct k_event main_needed;
// The planned wake-up; forever when none is planned. Only the main thread plans and sleeps.
k_timeout_t wake_timeout = K_FOREVER;
k_timepoint_t wake_timepoint = {K_TICKS_FOREVER};

void tick_expired(struct k_timer *) { supervisor_tick(); }
}  // namespace

void port_tick_init(void) {
    k_timer_init(&tick_timer, tick_expired, nullptr);
    k_event_init(&main_needed);
}

uint64_t port_get_raw_ticks(uint8_t *subticks) {
    k_ticks_t uptime = k_uptime_ticks();
    if (subticks != nullptr) *subticks = (uint8_t)(uptime % kernel_ticks_per_tick);
    return (uint64_t)(uptime / kernel_ticks_per_tick);
}

void port_enable_tick(void) {
    k_timer_start(&tick_timer, K_TICKS(kernel_ticks_per_tick), K_TICKS(kernel_ticks_per_tick));
}

void port_disable_tick(void) { k_timer_stop(&tick_timer); }

void port_interrupt_after_ticks(uint32_t ticks) {
    k_timeout_t timeout = K_TIMEOUT_ABS_TICKS(k_uptime_ticks() + (k_ticks_t)ticks * kernel_ticks_per_tick);
    k_timepoint_t tp = sys_timepoint_calc(timeout);
    if (sys_timepoint_cmp(tp, wake_timepoint) < 0) {
        wake_timeout = timeout;
        wake_timepoint = tp;
    }
}

void port_idle_until_interrupt(void) {
    // The bits are cleared after the wait, not before: a wake-up that arrives between the caller's last
    // look at its work and this wait must end the wait, or it would be lost until the planned wake-up.
    // A wake-up from before the caller's look only costs one extra pass of the caller's loop.
    k_event_wait(&main_needed, 0xFFFFFFFFu, false, wake_timeout);
    k_event_clear(&main_needed, 0xFFFFFFFFu);
    wake_timeout = K_FOREVER;
    wake_timepoint = k_timepoint_t{K_TICKS_FOREVER};
}

void port_wake_main_task(void) { k_event_set(&main_needed, 1); }

void port_background_task(void) {}
void port_start_background_tick(void) {}
void port_background_tick(void) {}
void port_finish_background_tick(void) {}
