// The status light during the wait after a code run: `blinks` slots of 400 ms, lit in the colour for the
// first 100 ms of each and dark for the other 300, then 5000 ms dark, and the pattern again. The light is
// taken while lit and released while dark, so the pin is free between blinks.
#pragma once

#include <stdint.h>

struct wait_light {
    uint32_t color;
    uint32_t blink_time;     // the blinking part of the pattern, ms
    uint32_t total_time;     // the blinking and the pause, ms
    uint32_t pattern_start;  // ms (the supervisor's 32-bit count) at which the pattern began
    bool active = false;     // the light is taken and lit

    wait_light(uint32_t rgb, uint32_t blinks, uint32_t now);
    // Shows the pattern at `now`; answers the milliseconds until it next changes, or 0 when the pattern
    // has just begun again (shown by the next call).
    uint32_t show(uint32_t now);
    // Turns the light off and releases it, if it is lit.
    void off(void);
};
