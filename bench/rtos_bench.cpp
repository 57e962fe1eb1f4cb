// Costs of the simulated board's services that the firmware leans on: queuing and draining a background
// callback, how late a timer or an event wakes its waiter, and the simulated flash's throughput.
// The simulation models no flash timing: its figures are host speeds, printed beside the MX25R6435F's
// datasheet figures (high-performance mode) that a real board would see.
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <algorithm>
#include <vector>

#include "rtos/board.h"
#include "rtos/drivers/flash.h"
#include "rtos/kernel.h"
#include "sim/devices/nor_flash.h"
#include "sim/rtos/sim.h"
#include "supervisor/background_callback.h"
#include "supervisor/port.h"

namespace {
double now_s() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

volatile int sink = 0;
// The smallest useful callback: the volatile update proves that it ran and costs little beside the
// queue itself.
void count(void *) { sink = sink + 1; }

// A single callback record serves all rounds, because each round drains the queue before adding it
// again. The second loop runs with the record already drained and so measures a check that finds
// nothing to do.
void bench_background() {
    background_callback_t cb{};
    const int n = 200000;
    double t0 = now_s();
    for (int i = 0; i < n; i++) {
        background_callback_add(&cb, count, nullptr);
        background_callback_run_all();
    }
    double t = now_s() - t0;
    printf("background callback: queue + drain %.0f ns each (%d rounds)\n", t / n * 1e9, n);
    t0 = now_s();
    for (int i = 0; i < n; i++) background_callback_run_all();
    t = now_s() - t0;
    printf("background callback: idle check point %.1f ns\n", t / n * 1e9);
}

struct latency_probe {
    k_ticks_t deadline;
    // Tick count at which the timer's handler ran, or -1 while it has not run yet. It is volatile
    // because the handler writes it while the benchmark loop polls it.
    volatile k_ticks_t fired;
};
latency_probe probe;
void on_expiry(struct k_timer *) { probe.fired = k_uptime_ticks(); }

// The vector is taken by value, so sorting leaves the caller's samples in order. The index is
// rounded down: of 200 samples, 0.5 picks index 99 and 0.99 picks index 197. The vector must not
// be empty, as size() - 1 would wrap around.
double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[(size_t)(p * (v.size() - 1))];
}

void bench_timer_latency() {
    struct k_timer timer;
    k_timer_init(&timer, on_expiry, nullptr);
    std::vector<double> lat;
    for (int i = 0; i < 200; i++) {
        // Reset before the timer starts; otherwise the loop below would see the previous round's
        // value and end at once.
        probe.fired = -1;
        probe.deadline = k_uptime_ticks() + 32;  // one supervisor tick ahead
        // With an absolute deadline, time spent between reading the clock and starting the timer
        // does not count as latency. K_NO_WAIT as the period makes it fire once.
        k_timer_start(&timer, K_TIMEOUT_ABS_TICKS(probe.deadline), K_NO_WAIT);
        // Polling keeps this thread awake, so the figure covers the timer alone and not the waking
        // of a sleeping thread, which is measured further down.
        while (probe.fired < 0) {
        }
        // Ticks are 1/32768 s, so results come in steps of about 30.5 us: two ticks late is 61 us.
        lat.push_back((probe.fired - probe.deadline) * 1e6 / 32768);
    }
    printf(
        "timer wake-up latency: median %.0f us, 99th percentile %.0f us (a real RTOS: about one 30.5 us kernel tick)\n",
        percentile(lat, 0.5), percentile(lat, 0.99));

    // Static storage lets the handler below use the event without a capture, as a lambda with a
    // capture could not be passed as a plain function pointer.
    static struct k_event ev;
    k_event_init(&ev);
    struct k_timer setter;
    k_timer_init(
        &setter,
        [](struct k_timer *) {
            // The time is taken before the event is set, so the figure includes both setting it
            // and waking the waiter.
            probe.fired = k_uptime_ticks();
            k_event_set(&ev, 1);
        },
        nullptr);
    lat.clear();
    for (int i = 0; i < 200; i++) {
        k_timer_start(&setter, K_TICKS(16), K_NO_WAIT);
        // The true argument clears the bit left by the previous round before waiting. The timer's
        // 16 ticks, about 488 us, give this thread time to fall asleep first.
        k_event_wait(&ev, 1, true, K_FOREVER);
        lat.push_back((k_uptime_ticks() - probe.fired) * 1e6 / 32768);
    }
    printf("event wake-up of a sleeping thread: median %.0f us, 99th percentile %.0f us\n", percentile(lat, 0.5),
        percentile(lat, 0.99));
}

void bench_flash() {
    const struct device *dev = board_flash_devices[0];
    const size_t span = 4 * 1024 * 1024;
    std::vector<uint8_t> buf(NOR_FLASH_PAGE_SIZE, 0x5A);
    double t0 = now_s();
    // NOR programming can only turn ones into zeros, so the span is erased before it is written.
    flash_erase(dev, 0, span);
    double erase = now_s() - t0;
    t0 = now_s();
    // Each call programs the first 256 bytes of the buffer into one whole program page, which
    // makes 16,384 calls for 4 MiB.
    for (size_t off = 0; off < span; off += NOR_FLASH_PROGRAM_PAGE)
        flash_write(dev, off, buf.data(), NOR_FLASH_PROGRAM_PAGE);
    double program = now_s() - t0;
    t0 = now_s();
    for (size_t off = 0; off < span; off += buf.size()) flash_read(dev, off, buf.data(), buf.size());
    double read = now_s() - t0;
    double mib = span / (1024.0 * 1024.0);
    printf("simulated flash: read %.0f MiB/s, program %.0f MiB/s (256-byte pages), erase %.0f MiB/s (4 KiB pages)\n",
        mib / read, mib / program, mib / erase);
    printf(
        "MX25R6435F datasheet: read about 10 MiB/s (quad I/O at 80 MHz, less in low-power mode), program about\n"
        "  0.29 MiB/s (256-byte page in 0.85 ms typical), erase about 0.1 MiB/s (4 KiB sector in 40 ms typical,\n"
        "  240 ms at most); the simulation does not model these times\n");
}
}  // namespace

int main() {
    sim_board_options options;
    sim_board_init(options);
    port_init();
    port_heap_init();
    bench_background();
    bench_timer_latency();
    bench_flash();
    return 0;
}
