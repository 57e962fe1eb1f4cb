// Waitable kernel objects: events, mutexes, semaphores, message queues, poll signals, memory slabs.
// Each keeps its host mutex and condition behind `impl`, created on first use, so a zero-filled
// object is usable after its init call.
#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include "rtos/kernel.h"
#include "sim/rtos/internal.h"
#include "sim/rtos/sim.h"

namespace {
// Serialises creation on first use, so two threads that both find a null `impl` end up sharing one
// waitable.
pthread_mutex_t create_mutex = PTHREAD_MUTEX_INITIALIZER;

// A waiting call's deadline; K_NO_WAIT answers at once.
struct wait_scope {
    sim_waitable *w;
    // The mutex is held for the object's whole lifetime, so each return path of the calls below
    // unlocks it without further code.
    explicit wait_scope(void **impl) : w(sim_waitable_of(impl)) { pthread_mutex_lock(&w->mutex); }
    ~wait_scope() { pthread_mutex_unlock(&w->mutex); }
    bool wait(k_ticks_t deadline) { return sim_cond_wait_until(&w->cond, &w->mutex, deadline); }
    // Wakes all waiters because they may wait for different things on the same condition: other
    // event bits, or room and data in one message queue. Waking a single one could pick a thread
    // that cannot go on.
    void wake() { sim_cond_broadcast(&w->cond); }
};
}  // namespace

sim_waitable *sim_waitable_new(void **impl) {
    // An init call may find any bytes in `impl` (a stack object), so it always makes fresh host state;
    // re-initialising an object leaves its old state behind, which costs host memory only.
    sim_waitable *w = (sim_waitable *)calloc(1, sizeof(sim_waitable));
    pthread_mutex_init(&w->mutex, nullptr);
    sim_cond_init(&w->cond);
    // Pairs with the acquire load in sim_waitable_of: a thread that sees the pointer also sees the
    // initialised mutex and condition.
    __atomic_store_n((sim_waitable **)impl, w, __ATOMIC_RELEASE);
    return w;
}

// The usual case takes no lock. Otherwise the pointer is read again under create_mutex, since
// another thread may have filled it in meanwhile. `impl` must be null or a real waitable here;
// leftover bytes need an init call first.
sim_waitable *sim_waitable_of(void **impl) {
    sim_waitable *w = __atomic_load_n((sim_waitable **)impl, __ATOMIC_ACQUIRE);
    if (w != nullptr) return w;
    pthread_mutex_lock(&create_mutex);
    w = *(sim_waitable **)impl;
    // Host memory: kernel objects' host state is the simulator's, not the board's RAM.
    if (w == nullptr) w = sim_waitable_new(impl);
    pthread_mutex_unlock(&create_mutex);
    return w;
}

// ---- Events ----
void k_event_init(struct k_event *event) {
    event->events = 0;
    sim_waitable_new(&event->impl);
}

// Replaces the bits in `mask` by those of `set` and returns the whole value from before. With
// previous 0110, set 0001 and mask 0011 the result is 0101.
static uint32_t event_update(struct k_event *event, uint32_t set, uint32_t mask) {
    wait_scope s(&event->impl);
    uint32_t previous = event->events;
    event->events = (previous & ~mask) | (set & mask);
    s.wake();
    return previous;
}

// The full mask clears the bits that are not in `events`.
uint32_t k_event_set(struct k_event *event, uint32_t events) { return event_update(event, events, 0xFFFFFFFFu); }
// With `events` as its own mask, other bits stay as they are.
uint32_t k_event_post(struct k_event *event, uint32_t events) { return event_update(event, events, events); }
uint32_t k_event_clear(struct k_event *event, uint32_t events) { return event_update(event, 0, events); }

uint32_t k_event_wait(struct k_event *event, uint32_t events, bool reset, k_timeout_t timeout) {
    // Fixed once before the loop, so a wake that brings no matching bit does not extend the wait.
    // The other waiting calls do the same.
    k_ticks_t deadline = sim_timeout_deadline(timeout);
    wait_scope s(&event->impl);
    // Drops all events, not just the awaited ones, so only bits that arrive from now on count.
    if (reset) event->events = 0;
    for (;;) {
        uint32_t match = event->events & events;
        // One matching bit is enough. The bits stay set, so a later wait returns at once unless
        // they are cleared.
        if (match != 0) return match;
        // Looks again after a timeout, so bits that arrived by then are still reported; 0 means
        // none did.
        if (timeout.ticks == 0 || !s.wait(deadline)) return event->events & events;
    }
}

