// A check-point budget for running untrusted code in tests: a background task that queues itself again at
// every check point of the virtual machine (every loop passes one) and, once the budget is spent, makes a
// keyboard interrupt pending at each, so that code that loops forever still ends. Used by the damaged-file
// tests and the .hvb fuzz target.
#pragma once

#include <stddef.h>

#include "py/runtime.h"
#include "supervisor/background_callback.h"

namespace run_budget {

inline background_callback_t task;
inline size_t left;
inline bool active;

inline void tick(void *) {
    if (!active) {
        return;
    }
    if (left > 0) {
        --left;
    } else {
        hv_sched_keyboard_interrupt();
    }
    background_callback_add(&task, tick, nullptr);
}

// Starts a budget of `check_points` for the run that follows.
inline void start(size_t check_points) {
    left = check_points;
    active = true;
    background_callback_add(&task, tick, nullptr);
}

// Ends it after the run (also after a raise) and takes the task off the queue.
inline void stop() {
    if (active) {
        active = false;
        background_callback_run_all();
    }
}

}  // namespace run_budget
