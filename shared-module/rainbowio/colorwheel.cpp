// The wheel in three thirds of 85 positions: red falls while green rises, then green gives way to blue,
// then blue to red. Each component is 255 - p or p with p = 3 x (position within the third), so the
// components of every position add up to 255.
#include "shared-module/rainbowio/colorwheel.h"

#include <math.h>

uint32_t colorwheel(hv_float_t position) {
    // fmodf is exact: the remainder of n / 256 with the quotient truncated, as n - 256 * trunc(n / 256).
    // A negative quotient counts as 0, and a position below 0 (or NaN, or an infinity) as 0 too, so that
    // every component stays within 0..255.
    hv_float_t pos = position > 0 ? fmodf(position, 256.0f) : 0.0f;
    if (!(pos >= 0.0f && pos < 256.0f)) {
        pos = 0.0f;
    }
    auto p = [](hv_float_t within) {
        hv_float_t scaled = 3.0f * within;
        return (uint32_t)(scaled < 255.0f ? scaled : 255.0f);
    };
    uint32_t r, g, b;
    if (pos < 85.0f) {
        uint32_t v = p(pos);
        r = 255 - v;
        g = v;
        b = 0;
    } else if (pos < 170.0f) {
        uint32_t v = p(pos - 85.0f);
        r = 0;
        g = 255 - v;
        b = v;
    } else {
        uint32_t v = p(pos - 170.0f);
        r = v;
        g = 0;
        b = 255 - v;
    }
    return (r << 16) | (g << 8) | b;
}
