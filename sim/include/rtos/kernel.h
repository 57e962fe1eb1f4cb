// The RTOS kernel services the firmware uses, as provided by the simulated board.
// Signatures follow what the firmware's calls need; semantics are documented per call.
// Time is counted in kernel ticks, 32768 per second, from power-up.
#pragma once

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#define CONFIG_SYS_CLOCK_TICKS_PER_SEC 32768

typedef int64_t k_ticks_t;

// A timeout: relative ticks (>= 0), forever (-1), or an absolute uptime (encoded below -1).
typedef struct {
    k_ticks_t ticks;
} k_timeout_t;

#define K_TICKS_FOREVER ((k_ticks_t)-1)
#define K_NO_WAIT ((k_timeout_t){0})
#define K_FOREVER ((k_timeout_t){K_TICKS_FOREVER})
#define K_TICKS(t) ((k_timeout_t){(k_ticks_t)(t)})
#define K_MSEC(ms) ((k_timeout_t){((k_ticks_t)(ms)*CONFIG_SYS_CLOCK_TICKS_PER_SEC + 999) / 1000})
#define K_USEC(us) ((k_timeout_t){((k_ticks_t)(us)*CONFIG_SYS_CLOCK_TICKS_PER_SEC + 999999) / 1000000})
// Absolute timeouts are stored as -2 - t so that they never collide with relative ones or forever.
#define K_TIMEOUT_ABS_TICKS(t) ((k_timeout_t){(k_ticks_t)(-2 - (k_ticks_t)(t))})

static inline bool k_timeout_is_forever(k_timeout_t t) { return t.ticks == K_TICKS_FOREVER; }
static inline bool k_timeout_is_absolute(k_timeout_t t) { return t.ticks < -1; }

// Kernel uptime in ticks; monotonic, starts near 0 at power-up.
k_ticks_t k_uptime_ticks(void);
int64_t k_uptime_get(void);  // milliseconds

// A point in time, made from a timeout relative to now.
typedef struct {
    k_ticks_t tick;  // absolute uptime in ticks, or K_TICKS_FOREVER
} k_timepoint_t;
k_timepoint_t sys_timepoint_calc(k_timeout_t timeout);
k_timeout_t sys_timepoint_timeout(k_timepoint_t timepoint);  // remaining time as a relative timeout
static inline bool sys_timepoint_expired(k_timepoint_t tp) {
    return tp.tick != K_TICKS_FOREVER && k_uptime_ticks() >= tp.tick;
}
static inline int sys_timepoint_cmp(k_timepoint_t a, k_timepoint_t b) {
    if (a.tick == b.tick) return 0;
    if (a.tick == K_TICKS_FOREVER) return 1;
    if (b.tick == K_TICKS_FOREVER) return -1;
    return a.tick < b.tick ? -1 : 1;
}

// ---- Timers: expiry functions run in interrupt context (serialised with irq_lock holders). ----
struct k_timer;
typedef void (*k_timer_expiry_t)(struct k_timer *timer);
typedef void (*k_timer_stop_t)(struct k_timer *timer);
struct k_timer {
    k_timer_expiry_t expiry_fn;
    k_timer_stop_t stop_fn;
    k_ticks_t deadline;  // absolute tick of the next expiry; valid while `active`
    k_ticks_t period;    // 0: one shot
    uint32_t status;     // expiries since the last k_timer_status_get
    bool active;
    void *user_data;
    struct k_timer *next_active;  // owned by the timer queue
};
void k_timer_init(struct k_timer *timer, k_timer_expiry_t expiry_fn, k_timer_stop_t stop_fn);
// First expiry after `duration`, then every `period` (K_NO_WAIT or K_FOREVER period: one shot).
void k_timer_start(struct k_timer *timer, k_timeout_t duration, k_timeout_t period);
void k_timer_stop(struct k_timer *timer);
uint32_t k_timer_status_get(struct k_timer *timer);
static inline void k_timer_user_data_set(struct k_timer *t, void *d) { t->user_data = d; }
static inline void *k_timer_user_data_get(const struct k_timer *t) { return t->user_data; }

// ---- Events: a 32-bit set of flags threads can wait on. ----
struct k_event {
    void *impl;  // host mutex and condition, created by k_event_init
    volatile uint32_t events;
};
void k_event_init(struct k_event *event);
uint32_t k_event_set(struct k_event *event, uint32_t events);   // replaces, answers the previous set
uint32_t k_event_post(struct k_event *event, uint32_t events);  // adds bits
uint32_t k_event_clear(struct k_event *event, uint32_t events);
// Waits until any of `events` is set; with `reset`, clears all bits first. Answers the matching bits, 0 on timeout.
uint32_t k_event_wait(struct k_event *event, uint32_t events, bool reset, k_timeout_t timeout);

// ---- Threads. Priorities: lower numbers are more urgent (they are recorded, not enforced). ----
typedef void (*k_thread_entry_t)(void *p1, void *p2, void *p3);
struct _thread_stack_info {
    uintptr_t start;  // lowest address of the stack
    size_t size;      // bytes available to the thread
    size_t delta;     // bytes the RTOS reserved at the top (not usable)
};
struct k_thread {
    void *impl;
    int prio;
    struct _thread_stack_info stack_info;
    const char *name;
};
typedef struct k_thread *k_tid_t;
typedef uint8_t k_thread_stack_t;

