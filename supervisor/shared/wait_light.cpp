// The status light during the wait after a code run (see wait_light.h).
#include "supervisor/shared/wait_light.h"

#include "supervisor/shared/status_leds.h"

namespace {
constexpr uint32_t slot_ms = 400;
constexpr uint32_t lit_ms = 100;  // lit at the start of each slot
constexpr uint32_t pause_ms = 5000;
}  // namespace

// total_time uses blink_time, so blink_time must stay declared before it.
wait_light::wait_light(uint32_t rgb, uint32_t blinks, uint32_t now)
    : color(rgb), blink_time(slot_ms * blinks), total_time(blink_time + pause_ms), pattern_start(now) {}

uint32_t wait_light::show(uint32_t now) {
    // Unsigned subtraction stays right when the 32-bit clock wraps.
    uint32_t tick_diff = now - pattern_start;
    if (tick_diff < blink_time) {
        // With 3 blinks, 450 ms is 50 ms into the second slot: lit, 50 ms to go.
        uint32_t in_slot = tick_diff % slot_ms;
        if (in_slot < lit_ms) {
            if (!active) {
                status_led_init();
                new_status_color(color);
                active = true;
            }
            return lit_ms - in_slot;
        }
        off();
        return slot_ms - in_slot;
    }
    if (tick_diff > total_time) {
        pattern_start = now;
        return 0;
    }
    off();
    return pattern_start + total_time - now;
}

void wait_light::off(void) {
    if (!active) return;
    // Going dark before the release also makes 0 the remembered colour, so the next blink's colour
    // counts as a change.
    new_status_color(0);
    status_led_deinit();
    active = false;
}
