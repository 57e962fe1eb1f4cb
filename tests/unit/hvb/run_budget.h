// A check-point budget for running untrusted code in tests: work at every check point of the virtual machine
// (every loop passes one) that, once the budget is spent, makes a keyboard interrupt pending at each, so that
// code that loops forever still ends. Used by the damaged-file tests and the .hvb fuzz target, which run the
// core over the host implementation of its interface.
#pragma once

#include <stddef.h>

#include "py/runtime.h"
#include "tools/host_hal/host_hal.h"

namespace run_budget {

inline size_t left;

inline void tick() {
    if (left > 0) {
        --left;
    } else {
        hv_sched_keyboard_interrupt();
    }
}

// Starts a budget of `check_points` for the run that follows.
inline void start(size_t check_points) {
    left = check_points;
    host_hal_set_check_point(tick);
}

// Ends it after the run (also after a raise).
inline void stop() { host_hal_set_check_point(nullptr); }

}  // namespace run_budget