// ---- Mutexes ----
int k_mutex_init(struct k_mutex *mutex) {
    mutex->owner = nullptr;
    mutex->lock_count = 0;
    sim_waitable_new(&mutex->impl);
    return 0;
}

int k_mutex_lock(struct k_mutex *mutex, k_timeout_t timeout) {
    k_tid_t self = k_current_get();
    k_ticks_t deadline = sim_timeout_deadline(timeout);
    wait_scope s(&mutex->impl);
    // The owner passes straight through and only raises the count, so a thread may lock again what
    // it already holds.
    while (mutex->lock_count != 0 && mutex->owner != self) {
        // -EBUSY means the caller chose not to wait, -EAGAIN that the deadline passed.
        if (timeout.ticks == 0) return -EBUSY;
        if (!s.wait(deadline)) return -EAGAIN;
    }
    mutex->owner = self;
    mutex->lock_count++;
    return 0;
}

int k_mutex_unlock(struct k_mutex *mutex) {
    wait_scope s(&mutex->impl);
    // Tested before the owner: unlocking a free mutex is -EINVAL for any thread, unlocking another
    // thread's is -EPERM.
    if (mutex->lock_count == 0) return -EINVAL;
    if (mutex->owner != k_current_get()) return -EPERM;
    // Only the outermost unlock frees the mutex; after three locks the first two unlocks just
    // lower the count.
    if (--mutex->lock_count == 0) {
        mutex->owner = nullptr;
        s.wake();
    }
    return 0;
}

// ---- Semaphores ----
int k_sem_init(struct k_sem *sem, unsigned int initial_count, unsigned int limit) {
    // A refused call leaves the semaphore untouched.
    if (limit == 0 || initial_count > limit) return -EINVAL;
    sem->count = initial_count;
    sem->limit = limit;
    sim_waitable_new(&sem->impl);
    return 0;
}

int k_sem_take(struct k_sem *sem, k_timeout_t timeout) {
    k_ticks_t deadline = sim_timeout_deadline(timeout);
    wait_scope s(&sem->impl);
    // One give wakes all waiters but adds at most one count, so the ones that find it taken go
    // back to waiting until their deadline.
    while (sem->count == 0) {
        if (timeout.ticks == 0) return -EBUSY;
        if (!s.wait(deadline)) return -EAGAIN;
    }
    sem->count--;
    return 0;
}

void k_sem_give(struct k_sem *sem) {
    wait_scope s(&sem->impl);
    // A give at the limit is lost: with limit 1, two gives in a row let one take through.
    if (sem->count < sem->limit) sem->count++;
    s.wake();
}

unsigned int k_sem_count_get(struct k_sem *sem) {
    wait_scope s(&sem->impl);
    return sem->count;
}

void k_sem_reset(struct k_sem *sem) {
    wait_scope s(&sem->impl);
    // No wake is needed, as waiters already wait for a count above 0.
    sem->count = 0;
}

// ---- Message queues ----
void k_msgq_init(struct k_msgq *q, char *buffer, size_t msg_size, uint32_t max_msgs) {
    // The queue works in the caller's memory, which must hold msg_size * max_msgs bytes and
    // outlast the queue.
    q->buffer = buffer;
    q->msg_size = msg_size;
    q->max_msgs = max_msgs;
    q->read_index = 0;
    q->used_msgs = 0;
    sim_waitable_new(&q->impl);
}

int k_msgq_put(struct k_msgq *q, const void *data, k_timeout_t timeout) {
    k_ticks_t deadline = sim_timeout_deadline(timeout);
    wait_scope s(&q->impl);
    while (q->used_msgs == q->max_msgs) {
        if (timeout.ticks == 0) return -ENOMSG;
        if (!s.wait(deadline)) return -EAGAIN;
    }
    // First free slot behind the waiting messages, wrapping at the end: read_index 3 with 2 used
    // of 4 gives slot 1.
    uint32_t slot = (q->read_index + q->used_msgs) % q->max_msgs;
    memcpy(q->buffer + slot * q->msg_size, data, q->msg_size);
    q->used_msgs++;
    // Readers and writers wait on the same condition; here it is the readers that can go on.
    s.wake();
    return 0;
}

int k_msgq_get(struct k_msgq *q, void *data, k_timeout_t timeout) {
    k_ticks_t deadline = sim_timeout_deadline(timeout);
    wait_scope s(&q->impl);
    while (q->used_msgs == 0) {
        if (timeout.ticks == 0) return -ENOMSG;
        if (!s.wait(deadline)) return -EAGAIN;
    }
    memcpy(data, q->buffer + q->read_index * q->msg_size, q->msg_size);
    // The oldest message leaves first; in a queue of 4, index 3 is followed by 0.
    q->read_index = (q->read_index + 1) % q->max_msgs;
    q->used_msgs--;
    s.wake();
    return 0;
}

