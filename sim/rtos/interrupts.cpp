// Interrupt context and the scheduler lock.
// Interrupt handlers (timer expiries, console receive, pin edges) run on host threads, one at a time,
// while holding the interrupt mutex. irq_lock takes the same mutex, so code holding it excludes them.
// The scheduler lock is a second re-entrant mutex taken by threads that must not interleave.
#include <errno.h>
#include <pthread.h>

#include "rtos/kernel.h"
#include "sim/rtos/internal.h"
#include "sim/rtos/sim.h"

namespace {
pthread_mutex_t irq_mutex = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
pthread_mutex_t sched_mutex = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
thread_local bool in_isr = false;
thread_local unsigned irq_depth = 0;

pthread_mutex_t idle_mutex = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t idle_cond;
pthread_once_t idle_once = PTHREAD_ONCE_INIT;
// Latched by interrupt-context activity and taken by the next idle, as a processor's event register is, so
// an interrupt that comes just before the idle still ends it. Guarded by idle_mutex.
bool wake_pending = false;

void idle_init() { sim_cond_init(&idle_cond); }
}  // namespace

unsigned int irq_lock(void) {
    pthread_mutex_lock(&irq_mutex);
    return irq_depth++;
}

void irq_unlock(unsigned int key) {
    if (irq_depth == 0) return;
    irq_depth = key;
    pthread_mutex_unlock(&irq_mutex);
}

bool k_is_in_isr(void) { return in_isr; }

void k_sched_lock(void) { pthread_mutex_lock(&sched_mutex); }
void k_sched_unlock(void) { pthread_mutex_unlock(&sched_mutex); }

void sim_run_in_isr(void (*fn)(void *arg), void *arg) {
    pthread_mutex_lock(&irq_mutex);
    bool was = in_isr;
    in_isr = true;
    fn(arg);
    in_isr = was;
    pthread_mutex_unlock(&irq_mutex);
    sim_cpu_wake();
}

void sim_cpu_wake(void) {
    pthread_once(&idle_once, idle_init);
    pthread_mutex_lock(&idle_mutex);
    wake_pending = true;
    sim_cond_broadcast(&idle_cond);
    pthread_mutex_unlock(&idle_mutex);
}

void k_cpu_idle(void) {
    pthread_once(&idle_once, idle_init);
    pthread_mutex_lock(&idle_mutex);
    while (!wake_pending) sim_cond_wait_until(&idle_cond, &idle_mutex, K_TICKS_FOREVER);
    wake_pending = false;
    pthread_mutex_unlock(&idle_mutex);
}

void arch_cpu_idle(void) { k_cpu_idle(); }
