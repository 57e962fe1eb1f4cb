// The supervisor's time base and the 1024 Hz tick, switched on only while some user needs it.
// A tick is 1/1024 s; a subtick is 1/32768 s, 32 per tick.
#pragma once

#include <stdint.h>

// Called by the port at every tick, in the tick timer's interrupt context.
void supervisor_tick(void);
// Counted switch of the periodic tick; each enable needs one disable.
void supervisor_enable_tick(void);
void supervisor_disable_tick(void);

// Milliseconds since start: (raw ticks * 1000) / 1024, rounded down.
uint64_t supervisor_ticks_ms64(void);
uint32_t supervisor_ticks_ms32(void);
// Raw tick count at the end of the last background tick.
uint64_t supervisor_last_finished_tick(void);

// Waits `ms` milliseconds, running background work and sleeping in between.
// Returns early when an exception becomes pending (the caller's next check point raises it).
// (The core reaches it as hv_hal_delay_ms.)
void supervisor_delay_ms(uint32_t ms);
