// The supervisor tick, the millisecond clocks and the delay that keeps background work running.
#include "supervisor/shared/tick.h"

#include "common-hal/microcontroller/interrupts.h"
#include "py/hal.h"
#include "py/state.h"
#include "supervisor/background_callback.h"
#include "supervisor/filesystem.h"
#include "supervisor/port.h"
#include "shared-module/displayio/__init__.h"

namespace {
constexpr uint64_t subticks_per_tick = 32;

int tick_enable_count = 0;  // guarded by the critical section
background_callback_t tick_callback;
volatile uint64_t last_finished_tick = 0;

// Runs from the callback queue, outside the interrupt. The tick is stamped after the display and
// filesystem work, so last_finished_tick moves only once that work is done.
void supervisor_background_tick(void *) {
    port_start_background_tick();
    displayio_background();
    filesystem_background();
    port_background_tick();
    last_finished_tick = port_get_raw_ticks(nullptr);
    port_finish_background_tick();
}

// Ticks and subticks come from one port call so that they belong to the same instant: 3 ticks and
// 5 subticks give 101.
uint64_t now_in_subticks() {
    uint8_t subticks = 0;
    uint64_t ticks = port_get_raw_ticks(&subticks);
    return ticks * subticks_per_tick + subticks;
}
}  // namespace

// Runs in the interrupt, so only the filesystem's tick is handled here; the longer work waits for
// background_callback_run_all.
void supervisor_tick(void) {
    filesystem_tick();
    background_callback_add(&tick_callback, supervisor_background_tick, nullptr);
}

uint64_t supervisor_ticks_ms64(void) { return port_get_raw_ticks(nullptr) * 1000 / 1024; }

// Wraps to 0 after about 49.7 days, so compare times by unsigned subtraction.
uint32_t supervisor_ticks_ms32(void) { return (uint32_t)supervisor_ticks_ms64(); }

uint64_t supervisor_last_finished_tick(void) { return last_finished_tick; }

// The count and the port's timer change inside one critical section, so they cannot disagree;
// nested users only raise the count.
void supervisor_enable_tick(void) {
    common_hal_mcu_disable_interrupts();
    if (tick_enable_count == 0) {
        port_enable_tick();
    }
    tick_enable_count++;
    common_hal_mcu_enable_interrupts();
}

void supervisor_disable_tick(void) {
    common_hal_mcu_disable_interrupts();
    if (tick_enable_count > 0) {
        tick_enable_count--;
    }
    if (tick_enable_count == 0) {
        port_disable_tick();
    }
    common_hal_mcu_enable_interrupts();
}

void supervisor_delay_ms(uint32_t ms) {
    uint64_t start = now_in_subticks();
    // The 64-bit cast keeps long waits from overflowing. 10 ms becomes 327 subticks: up to 10
    // whole ticks can be slept and the last 7 are polled.
    uint64_t end = start + (uint64_t)ms * 32768 / 1000;
    // Signed, so that a deadline already passed gives a negative number and ends the loop.
    int64_t remaining = (int64_t)(end - start);
    while (remaining >= 1) {
        if (hv_hal_is_interrupted()) return;
        background_callback_run_all();
        if (hv_hal_is_interrupted()) return;
        // Measured again because the background work may have used up part of the wait.
        remaining = (int64_t)(end - now_in_subticks());
        if (remaining >= (int64_t)subticks_per_tick) {
            port_interrupt_after_ticks((uint32_t)(remaining / subticks_per_tick));
            port_idle_until_interrupt();
        }
        remaining = (int64_t)(end - now_in_subticks());
    }
}
