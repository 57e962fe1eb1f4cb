// The soft knee that keeps sums of voices or of dry and wet signal inside 16 bits: values beyond ±28000 are
// compressed by scale / 65536.
#pragma once

#include <stdint.h>

inline int16_t synthio_mix_down_sample(int32_t x, int32_t scale) {
    constexpr int32_t knee = 28000;
    if (x > knee) {
        x = knee + (((x - knee) * scale) >> 16);
    } else if (x < -knee) {
        x = -knee + (((x + knee) * scale) >> 16);
    }
    return (int16_t)x;
}

// The synthesizer's knee: twelve voices at full level stay inside 16 bits.
inline constexpr int32_t SYNTHIO_MIX_DOWN_SCALE = 735;
