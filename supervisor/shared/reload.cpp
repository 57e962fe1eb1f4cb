// Auto-reload state and the run reason.
#include "supervisor/reload.h"

#include "py/obj.h"
#include "py/state.h"
#include "supervisor/port.h"
#include "supervisor/shared/tick.h"

namespace {
// Quiet time after the last write before the program restarts.
constexpr uint32_t autoreload_delay_ms = 750;

volatile uint32_t last_autoreload_trigger = 0;
volatile uint32_t autoreload_suspended = 0;
volatile bool autoreload_enabled = false;
volatile supervisor_run_reason_t run_reason = RUN_REASON_STARTUP;
}  // namespace

void supervisor_set_run_reason(supervisor_run_reason_t reason) { run_reason = reason; }
supervisor_run_reason_t supervisor_get_run_reason(void) { return run_reason; }

void reload_initiate(supervisor_run_reason_t reason) {
    supervisor_set_run_reason(reason);
    HV_STATE_THREAD(hv_pending_exception) = HV_OBJ_FROM_PTR(&HV_STATE_VM(hv_reload_exception));
    port_wake_main_task();
}

void autoreload_enable(void) {
    autoreload_enabled = true;
    last_autoreload_trigger = 0;
}

void autoreload_disable(void) { autoreload_enabled = false; }
bool autoreload_is_enabled(void) { return autoreload_enabled; }

// The mask is changed from the main thread (REPL) and the mass-storage thread (USB); the atomic
// read-modify-write keeps one from undoing the other's bit.
void autoreload_suspend(uint32_t mask) { __atomic_fetch_or(&autoreload_suspended, mask, __ATOMIC_SEQ_CST); }
void autoreload_resume(uint32_t mask) { __atomic_fetch_and(&autoreload_suspended, ~mask, __ATOMIC_SEQ_CST); }

void autoreload_trigger(void) {
    if (!autoreload_enabled || autoreload_suspended != 0) return;
    uint32_t previous = last_autoreload_trigger;
    uint32_t now = supervisor_ticks_ms32();
    last_autoreload_trigger = now != 0 ? now : 1;
    if (previous == 0) reload_initiate(RUN_REASON_AUTO_RELOAD);
}

bool autoreload_ready(void) {
    uint32_t trigger = last_autoreload_trigger;
    if (trigger == 0 || autoreload_suspended != 0) return false;
    // Signed: a write stamped in the clock's first millisecond is kept as 1, one ahead of the clock; an
    // unsigned difference would read that as some 49 days passed and restart at once.
    return (int32_t)(supervisor_ticks_ms32() - trigger) > (int32_t)autoreload_delay_ms;
}

bool autoreload_pending(void) { return last_autoreload_trigger != 0; }

uint32_t autoreload_ms_until_ready(uint32_t at_most) {
    uint32_t trigger = last_autoreload_trigger;
    if (trigger == 0) return 0;
    if (autoreload_suspended != 0) return at_most;
    int32_t quiet = (int32_t)(supervisor_ticks_ms32() - trigger);
    if (quiet > (int32_t)autoreload_delay_ms) return 0;
    // Ready once more than the delay has passed: one millisecond beyond it.
    uint32_t left = (uint32_t)((int32_t)autoreload_delay_ms - quiet) + 1;
    return left < at_most ? left : at_most;
}
void autoreload_reset(void) { last_autoreload_trigger = 0; }
