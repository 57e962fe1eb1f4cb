// Auto-reload: a host write to the drive stops the running program, and the main cycle restarts it once
// the host has been quiet for more than 750 ms. Also the reason for the current run.
//
// State (single words, so the USB mass-storage thread may update it while the main thread reads it):
// `last_autoreload_trigger` is the millisecond tick of the most recent qualifying write, 0 when no reload
// is pending (a tick of 0 is stored as 1); `autoreload_suspended` is a mask of the reasons below;
// `autoreload_enabled` switches the whole mechanism.
#pragma once

#include <stdint.h>

enum : uint32_t {
    AUTORELOAD_SUSPEND_REPL = 1,
    AUTORELOAD_SUSPEND_BLE = 2,
    AUTORELOAD_SUSPEND_USB = 4,
    AUTORELOAD_SUSPEND_WEB = 8,
};

typedef enum {
    RUN_REASON_STARTUP = 0,
    RUN_REASON_AUTO_RELOAD = 1,
    RUN_REASON_SUPERVISOR_RELOAD = 2,
    RUN_REASON_REPL_RELOAD = 3,
} supervisor_run_reason_t;

void supervisor_set_run_reason(supervisor_run_reason_t reason);
supervisor_run_reason_t supervisor_get_run_reason(void);

// Sets the run reason, makes the interpreter's reload request its pending exception (raised at the next
// check point) and wakes the main thread.
void reload_initiate(supervisor_run_reason_t reason);

void autoreload_enable(void);  // also forgets a pending trigger
void autoreload_disable(void);
bool autoreload_is_enabled(void);
void autoreload_suspend(uint32_t mask);
void autoreload_resume(uint32_t mask);
// A qualifying write happened: ignored unless enabled and not suspended. The first trigger of a quiet
// period stops the running program (reload_initiate); later ones only move the time stamp.
void autoreload_trigger(void);
// True when a trigger is recorded, nothing suspends auto-reload and more than 750 ms have passed since it.
bool autoreload_ready(void);
bool autoreload_pending(void);
// Milliseconds until autoreload_ready() can first answer true, if no further write comes: 0 when it is
// ready or nothing is pending, `at_most` while reloads are suspended (a host write in progress).
uint32_t autoreload_ms_until_ready(uint32_t at_most);
void autoreload_reset(void);
