// The RTOS stand-in's kernel services: clock, timers, events, mutexes, queues, slabs, interrupt lock.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "rtos/kernel.h"
#include "sim/rtos/sim.h"

namespace {

// Exercises the kernel calls that the firmware builds on, checking both their results and their
// timing. Timer callbacks and helper threads run apart from the test body, so they report through
// atomics, a vector under a mutex, or a static read after a join. The body starts the work, polls
// or joins until it is done, and then checks what was recorded. Timers and their records often
// live on the test's stack, so a test has to see them fired or stopped before it returns.
TEST(Clock, UptimeIsMonotonicAndCountsAt32768PerSecond) {
    k_ticks_t a = k_uptime_ticks();
    k_msleep(20);
    k_ticks_t b = k_uptime_ticks();
    // 20 * 32768 / 1000 is 655.36, cut to 655 ticks, so the bound never asks for more than the 20
    // ms slept.
    EXPECT_GE(b - a, 20 * 32768 / 1000);
    EXPECT_LT(b - a, 32768);  // far below a second even on a loaded machine
}

struct fired_record {
    // No uptime is negative, so -1 means that the timer has not fired yet; the test polls for the
    // change.
    std::atomic<k_ticks_t> at{-1};
    k_ticks_t deadline = 0;
    std::atomic<bool> in_isr{false};
};

void record_expiry(struct k_timer *t) {
    auto *r = (fired_record *)k_timer_user_data_get(t);
    r->at = k_uptime_ticks();
    r->in_isr = k_is_in_isr();
}

TEST(Timer, NeverFiresEarlyAndRunsInInterruptContext) {
    for (int ms : {1, 3, 10, 25}) {
        struct k_timer timer;
        fired_record rec;
        k_timer_init(&timer, record_expiry, nullptr);
        k_timer_user_data_set(&timer, &rec);
        // Read before the timer starts, so the measured span can only be longer than the timer's
        // own delay. For 25 ms the bound is 819 ticks.
        k_ticks_t start = k_uptime_ticks();
        k_timer_start(&timer, K_MSEC(ms), K_NO_WAIT);
        while (rec.at < 0) k_msleep(1);
        EXPECT_GE(rec.at - start, (k_ticks_t)ms * 32768 / 1000) << ms << " ms";
        EXPECT_TRUE(rec.in_isr);
    }
}

std::vector<int> fire_order;
pthread_mutex_t order_mutex = PTHREAD_MUTEX_INITIALIZER;
void order_expiry(struct k_timer *t) {
    pthread_mutex_lock(&order_mutex);
    // The user data pointer holds the delay itself, not an address, so the vector ends up listing
    // delays in firing order.
    fire_order.push_back((int)(intptr_t)k_timer_user_data_get(t));
    pthread_mutex_unlock(&order_mutex);
}

TEST(Timer, FireInOrderOfDeadlines) {
    const int delays[] = {30, 5, 20, 10, 25, 15};
    struct k_timer timers[6];
    for (int i = 0; i < 6; i++) {
        k_timer_init(&timers[i], order_expiry, nullptr);
        k_timer_user_data_set(&timers[i], (void *)(intptr_t)delays[i]);
    }
    for (int i = 0; i < 6; i++) k_timer_start(&timers[i], K_MSEC(delays[i]), K_NO_WAIT);
    // Wait for all six however loaded the machine is; the timers live on this stack frame.
    for (int waited = 0; waited < 10000; waited++) {
        pthread_mutex_lock(&order_mutex);
        size_t fired = fire_order.size();
        pthread_mutex_unlock(&order_mutex);
        if (fired == 6) break;
        k_msleep(1);
    }
    // If the wait above gave up, some timers may still be running; they must be stopped before the
    // array goes out of scope.
    for (auto &t : timers) k_timer_stop(&t);
    pthread_mutex_lock(&order_mutex);
    EXPECT_EQ(fire_order, (std::vector<int>{5, 10, 15, 20, 25, 30}));
    pthread_mutex_unlock(&order_mutex);
}

std::atomic<int> periodic_count{0};
void count_expiry(struct k_timer *) { periodic_count++; }
std::atomic<int> stopped{0};
void count_stop(struct k_timer *) { stopped++; }

TEST(Timer, PeriodicUntilStopped) {
    struct k_timer timer;
    k_timer_init(&timer, count_expiry, count_stop);
    // The first time is the delay to the first expiry, the second the period between later ones.
    k_timer_start(&timer, K_MSEC(2), K_MSEC(2));
    while (periodic_count < 5) k_msleep(1);
    k_timer_stop(&timer);
    int after_stop = periodic_count;
    // Ten milliseconds cover five periods, so a timer that was still running would change the
    // count.
    k_msleep(10);
    EXPECT_EQ(periodic_count, after_stop);
    EXPECT_EQ(stopped, 1);
    k_timer_stop(&timer);  // stopping a stopped timer does not call the stop function again
    EXPECT_EQ(stopped, 1);
}

TEST(Event, WaitWakesOnSetAndTimesOut) {
    // Static, so that the lambda below can reach it without a capture and still convert to a plain
    // function pointer.
    static struct k_event ev;
    k_event_init(&ev);
    EXPECT_EQ(k_event_wait(&ev, 1, false, K_MSEC(5)), 0u);
    struct k_timer timer;
    k_timer_init(
        &timer, [](struct k_timer *) { k_event_set(&ev, 1); }, nullptr);
    k_timer_start(&timer, K_MSEC(5), K_NO_WAIT);
    EXPECT_EQ(k_event_wait(&ev, 1, false, K_FOREVER), 1u);
    // With reset, bits set before the wait do not count.
    EXPECT_EQ(k_event_wait(&ev, 1, true, K_MSEC(2)), 0u);
    // 6 sets bits 2 and 4; the wait for 2 returns just the matching bit, not the whole value.
    k_event_post(&ev, 6);
    EXPECT_EQ(k_event_wait(&ev, 2, false, K_NO_WAIT), 2u);
}

TEST(Mutex, ReentrantForTheHolderExclusiveForOthers) {
    static struct k_mutex m;
    k_mutex_init(&m);
    ASSERT_EQ(k_mutex_lock(&m, K_FOREVER), 0);
    ASSERT_EQ(k_mutex_lock(&m, K_NO_WAIT), 0);  // the holder may take it again
    // Starts at 1, which is not the expected result, so a thread that never ran would fail the
    // check.
    static std::atomic<int> other_result{1};
    static struct k_thread thread;
    static K_THREAD_STACK_DEFINE(stack, 65536);
    k_thread_create(
        &thread, stack, sizeof stack, [](void *, void *, void *) { other_result = k_mutex_lock(&m, K_NO_WAIT); },
        nullptr, nullptr, nullptr, 5, 0, K_NO_WAIT);
    k_thread_join(&thread, K_FOREVER);
    EXPECT_EQ(other_result, -EBUSY);
    // Two locks by the holder need two unlocks; the third finds the mutex unheld and is refused.
    EXPECT_EQ(k_mutex_unlock(&m), 0);
    EXPECT_EQ(k_mutex_unlock(&m), 0);
    EXPECT_EQ(k_mutex_unlock(&m), -EINVAL);
}

TEST(MsgQ, FifoWithLimits) {
    char buf[3 * sizeof(int)];
    struct k_msgq q;
    k_msgq_init(&q, buf, sizeof(int), 3);
    for (int i = 1; i <= 3; i++) EXPECT_EQ(k_msgq_put(&q, &i, K_NO_WAIT), 0);
    int extra = 4;
    // A full queue answers at once with -ENOMSG when told not to wait, and with -EAGAIN after a
    // timeout. Neither attempt stores the 4, as the reads below show.
    EXPECT_EQ(k_msgq_put(&q, &extra, K_NO_WAIT), -ENOMSG);
    EXPECT_EQ(k_msgq_put(&q, &extra, K_MSEC(2)), -EAGAIN);
    for (int i = 1; i <= 3; i++) {
        int got = 0;
        EXPECT_EQ(k_msgq_get(&q, &got, K_NO_WAIT), 0);
        EXPECT_EQ(got, i);
    }
    int got;
    EXPECT_EQ(k_msgq_get(&q, &got, K_NO_WAIT), -ENOMSG);
}

TEST(MemSlab, HandsOutEveryBlockOnceThenRefuses) {
    alignas(8) static char buffer[4 * 32];
    struct k_mem_slab slab;
    ASSERT_EQ(k_mem_slab_init(&slab, buffer, 32, 4), 0);
    void *blocks[4];
    for (auto &b : blocks) ASSERT_EQ(k_mem_slab_alloc(&slab, &b, K_NO_WAIT), 0);
    void *more;
    EXPECT_EQ(k_mem_slab_alloc(&slab, &more, K_NO_WAIT), -ENOMEM);
    k_mem_slab_free(&slab, blocks[2]);
    EXPECT_EQ(k_mem_slab_alloc(&slab, &more, K_NO_WAIT), 0);
    // Only one block was free, so the allocator had to hand that one back.
    EXPECT_EQ(more, blocks[2]);
    EXPECT_EQ(k_mem_slab_num_used_get(&slab), 4u);
}

TEST(Semaphore, CountsUpToItsLimit) {
    struct k_sem sem;
    ASSERT_EQ(k_sem_init(&sem, 0, 2), 0);
    EXPECT_EQ(k_sem_take(&sem, K_NO_WAIT), -EBUSY);
    k_sem_give(&sem);
    k_sem_give(&sem);
    // The limit is 2, so this third give is dropped and the count stays at 2.
    k_sem_give(&sem);
    EXPECT_EQ(k_sem_count_get(&sem), 2u);
    EXPECT_EQ(k_sem_take(&sem, K_NO_WAIT), 0);
}

std::atomic<bool> isr_ran{false};
TEST(IrqLock, HoldsOffInterruptHandlers) {
    unsigned key = irq_lock();
    struct k_timer timer;
    k_timer_init(
        &timer, [](struct k_timer *) { isr_ran = true; }, nullptr);
    k_timer_start(&timer, K_MSEC(1), K_NO_WAIT);
    // The expiry falls due after 1 ms, well inside this sleep, so only the lock can be holding it
    // back.
    k_msleep(10);
    EXPECT_FALSE(isr_ran) << "a timer expiry ran while interrupts were masked";
    // The held expiry is delayed, not lost: the loop below ends once it has run.
    irq_unlock(key);
    while (!isr_ran) k_msleep(1);
}

TEST(Thread, JoinAndStackInfo) {
    static struct k_thread thread;
    static K_THREAD_STACK_DEFINE(stack, 65536);
    // Written by the new thread and read after the join, which puts the two in order.
    static uintptr_t seen_start;
    k_thread_create(
        &thread, stack, sizeof stack, [](void *, void *, void *) { seen_start = k_current_get()->stack_info.start; },
        nullptr, nullptr, nullptr, 7, 0, K_NO_WAIT);
    EXPECT_EQ(k_thread_join(&thread, K_FOREVER), 0);
    EXPECT_EQ(seen_start, (uintptr_t)stack);
}

}  // namespace
