// Threads: each RTOS thread is a host thread. The main thread runs on a stack of a fixed size that
// the simulator allocates, so the stack bounds the firmware reads are the real ones.
#include <errno.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>

#include "rtos/kernel.h"
#include "rtos/misc.h"
#include "sim/rtos/internal.h"
#include "sim/rtos/sim.h"

namespace {
struct thread_impl {
    pthread_t host;
    k_thread_entry_t entry;
    void *p1, *p2, *p3;
    k_timeout_t delay;
    bool finished;  // guarded by the waitable's mutex
    void *waitable;
};

thread_local k_thread *current = nullptr;

void *thread_start(void *arg) {
    k_thread *thread = (k_thread *)arg;
    thread_impl *impl = (thread_impl *)thread->impl;
    current = thread;
    sim_board_thread_started();
    if (impl->delay.ticks != 0) k_sleep(impl->delay);
    impl->entry(impl->p1, impl->p2, impl->p3);
    sim_waitable *w = sim_waitable_of(&impl->waitable);
    pthread_mutex_lock(&w->mutex);
    impl->finished = true;
    sim_cond_broadcast(&w->cond);
    pthread_mutex_unlock(&w->mutex);
    sim_board_thread_ended();
    return nullptr;
}

// A host thread that the RTOS did not start (a test's thread, say) gets a record on first use.
k_thread *adopt_current() {
    k_thread *thread = (k_thread *)calloc(1, sizeof(k_thread));
    pthread_attr_t attr;
    void *addr = nullptr;
    size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        pthread_attr_getstack(&attr, &addr, &size);
        pthread_attr_destroy(&attr);
    }
    thread->stack_info.start = (uintptr_t)addr;
    thread->stack_info.size = size;
    thread->stack_info.delta = 0;
    thread->name = "host";
    return thread;
}
}  // namespace

k_tid_t k_current_get(void) {
    if (current == nullptr) current = adopt_current();
    return current;
}

k_tid_t k_thread_create(struct k_thread *thread, k_thread_stack_t *stack, size_t stack_size, k_thread_entry_t entry,
    void *p1, void *p2, void *p3, int prio, uint32_t options, k_timeout_t delay) {
    (void)options;
    thread_impl *impl = (thread_impl *)calloc(1, sizeof(thread_impl));
    impl->entry = entry;
    impl->p1 = p1;
    impl->p2 = p2;
    impl->p3 = p3;
    impl->delay = delay;
    thread->impl = impl;
    thread->prio = prio;
    thread->stack_info.start = (uintptr_t)stack;
    thread->stack_info.size = stack_size;
    thread->stack_info.delta = 0;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // The caller's stack memory is the thread's stack when it is large enough for the host;
    // otherwise the host picks one of at least the requested size.
    if (stack != nullptr && stack_size >= (size_t)PTHREAD_STACK_MIN && (uintptr_t)stack % 16 == 0) {
        pthread_attr_setstack(&attr, stack, stack_size);
    } else {
        pthread_attr_setstacksize(
            &attr, stack_size < (size_t)PTHREAD_STACK_MIN ? (size_t)PTHREAD_STACK_MIN : stack_size);
    }
    sim_board_thread_spawning();
    int rc = pthread_create(&impl->host, &attr, thread_start, thread);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        sim_board_thread_ended();
        free(impl);
        thread->impl = nullptr;
        return nullptr;
    }
    return thread;
}

int k_thread_join(struct k_thread *thread, k_timeout_t timeout) {
    thread_impl *impl = (thread_impl *)thread->impl;
    if (impl == nullptr) return -EINVAL;
    k_ticks_t deadline = sim_timeout_deadline(timeout);
    sim_waitable *w = sim_waitable_of(&impl->waitable);
    pthread_mutex_lock(&w->mutex);
    while (!impl->finished) {
        if (timeout.ticks == 0) {
            pthread_mutex_unlock(&w->mutex);
            return -EBUSY;
        }
        if (!sim_cond_wait_until(&w->cond, &w->mutex, deadline)) {
            pthread_mutex_unlock(&w->mutex);
            return -EAGAIN;
        }
    }
    pthread_mutex_unlock(&w->mutex);
    pthread_join(impl->host, nullptr);
    return 0;
}

k_thread_stack_t *k_thread_stack_alloc(size_t size, int flags) {
    (void)flags;
    return (k_thread_stack_t *)libc_malloc(size);
}

int k_thread_stack_free(k_thread_stack_t *stack) {
    libc_free(stack);
    return 0;
}

void k_thread_priority_set(k_tid_t thread, int prio) { thread->prio = prio; }
int k_thread_priority_get(k_tid_t thread) { return thread->prio; }

int k_thread_name_set(k_tid_t thread, const char *name) {
    thread->name = name;
    return 0;
}

// ---- The main thread ----
namespace {
int main_result = 0;
void main_entry(void *, void *, void *) { main_result = rtos_main(); }
}  // namespace

int sim_board_run_main(void) {
    static k_thread main_thread;
    // Host memory: the main stack stands for the board's linker-placed stack, not its heap arena.
    void *stack = nullptr;
    if (posix_memalign(&stack, 4096, SIM_MAIN_STACK_BYTES) != 0) return -ENOMEM;
    main_thread.name = "main";
    main_thread.prio = 0;
    if (k_thread_create(&main_thread, (k_thread_stack_t *)stack, SIM_MAIN_STACK_BYTES, main_entry, nullptr, nullptr,
            nullptr, 0, 0, K_NO_WAIT)
        == nullptr) {
        return -EAGAIN;
    }
    k_thread_join(&main_thread, K_FOREVER);
    return main_result;
}

bool sim_start_detached(void *(*fn)(void *), void *arg) {
    pthread_t t;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    bool started = pthread_create(&t, &attr, fn, arg) == 0;
    pthread_attr_destroy(&attr);
    return started;
}
