// Kernel waits and the virtual clock.
//
// Every wait of a kernel object goes through sim_cond_wait_until, which keeps a record of the waits in
// progress and counts the board's threads that are not waiting (`runnable`). A board thread is one the
// kernel started (the firmware's threads, the timer and device threads of the simulation); host threads
// that merely call kernel services (a unit test's) are not counted. A thread blocked on the host's outside
// world (reading the console) is not runnable either.
//
// With the virtual clock on, a clock thread watches for the moment when no board thread is runnable, no
// outside source has something ready to wake the board, and the earliest deadline of a wait lies in the
// future: then the uptime jumps to that deadline and every waiting thread is woken to look again. Time
// that threads spend running passes with the host's clock. Wakers mark the threads they wake as runnable
// at once (sim_cond_broadcast), so a thread that has been woken but has not run yet holds the clock back.
#include <pthread.h>

#include <vector>

#include "rtos/kernel.h"
#include "sim/rtos/internal.h"
#include "sim/rtos/sim.h"

namespace {
struct wait_record {
    pthread_cond_t *cond;
    pthread_mutex_t *mutex;
    k_ticks_t deadline;  // K_TICKS_FOREVER: none
    bool counted;        // a board thread's wait
    bool for_outside;    // the thread waits for an outside source (it found no console input)
    bool woken;          // a waker already counted the thread as runnable again
    wait_record *next;
};

pthread_mutex_t clock_mutex = PTHREAD_MUTEX_INITIALIZER;  // guards everything below; taken after an object's
pthread_cond_t clock_cond;                                // the clock thread's wake-up
pthread_once_t clock_once = PTHREAD_ONCE_INIT;
bool virtual_clock = false;
int runnable = 0;  // board threads that are neither waiting nor blocked on the outside
wait_record *waits = nullptr;
constexpr int max_sources = 8;
bool (*sources[max_sources])(void);
int source_count = 0;
int open_sources = 0;  // outside sources that may still send the board something

thread_local bool board_thread = false;
thread_local bool awaits_outside = false;  // for the thread's next wait

void clock_init() { sim_cond_init(&clock_cond); }

// clock_mutex held: a board thread stopped running; the clock thread may have a jump to make.
void thread_stopped() {
    if (--runnable == 0 && virtual_clock) pthread_cond_signal(&clock_cond);
}

// clock_mutex held: the deadline the clock may jump to now, or K_TICKS_FOREVER for none.
k_ticks_t jump_target() {
    if (!virtual_clock || runnable != 0) return K_TICKS_FOREVER;
    for (int i = 0; i < source_count; i++) {
        if (sources[i]()) return K_TICKS_FOREVER;
    }
    k_ticks_t earliest = K_TICKS_FOREVER;
    for (wait_record *w = waits; w != nullptr; w = w->next) {
        // A thread that waits for the outside world could be woken by it sooner than any deadline: time
        // passes as on the host until it is.
        if (w->for_outside && open_sources > 0) return K_TICKS_FOREVER;
        if (w->deadline != K_TICKS_FOREVER && (earliest == K_TICKS_FOREVER || w->deadline < earliest)) {
            earliest = w->deadline;
        }
    }
    // A deadline already reached wakes its thread by itself.
    if (earliest == K_TICKS_FOREVER || earliest <= k_uptime_ticks()) return K_TICKS_FOREVER;
    return earliest;
}

void *clock_thread(void *) {
    std::vector<wait_record> to_wake;
    pthread_mutex_lock(&clock_mutex);
    for (;;) {
        k_ticks_t target = jump_target();
        if (target == K_TICKS_FOREVER) {
            pthread_cond_wait(&clock_cond, &clock_mutex);
            continue;
        }
        sim_clock_advance(target - k_uptime_ticks());
        // Every waiter looks again: those whose deadline came time out, the others wait on with host
        // deadlines computed from the new uptime.
        to_wake.clear();
        for (wait_record *w = waits; w != nullptr; w = w->next) {
            if (w->counted && !w->woken) runnable++;
            w->woken = true;
            to_wake.push_back(*w);
        }
        pthread_mutex_unlock(&clock_mutex);
        // With the object's mutex held, a waiter is either inside its host wait or has not begun it.
        for (const wait_record &w : to_wake) {
            pthread_mutex_lock(w.mutex);
            pthread_cond_broadcast(w.cond);
            pthread_mutex_unlock(w.mutex);
        }
        pthread_mutex_lock(&clock_mutex);
    }
    return nullptr;
}
}  // namespace

