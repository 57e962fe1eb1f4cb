// Kernel clock: uptime in ticks from the host's monotonic clock plus the time the virtual clock skipped,
// time points, sleeping.
#include <pthread.h>
#include <sched.h>
#include <time.h>

#include "rtos/kernel.h"
#include "sim/rtos/internal.h"

namespace {
struct timespec boot_time = [] {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts;
}();
// Ticks the virtual clock jumped over; only grows.
k_ticks_t skipped = 0;

k_ticks_t host_ticks() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    int64_t sec = now.tv_sec - boot_time.tv_sec;
    int64_t nsec = now.tv_nsec - boot_time.tv_nsec;
    if (nsec < 0) {
        nsec += 1000000000;
        sec -= 1;
    }
    // Rounded down: a tick has begun only when its full start time has passed.
    return sec * CONFIG_SYS_CLOCK_TICKS_PER_SEC + nsec * CONFIG_SYS_CLOCK_TICKS_PER_SEC / 1000000000;
}

pthread_mutex_t sleep_mutex = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t sleep_cond;
pthread_once_t sleep_once = PTHREAD_ONCE_INIT;
void sleep_init() { sim_cond_init(&sleep_cond); }
}  // namespace

k_ticks_t k_uptime_ticks(void) {
    // The host's part first: a jump between the two reads can only make the answer larger, never smaller
    // than an earlier one.
    k_ticks_t host = host_ticks();
    return host + __atomic_load_n(&skipped, __ATOMIC_ACQUIRE);
}

void sim_clock_advance(k_ticks_t ticks) {
    if (ticks > 0) __atomic_add_fetch(&skipped, ticks, __ATOMIC_RELEASE);
}

int64_t k_uptime_get(void) { return k_uptime_ticks() * 1000 / CONFIG_SYS_CLOCK_TICKS_PER_SEC; }

struct timespec sim_tick_to_host_time(k_ticks_t tick) {
    // First host instant at which k_uptime_ticks() >= tick, with the ticks skipped so far.
    tick -= __atomic_load_n(&skipped, __ATOMIC_ACQUIRE);
    if (tick < 0) tick = 0;
    int64_t sec = tick / CONFIG_SYS_CLOCK_TICKS_PER_SEC;
    int64_t rem = tick % CONFIG_SYS_CLOCK_TICKS_PER_SEC;
    int64_t nsec = (rem * 1000000000 + CONFIG_SYS_CLOCK_TICKS_PER_SEC - 1) / CONFIG_SYS_CLOCK_TICKS_PER_SEC;
    struct timespec ts;
    ts.tv_sec = boot_time.tv_sec + sec;
    ts.tv_nsec = boot_time.tv_nsec + nsec;
    while (ts.tv_nsec >= 1000000000) {
        ts.tv_nsec -= 1000000000;
        ts.tv_sec += 1;
    }
    return ts;
}

k_ticks_t sim_timeout_deadline(k_timeout_t timeout) {
    if (k_timeout_is_forever(timeout)) return K_TICKS_FOREVER;
    // Absolute timeouts are stored as negative numbers: -2 is tick 0 and -102 is tick 100.
    if (k_timeout_is_absolute(timeout)) return -2 - timeout.ticks;
    return k_uptime_ticks() + timeout.ticks;
}

k_timepoint_t sys_timepoint_calc(k_timeout_t timeout) { return k_timepoint_t{sim_timeout_deadline(timeout)}; }

k_timeout_t sys_timepoint_timeout(k_timepoint_t tp) {
    if (tp.tick == K_TICKS_FOREVER) return K_FOREVER;
    k_ticks_t left = tp.tick - k_uptime_ticks();
    // A deadline already passed gives 0, because a negative count would be read as another kind of
    // timeout.
    return K_TICKS(left > 0 ? left : 0);
}

int32_t k_sleep(k_timeout_t timeout) {
    k_ticks_t deadline = sim_timeout_deadline(timeout);
    pthread_once(&sleep_once, sleep_init);
    pthread_mutex_lock(&sleep_mutex);
    // Nothing signals the sleepers' condition except the clock: every wake-up is checked against the deadline.
    while (sim_cond_wait_until(&sleep_cond, &sleep_mutex, deadline)) {
    }
    pthread_mutex_unlock(&sleep_mutex);
    return 0;
}

int32_t k_msleep(int32_t ms) { return k_sleep(K_MSEC(ms)); }

void k_busy_wait(uint32_t usec) {
    k_ticks_t end = k_uptime_ticks() + ((k_ticks_t)usec * CONFIG_SYS_CLOCK_TICKS_PER_SEC + 999999) / 1000000;
    while (k_uptime_ticks() < end) {
    }
}

void k_yield(void) { sched_yield(); }
