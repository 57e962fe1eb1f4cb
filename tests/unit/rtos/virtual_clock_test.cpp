// The virtual clock: with every board thread waiting, the uptime jumps to the next deadline; time that a
// thread spends running passes with the host's clock. Each case runs its body on a board thread (one the
// kernel started), as the firmware's code does.
#include <gtest/gtest.h>

#include <time.h>

#include <atomic>
#include <functional>
#include <vector>

#include "rtos/kernel.h"
#include "sim/rtos/sim.h"

namespace {

int64_t host_ms() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

void run_entry(void *p1, void *, void *) { (*(std::function<void()> *)p1)(); }

// Runs `body` on a fresh board thread and waits for it.
void on_board_thread(std::function<void()> body) {
    static k_thread thread;
    k_thread_create(&thread, nullptr, 1 << 16, run_entry, &body, nullptr, nullptr, 0, 0, K_NO_WAIT);
    k_thread_join(&thread, K_FOREVER);
}

class VirtualClock : public ::testing::Test {
protected:
    static void SetUpTestSuite() { sim_clock_set_virtual(true); }
};

struct fired {
    k_ticks_t deadline = 0;
    k_ticks_t at = -1;
    int order = -1;
};
std::atomic<int> fired_count{0};

void note_expiry(struct k_timer *t) {
    auto *f = (fired *)k_timer_user_data_get(t);
    f->at = k_uptime_ticks();
    f->order = fired_count++;
}

TEST_F(VirtualClock, TimersFireInDeadlineOrderAtTheirDeadlinesWithoutWaitingForThem) {
    on_board_thread([] {
        constexpr int delays_ms[] = {3000, 500, 12000, 1, 7000, 2500};
        constexpr int n = sizeof delays_ms / sizeof delays_ms[0];
        k_timer timers[n];
        fired records[n];
        fired_count = 0;
        int64_t host_start = host_ms();
        k_ticks_t start = k_uptime_ticks();
        for (int i = 0; i < n; i++) {
            k_timer_init(&timers[i], note_expiry, nullptr);
            k_timer_user_data_set(&timers[i], &records[i]);
            records[i].deadline = start + K_MSEC(delays_ms[i]).ticks;
            k_timer_start(&timers[i], K_TIMEOUT_ABS_TICKS(records[i].deadline), K_NO_WAIT);
        }
        k_msleep(12500);
        EXPECT_GE(k_uptime_ticks() - start, K_MSEC(12500).ticks);
        // 12.5 s of board time went by while the host waited far less (nothing ran meanwhile).
        EXPECT_LT(host_ms() - host_start, 6000);
        ASSERT_EQ(fired_count.load(), n);
        for (int i = 0; i < n; i++) {
            EXPECT_GE(records[i].at, records[i].deadline) << "timer " << i;
            // A jump lands on the deadline itself; the expiry runs right after it.
            EXPECT_LT(records[i].at, records[i].deadline + K_MSEC(200).ticks) << "timer " << i;
            for (int j = 0; j < n; j++) {
                if (delays_ms[i] < delays_ms[j]) {
                    EXPECT_LT(records[i].order, records[j].order) << i << " " << j;
                }
            }
        }
    });
}

struct k_event posted;
void post_event(struct k_timer *) { k_event_post(&posted, 1); }

TEST_F(VirtualClock, AnEventEndsATimedWaitAtItsOwnTimeAndATimeoutAtTheDeadline) {
    on_board_thread([] {
        k_event_init(&posted);
        k_timer timer;
        k_timer_init(&timer, post_event, nullptr);
        k_ticks_t start = k_uptime_ticks();
        k_timer_start(&timer, K_MSEC(500), K_NO_WAIT);
        EXPECT_EQ(k_event_wait(&posted, 1, false, K_MSEC(20000)), 1u);
        k_ticks_t woke = k_uptime_ticks() - start;
        EXPECT_GE(woke, K_MSEC(500).ticks);
        EXPECT_LT(woke, K_MSEC(700).ticks);

        start = k_uptime_ticks();
        EXPECT_EQ(k_event_wait(&posted, 2, false, K_MSEC(4000)), 0u);
        EXPECT_GE(k_uptime_ticks() - start, K_MSEC(4000).ticks);
    });
}

std::atomic<bool> sleeper_done{false};
void sleep_long(void *, void *, void *) {
    k_msleep(1000);
    sleeper_done = true;
}

TEST_F(VirtualClock, RunningTimePassesWithTheHostClockWhileAnotherThreadSleeps) {
    on_board_thread([] {
        static k_thread sleeper;
        sleeper_done = false;
        k_thread_create(&sleeper, nullptr, 1 << 16, sleep_long, nullptr, nullptr, nullptr, 0, 0, K_NO_WAIT);
        // A thread that runs keeps the clock from jumping: its busy wait lasts on the host as long as it says,
        // and the sleeper is still asleep after it.
        int64_t host_start = host_ms();
        k_busy_wait(60000);
        EXPECT_GE(host_ms() - host_start, 59);
        EXPECT_FALSE(sleeper_done.load());
        k_thread_join(&sleeper, K_FOREVER);
        EXPECT_TRUE(sleeper_done.load());
    });
}

struct k_sem ping, pong;
std::atomic<int> pong_timeouts{0};
constexpr int rounds = 2000;
void answer_pings(void *, void *, void *) {
    for (int i = 0; i < rounds; i++) {
        if (k_sem_take(&ping, K_MSEC(10000)) != 0) pong_timeouts++;
        k_sem_give(&pong);
    }
}

TEST_F(VirtualClock, AThreadWokenButNotYetRunHoldsTheClock) {
    on_board_thread([] {
        static k_thread partner;
        k_sem_init(&ping, 0, 1);
        k_sem_init(&pong, 0, 1);
        pong_timeouts = 0;
        k_thread_create(&partner, nullptr, 1 << 16, answer_pings, nullptr, nullptr, nullptr, 0, 0, K_NO_WAIT);
        k_ticks_t start = k_uptime_ticks();
        int timeouts = 0;
        // Each give wakes the partner, which may not have run yet when the giver waits with its long timeout:
        // a clock that jumped then would end that wait 10 s later with nothing received.
        for (int i = 0; i < rounds; i++) {
            k_sem_give(&ping);
            if (k_sem_take(&pong, K_MSEC(10000)) != 0) timeouts++;
        }
        k_thread_join(&partner, K_FOREVER);
        EXPECT_EQ(timeouts, 0);
        EXPECT_EQ(pong_timeouts.load(), 0);
        EXPECT_LT(k_uptime_ticks() - start, K_MSEC(10000).ticks);
    });
}

TEST_F(VirtualClock, TheUptimeSeenByTheBoardNeverGoesBack) {
    on_board_thread([] {
        k_ticks_t last = k_uptime_ticks();
        for (int i = 0; i < 200; i++) {
            k_sleep(K_TICKS(i * 37 % 101 + 1));
            k_ticks_t now = k_uptime_ticks();
            EXPECT_GE(now, last + i * 37 % 101 + 1);
            last = now;
        }
    });
}

}  // namespace
