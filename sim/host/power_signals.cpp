/*
 * Blocks the power-off signals in the calling thread, whose mask later threads inherit, and leaves
 * one detached thread to wait for them. The shared set and flag are filled before that thread
 * starts, because it reads them without a lock.
 */
#include "sim/host/power_signals.h"

#include <pthread.h>
#include <signal.h>

#include "sim/rtos/sim.h"

namespace {
constexpr int signals_that_power_off[] = {SIGINT, SIGTERM, SIGHUP};
sigset_t power_off_signals;
bool exit_with_signal = false;

[[noreturn]] void *signal_thread(void *) {
    int sig = 0;
    sigwait(&power_off_signals, &sig);
    // With the flag set, SIGTERM (15) gives 143.
    sim_power_off(exit_with_signal ? 128 + sig : 0);
}
}  // namespace

void power_off_on_signals(bool status_of_signal) {
    exit_with_signal = status_of_signal;
    sigemptyset(&power_off_signals);
    for (int sig : signals_that_power_off) sigaddset(&power_off_signals, sig);
    pthread_sigmask(SIG_BLOCK, &power_off_signals, nullptr);
    pthread_t thread;
    pthread_create(&thread, nullptr, signal_thread, nullptr);
    pthread_detach(thread);
}
