// Shared between the parts of the RTOS stand-in; not for firmware code.
#pragma once

#include <pthread.h>
#include <time.h>

#include "rtos/kernel.h"

// Absolute uptime tick of a timeout (K_TICKS_FOREVER for forever).
k_ticks_t sim_timeout_deadline(k_timeout_t timeout);
// First host CLOCK_MONOTONIC instant at which the uptime reaches `tick`.
struct timespec sim_tick_to_host_time(k_ticks_t tick);

// Waits on `cond` (created with a CLOCK_MONOTONIC clock) until `deadline` (K_TICKS_FOREVER: no limit).
// Answers false when the deadline passed.
bool sim_cond_wait_until(pthread_cond_t *cond, pthread_mutex_t *mutex, k_ticks_t deadline);
void sim_cond_init(pthread_cond_t *cond);

// A mutex and condition pair, the host state behind every waitable kernel object.
struct sim_waitable {
    pthread_mutex_t mutex;
    pthread_cond_t cond;
};
// Lazily creates the host state of a kernel object whose `impl` pointer is still null.
// Objects that were never initialised (zero-filled statics) get theirs on first use.
sim_waitable *sim_waitable_of(void **impl);
// Makes fresh host state for an init call, whatever `impl` held.
sim_waitable *sim_waitable_new(void **impl);

void sim_timers_start(void);