#define K_THREAD_STACK_DEFINE(sym, size) k_thread_stack_t sym[(size)] __attribute__((aligned(16)))
#define K_THREAD_STACK_SIZEOF(sym) sizeof(sym)

k_tid_t k_thread_create(struct k_thread *thread, k_thread_stack_t *stack, size_t stack_size, k_thread_entry_t entry,
    void *p1, void *p2, void *p3, int prio, uint32_t options, k_timeout_t delay);
int k_thread_join(struct k_thread *thread, k_timeout_t timeout);  // 0, -EBUSY (no wait), -EAGAIN (timed out)
k_thread_stack_t *k_thread_stack_alloc(size_t size, int flags);   // from the C library heap; null when full
int k_thread_stack_free(k_thread_stack_t *stack);
void k_thread_priority_set(k_tid_t thread, int prio);
int k_thread_priority_get(k_tid_t thread);
int k_thread_name_set(k_tid_t thread, const char *name);
k_tid_t k_current_get(void);

int32_t k_sleep(k_timeout_t timeout);
int32_t k_msleep(int32_t ms);
void k_busy_wait(uint32_t usec);
void k_yield(void);
// Processor idle: sleeps until some interrupt-context activity happens (or a short while passes).
void k_cpu_idle(void);
void arch_cpu_idle(void);

// ---- Mutexes: re-entrant for the holder; each lock needs its own unlock. ----
struct k_mutex {
    void *impl;
    k_tid_t owner;
    uint32_t lock_count;
};
int k_mutex_init(struct k_mutex *mutex);
int k_mutex_lock(struct k_mutex *mutex, k_timeout_t timeout);  // 0, -EBUSY (no wait), -EAGAIN (timed out)
int k_mutex_unlock(struct k_mutex *mutex);                     // 0, -EINVAL (not locked), -EPERM (not owner)

// ---- Semaphores. ----
struct k_sem {
    void *impl;
    unsigned int count;
    unsigned int limit;
};
int k_sem_init(struct k_sem *sem, unsigned int initial_count, unsigned int limit);
int k_sem_take(struct k_sem *sem, k_timeout_t timeout);  // 0, -EBUSY, -EAGAIN
void k_sem_give(struct k_sem *sem);
unsigned int k_sem_count_get(struct k_sem *sem);
void k_sem_reset(struct k_sem *sem);

// ---- Message queues of fixed-size messages in a caller-provided ring buffer. ----
struct k_msgq {
    void *impl;
    char *buffer;
    size_t msg_size;
    uint32_t max_msgs;
    uint32_t read_index;
    uint32_t used_msgs;
};
void k_msgq_init(struct k_msgq *q, char *buffer, size_t msg_size, uint32_t max_msgs);
int k_msgq_put(struct k_msgq *q, const void *data, k_timeout_t timeout);  // 0, -ENOMSG (no wait, full), -EAGAIN
int k_msgq_get(struct k_msgq *q, void *data, k_timeout_t timeout);        // 0, -ENOMSG (no wait, empty), -EAGAIN
int k_msgq_peek(struct k_msgq *q, void *data);
void k_msgq_purge(struct k_msgq *q);
uint32_t k_msgq_num_used_get(struct k_msgq *q);
uint32_t k_msgq_num_free_get(struct k_msgq *q);

// ---- Poll signals: a raised flag with a result, which a thread can wait for. ----
struct k_poll_signal {
    void *impl;
    volatile unsigned int signaled;
    volatile int result;
};
void k_poll_signal_init(struct k_poll_signal *sig);
int k_poll_signal_raise(struct k_poll_signal *sig, int result);
void k_poll_signal_check(struct k_poll_signal *sig, unsigned int *signaled, int *result);
void k_poll_signal_reset(struct k_poll_signal *sig);
// Waits until the signal is raised: 0, or -EAGAIN on timeout.
int k_poll_signal_wait(struct k_poll_signal *sig, k_timeout_t timeout);

// ---- Memory slabs: fixed-size blocks from a caller-provided buffer. ----
struct k_mem_slab {
    void *impl;
    char *buffer;
    size_t block_size;
    uint32_t num_blocks;
    uint32_t num_used;
    void *free_list;
};
int k_mem_slab_init(
    struct k_mem_slab *slab, void *buffer, size_t block_size, uint32_t num_blocks);  // -EINVAL if misaligned
int k_mem_slab_alloc(struct k_mem_slab *slab, void **mem, k_timeout_t timeout);      // 0, -ENOMEM (no wait), -EAGAIN
void k_mem_slab_free(struct k_mem_slab *slab, void *mem);
uint32_t k_mem_slab_num_used_get(struct k_mem_slab *slab);
uint32_t k_mem_slab_num_free_get(struct k_mem_slab *slab);

// ---- Scheduler lock and interrupt lock (both nest). ----
// The scheduler lock keeps other threads that lock the scheduler, or that enter interrupt context, out.
void k_sched_lock(void);
void k_sched_unlock(void);
// Masks interrupts: interrupt-context handlers do not run until the matching unlock. Answers a key.
unsigned int irq_lock(void);
void irq_unlock(unsigned int key);
bool k_is_in_isr(void);

// ---- Diagnostics: the kernel log goes to the board's diagnostic UART, never the Python console. ----
void printk(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void vprintk(const char *fmt, va_list ap);

// The application's entry: the RTOS calls it on the main thread once the kernel is up.
extern "C" int rtos_main(void);
