// Fuzz target: arbitrary datagrams as radio frames through the decoder of the simulated radio medium
// (sim/devices/radio), as any process on the host may send them to a board's socket. A datagram is either
// refused or decoded into a frame whose payload fits it, and a decoded frame encodes back to the same bytes.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "sim/devices/radio.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    uint8_t *copy = (uint8_t *)malloc(size > 0 ? size : 1);  // exact size: any read beyond it is a finding
    memcpy(copy, data, size);
    radio_frame frame;
    if (radio_decode(copy, size, &frame)) {
        if (frame.length > RADIO_MAX_PAYLOAD) abort();
        uint8_t out[RADIO_HEADER_BYTES + RADIO_MAX_PAYLOAD];
        size_t n = radio_encode(frame, out);
        radio_frame again;
        if (n > sizeof out || !radio_decode(out, n, &again) || again.length != frame.length
            || memcmp(again.payload, frame.payload, frame.length) != 0) {
            abort();
        }
    }
    free(copy);
    return 0;
}
