// Shared between the parts of the RTOS stand-in; not for firmware code.
#pragma once

#include <pthread.h>
#include <time.h>

#include "rtos/kernel.h"

// Absolute uptime tick of a timeout (K_TICKS_FOREVER for forever).
k_ticks_t sim_timeout_deadline(k_timeout_t timeout);
// First host CLOCK_MONOTONIC instant at which the uptime reaches `tick`.
struct timespec sim_tick_to_host_time(k_ticks_t tick);

// Waits once on `cond` (created by sim_cond_init), whose `mutex` the caller holds, until it is signalled or
// `deadline` (K_TICKS_FOREVER: no limit). Answers false when the deadline has passed; true otherwise, which
// may also be a spurious wake-up, so callers look at their condition again. Every kernel wait goes through
// here, so the virtual clock knows which threads wait and until when.
bool sim_cond_wait_until(pthread_cond_t *cond, pthread_mutex_t *mutex, k_ticks_t deadline);
// Wakes every waiter of `cond` and counts them as running from now on. Call it with the condition's mutex
// held, after changing what the waiters look at.
void sim_cond_broadcast(pthread_cond_t *cond);
void sim_cond_init(pthread_cond_t *cond);

// Board threads: the firmware's threads and the simulation's own (timers, devices). The creator calls
// sim_board_thread_spawning before it starts one (so the new thread counts as running from then on), the
// thread calls sim_board_thread_started first and sim_board_thread_ended last (the creator calls it instead
// when the thread could not be started).
void sim_board_thread_spawning(void);
void sim_board_thread_started(void);
void sim_board_thread_ended(void);
// Around a board thread's blocking wait on the host's outside world (a read of the console): meanwhile
// the thread does not count as running.
void sim_outside_wait_begin(void);
void sim_outside_wait_end(void);
// An outside source that may have an event ready for the board: while `has_event` answers true the
// virtual clock does not jump. It must not take locks; it is asked whenever the clock could jump.
void sim_clock_add_wake_source(bool (*has_event)(void));
// An outside source opens (the console's input) or closes (its end of input). While one is open, a wait of
// a thread that awaits the outside (sim_clock_await_outside) keeps the clock from jumping.
void sim_outside_source_open(bool open);
// Moves the uptime forward by `ticks` (the virtual clock's jump).
void sim_clock_advance(k_ticks_t ticks);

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

// Starts a detached host thread running fn(arg): true, or false when it could not be started.
bool sim_start_detached(void *(*fn)(void *), void *arg);
