// Kernel timers. One host thread keeps the active timers ordered by deadline and runs each expiry
// function in interrupt context once the uptime has reached its deadline (never earlier).
#include <pthread.h>

#include "rtos/kernel.h"
#include "sim/rtos/internal.h"
#include "sim/rtos/sim.h"

namespace {
// Released around expiry and stop functions, so these may start or stop timers themselves without
// deadlock.
pthread_mutex_t queue_mutex = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t queue_cond;
pthread_once_t queue_once = PTHREAD_ONCE_INIT;
// Active timers in order of deadline (ties in order of starting); guarded by queue_mutex.
k_timer *active_head = nullptr;

// Walks the links rather than the timers, so removing the head needs no special case. Call with
// queue_mutex held.
void unlink(k_timer *timer) {
    for (k_timer **p = &active_head; *p != nullptr; p = &(*p)->next_active) {
        if (*p == timer) {
            *p = timer->next_active;
            break;
        }
    }
    timer->next_active = nullptr;
    timer->active = false;
}

// The timer must not be in the list already, or its link would be overwritten and the chain
// broken; callers unlink first.
void insert(k_timer *timer) {
    k_timer **p = &active_head;
    while (*p != nullptr && (*p)->deadline <= timer->deadline) p = &(*p)->next_active;
    timer->next_active = *p;
    *p = timer;
    timer->active = true;
}

void run_expiry(void *arg) {
    k_timer *timer = (k_timer *)arg;
    // Without an expiry function the timer still counts in `status`.
    if (timer->expiry_fn != nullptr) timer->expiry_fn(timer);
}

void *timer_thread(void *) {
    sim_board_thread_started();
    pthread_mutex_lock(&queue_mutex);
    for (;;) {
        if (active_head == nullptr) {
            sim_cond_wait_until(&queue_cond, &queue_mutex, K_TICKS_FOREVER);
            continue;
        }
        k_timer *timer = active_head;
        if (k_uptime_ticks() < timer->deadline) {
            // A newly started timer cuts this wait short. The loop then reads the head afresh, as
            // it may be another timer by now.
            sim_cond_wait_until(&queue_cond, &queue_mutex, timer->deadline);
            continue;
        }
        unlink(timer);
        timer->status++;
        if (timer->period > 0) {
            // Counts from the old deadline, not from now, so delays do not add up: deadline 100
            // with period 10, handled at 103, is next due at 110.
            timer->deadline += timer->period;
            // Queued again before the expiry function runs, so that function can stop its own
            // timer.
            insert(timer);
        }
        pthread_mutex_unlock(&queue_mutex);
        sim_run_in_isr(run_expiry, timer);
        pthread_mutex_lock(&queue_mutex);
    }
    return nullptr;
}

void queue_init() {
    // Must come before the thread that waits on the condition.
    sim_cond_init(&queue_cond);
    pthread_t thread;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    sim_board_thread_spawning();
    // If no thread came up, the spawning call is balanced here.
    if (pthread_create(&thread, &attr, timer_thread, nullptr) != 0) sim_board_thread_ended();
    pthread_attr_destroy(&attr);
}
}  // namespace

void sim_timers_start(void) { pthread_once(&queue_once, queue_init); }

void k_timer_init(struct k_timer *timer, k_timer_expiry_t expiry_fn, k_timer_stop_t stop_fn) {
    timer->expiry_fn = expiry_fn;
    timer->stop_fn = stop_fn;
    timer->deadline = 0;
    timer->period = 0;
    timer->status = 0;
    timer->active = false;
    timer->user_data = nullptr;
    timer->next_active = nullptr;
}

void k_timer_start(struct k_timer *timer, k_timeout_t duration, k_timeout_t period) {
    sim_timers_start();
    pthread_mutex_lock(&queue_mutex);
    // A restart changes the deadline and so the place in the list.
    if (timer->active) unlink(timer);
    timer->deadline = sim_timeout_deadline(duration);
    // A forever or absolute period makes the timer fire once, as 0 does.
    timer->period = (k_timeout_is_forever(period) || k_timeout_is_absolute(period)) ? 0 : period.ticks;
    timer->status = 0;
    // With a forever duration the timer stays out of the list and does not fire.
    if (timer->deadline != K_TICKS_FOREVER) {
        insert(timer);
        sim_cond_broadcast(&queue_cond);
    }
    pthread_mutex_unlock(&queue_mutex);
}

void k_timer_stop(struct k_timer *timer) {
    pthread_mutex_lock(&queue_mutex);
    bool was_active = timer->active;
    if (was_active) unlink(timer);
    pthread_mutex_unlock(&queue_mutex);
    // Skipped for a timer not queued, such as a one-shot that has fired.
    if (was_active && timer->stop_fn != nullptr) timer->stop_fn(timer);
}

uint32_t k_timer_status_get(struct k_timer *timer) {
    pthread_mutex_lock(&queue_mutex);
    uint32_t status = timer->status;
    // Reading resets the count, so each call reports the expiries since the last one or since the
    // start.
    timer->status = 0;
    pthread_mutex_unlock(&queue_mutex);
    return status;
}
