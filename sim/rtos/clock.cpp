// Kernel clock: uptime in ticks from the host's monotonic clock, time points, sleeping.
#include <errno.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include "rtos/kernel.h"
#include "sim/rtos/internal.h"

namespace {
// Uptime is the host's monotonic clock minus the instant stored here once, during static
// initialisation. Timeouts become absolute ticks in sim_timeout_deadline, and
// sim_tick_to_host_time turns a tick back into a host instant to sleep until. The two conversions
// round in opposite directions, so a sleeper that wakes finds its tick already reached.
struct timespec boot_time = [] {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts;
}();
}  // namespace

k_ticks_t k_uptime_ticks(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    int64_t sec = now.tv_sec - boot_time.tv_sec;
    int64_t nsec = now.tv_nsec - boot_time.tv_nsec;
    // Borrows a second: boot at 5.9 s and now at 7.1 s give 2 s and -800000000 ns, which becomes 1
    // s and 200000000 ns.
    if (nsec < 0) {
        nsec += 1000000000;
        sec -= 1;
    }
    // Rounded down: a tick has begun only when its full start time has passed.
    return sec * CONFIG_SYS_CLOCK_TICKS_PER_SEC + nsec * CONFIG_SYS_CLOCK_TICKS_PER_SEC / 1000000000;
}

int64_t k_uptime_get(void) { return k_uptime_ticks() * 1000 / CONFIG_SYS_CLOCK_TICKS_PER_SEC; }

struct timespec sim_tick_to_host_time(k_ticks_t tick) {
    // First host instant at which k_uptime_ticks() >= tick.
    int64_t sec = tick / CONFIG_SYS_CLOCK_TICKS_PER_SEC;
    int64_t rem = tick % CONFIG_SYS_CLOCK_TICKS_PER_SEC;
    // Rounds up: at 32768 ticks a second, tick 1 starts at 30517.6 ns, and waking at 30517 would
    // still read as tick 0.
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
    if (deadline == K_TICKS_FOREVER) {
        for (;;) pause();
    }
    struct timespec until = sim_tick_to_host_time(deadline);
    // The wake time is absolute, so restarting after a signal does not lengthen the sleep.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
    return 0;
}

int32_t k_msleep(int32_t ms) { return k_sleep(K_MSEC(ms)); }

void k_busy_wait(uint32_t usec) {
    k_ticks_t end = k_uptime_ticks() + ((k_ticks_t)usec * CONFIG_SYS_CLOCK_TICKS_PER_SEC + 999999) / 1000000;
    while (k_uptime_ticks() < end) {
    }
}

void k_yield(void) { sched_yield(); }
