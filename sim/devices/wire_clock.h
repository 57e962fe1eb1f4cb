// The time a bus's bits take on the wire, taken on the board's clock: a transfer waits (as k_sleep does, so
// the virtual clock skips the wait) for the whole kernel ticks its clocks complete, and the fraction of a
// tick left over is owed to the next transfer, so a long run of short transfers lasts exactly as long as
// its bits. Not thread-safe: each bus model holds its own lock around it.
#pragma once

#include <stdint.h>

// What a bus model counts: data bytes, transactions (one transfer call each) and the wire time they took.
struct sim_bus_counters {
    uint64_t bytes;
    uint64_t transactions;
    uint64_t wire_ns;
};

class wire_clock {
public:
    // Adds `clocks` bus clock periods at `hz` (> 0) and waits for the ticks they complete.
    void take(uint64_t clocks, uint32_t hz);
    // The wire time taken so far, in nanoseconds (rounded down).
    uint64_t wire_ns() const { return ns_; }
    // How many ticks the clock has waited in all.
    uint64_t ticks_waited() const { return ticks_waited_; }

private:
    // Owed time as a count of 1/(32768 * hz_) s, always less than a tick; the part of a nanosecond not yet
    // counted, in 1/(1e9 * hz_) s.
    uint64_t debt_ = 0;
    uint64_t ns_part_ = 0;
    uint32_t hz_ = 1;
    uint64_t ns_ = 0;
    uint64_t ticks_waited_ = 0;
};