void sim_cond_init(pthread_cond_t *cond) {
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    pthread_cond_init(cond, &attr);
    pthread_condattr_destroy(&attr);
}

bool sim_cond_wait_until(pthread_cond_t *cond, pthread_mutex_t *mutex, k_ticks_t deadline) {
    wait_record record = {cond, mutex, deadline, board_thread, board_thread && awaits_outside, false, nullptr};
    pthread_mutex_lock(&clock_mutex);
    if (deadline != K_TICKS_FOREVER && k_uptime_ticks() >= deadline) {
        pthread_mutex_unlock(&clock_mutex);
        return false;
    }
    record.next = waits;
    waits = &record;
    if (record.counted) thread_stopped();
    struct timespec until = {};
    if (deadline != K_TICKS_FOREVER) until = sim_tick_to_host_time(deadline);
    pthread_mutex_unlock(&clock_mutex);

    if (deadline == K_TICKS_FOREVER) {
        pthread_cond_wait(cond, mutex);
    } else {
        pthread_cond_timedwait(cond, mutex, &until);
    }

    pthread_mutex_lock(&clock_mutex);
    for (wait_record **p = &waits; *p != nullptr; p = &(*p)->next) {
        if (*p == &record) {
            *p = record.next;
            break;
        }
    }
    if (record.counted && !record.woken) runnable++;
    bool in_time = deadline == K_TICKS_FOREVER || k_uptime_ticks() < deadline;
    pthread_mutex_unlock(&clock_mutex);
    // A wait for the outside ends when something woke the thread or its time came; a spurious return
    // leaves the caller's next try waiting for the outside still.
    if (record.woken || !in_time) awaits_outside = false;
    return in_time;
}

void sim_cond_broadcast(pthread_cond_t *cond) {
    pthread_mutex_lock(&clock_mutex);
    for (wait_record *w = waits; w != nullptr; w = w->next) {
        if (w->cond != cond || w->woken) continue;
        w->woken = true;
        if (w->counted) runnable++;
    }
    pthread_mutex_unlock(&clock_mutex);
    pthread_cond_broadcast(cond);
}

void sim_board_thread_spawning(void) {
    pthread_mutex_lock(&clock_mutex);
    runnable++;
    pthread_mutex_unlock(&clock_mutex);
}

void sim_board_thread_started(void) { board_thread = true; }

void sim_board_thread_ended(void) {
    pthread_mutex_lock(&clock_mutex);
    thread_stopped();
    pthread_mutex_unlock(&clock_mutex);
}

void sim_outside_wait_begin(void) {
    if (!board_thread) return;
    pthread_mutex_lock(&clock_mutex);
    thread_stopped();
    pthread_mutex_unlock(&clock_mutex);
}

void sim_outside_wait_end(void) {
    if (!board_thread) return;
    pthread_mutex_lock(&clock_mutex);
    runnable++;
    pthread_mutex_unlock(&clock_mutex);
}

void sim_clock_add_wake_source(bool (*has_event)(void)) {
    pthread_mutex_lock(&clock_mutex);
    if (source_count < max_sources) sources[source_count++] = has_event;
    pthread_mutex_unlock(&clock_mutex);
}

void sim_clock_await_outside(void) { awaits_outside = true; }

void sim_outside_source_open(bool open) {
    pthread_mutex_lock(&clock_mutex);
    open_sources += open ? 1 : -1;
    if (virtual_clock) pthread_cond_signal(&clock_cond);
    pthread_mutex_unlock(&clock_mutex);
}

void sim_clock_set_virtual(bool on) {
    pthread_once(&clock_once, clock_init);
    static bool thread_started = false;  // only the command's thread sets the clock, before power-up
    pthread_mutex_lock(&clock_mutex);
    bool start = on && !thread_started;
    virtual_clock = on;
    if (on) pthread_cond_signal(&clock_cond);
    pthread_mutex_unlock(&clock_mutex);
    if (start) {
        thread_started = true;
        pthread_t thread;
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
        if (pthread_create(&thread, &attr, clock_thread, nullptr) != 0) {
            pthread_mutex_lock(&clock_mutex);
            virtual_clock = false;  // without the clock thread the board keeps the host's time
            thread_started = false;
            pthread_mutex_unlock(&clock_mutex);
        }
        pthread_attr_destroy(&attr);
    }
}
