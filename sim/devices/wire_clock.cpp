#include "sim/devices/wire_clock.h"

#include "rtos/kernel.h"

void wire_clock::take(uint64_t clocks, uint32_t hz) {
    if (hz == 0 || clocks == 0) return;
    if (hz != hz_) {
        // The owed fractions, in the new clock's units.
        debt_ = debt_ * hz / hz_;
        ns_part_ = ns_part_ * hz / hz_;
        hz_ = hz;
    }
    // Whole seconds first, so the products stay far inside 64 bits.
    uint64_t seconds = clocks / hz, rest = clocks % hz;
    uint64_t owed = debt_ + rest * CONFIG_SYS_CLOCK_TICKS_PER_SEC;
    uint64_t ticks = seconds * CONFIG_SYS_CLOCK_TICKS_PER_SEC + owed / hz;
    debt_ = owed % hz;
    uint64_t ns_owed = ns_part_ + rest * 1000000000ull;
    ns_ += seconds * 1000000000ull + ns_owed / hz;
    ns_part_ = ns_owed % hz;
    if (ticks > 0) {
        ticks_waited_ += ticks;
        k_sleep(K_TICKS(ticks));
    }
}