// Copies the oldest message but leaves it queued, and never waits for one.
int k_msgq_peek(struct k_msgq *q, void *data) {
    wait_scope s(&q->impl);
    if (q->used_msgs == 0) return -ENOMSG;
    memcpy(data, q->buffer + q->read_index * q->msg_size, q->msg_size);
    return 0;
}

void k_msgq_purge(struct k_msgq *q) {
    wait_scope s(&q->impl);
    q->used_msgs = 0;
    q->read_index = 0;
    // Writers blocked on a full queue now have room.
    s.wake();
}

uint32_t k_msgq_num_used_get(struct k_msgq *q) {
    wait_scope s(&q->impl);
    return q->used_msgs;
}

uint32_t k_msgq_num_free_get(struct k_msgq *q) {
    wait_scope s(&q->impl);
    return q->max_msgs - q->used_msgs;
}

// ---- Poll signals ----
void k_poll_signal_init(struct k_poll_signal *sig) {
    sig->signaled = 0;
    sig->result = 0;
    sim_waitable_new(&sig->impl);
}

int k_poll_signal_raise(struct k_poll_signal *sig, int result) {
    wait_scope s(&sig->impl);
    // Raising again before a reset overwrites the earlier result; raises are not counted.
    sig->result = result;
    sig->signaled = 1;
    s.wake();
    return 0;
}

void k_poll_signal_check(struct k_poll_signal *sig, unsigned int *signaled, int *result) {
    wait_scope s(&sig->impl);
    *signaled = sig->signaled;
    *result = sig->result;
}

void k_poll_signal_reset(struct k_poll_signal *sig) {
    wait_scope s(&sig->impl);
    // The result keeps its last value; only the flag says whether it is current.
    sig->signaled = 0;
}

int k_poll_signal_wait(struct k_poll_signal *sig, k_timeout_t timeout) {
    k_ticks_t deadline = sim_timeout_deadline(timeout);
    wait_scope s(&sig->impl);
    while (!sig->signaled) {
        // Unlike the semaphore and mutex calls, not waiting and timing out give the same error.
        // Success leaves the signal raised for other waiters.
        if (timeout.ticks == 0 || !s.wait(deadline)) return -EAGAIN;
    }
    return 0;
}

// ---- Memory slabs: a free list threaded through the free blocks themselves ----
int k_mem_slab_init(struct k_mem_slab *slab, void *buffer, size_t block_size, uint32_t num_blocks) {
    // A free block holds the link to the next in its first bytes, so it must fit and align a
    // pointer. With 8-byte pointers a size of 12 is refused and 16 accepted.
    if (block_size < sizeof(void *) || block_size % sizeof(void *) != 0 || (uintptr_t)buffer % sizeof(void *) != 0) {
        return -EINVAL;
    }
    slab->buffer = (char *)buffer;
    slab->block_size = block_size;
    slab->num_blocks = num_blocks;
    slab->num_used = 0;
    slab->free_list = nullptr;
    // Runs from the last block to the first so that block 0 ends up at the head and a fresh slab
    // hands out blocks in address order.
    for (uint32_t i = num_blocks; i-- > 0;) {
        void **block = (void **)(slab->buffer + i * block_size);
        *block = slab->free_list;
        slab->free_list = block;
    }
    sim_waitable_new(&slab->impl);
    return 0;
}

int k_mem_slab_alloc(struct k_mem_slab *slab, void **mem, k_timeout_t timeout) {
    k_ticks_t deadline = sim_timeout_deadline(timeout);
    wait_scope s(&slab->impl);
    while (slab->free_list == nullptr) {
        *mem = nullptr;
        if (timeout.ticks == 0) return -ENOMEM;
        if (!s.wait(deadline)) return -EAGAIN;
    }
    void **block = (void **)slab->free_list;
    // The link must be read before the caller gets the block and writes over it.
    slab->free_list = *block;
    slab->num_used++;
    *mem = block;
    return 0;
}

void k_mem_slab_free(struct k_mem_slab *slab, void *mem) {
    wait_scope s(&slab->impl);
    *(void **)mem = slab->free_list;
    slab->free_list = mem;
    slab->num_used--;
    s.wake();
}

uint32_t k_mem_slab_num_used_get(struct k_mem_slab *slab) {
    wait_scope s(&slab->impl);
    return slab->num_used;
}

uint32_t k_mem_slab_num_free_get(struct k_mem_slab *slab) {
    wait_scope s(&slab->impl);
    return slab->num_blocks - slab->num_used;
}
