// The board's SPI4 controller (board_spi4) and the targets on its bus.
//
// Each target has a chip-select line: a GPIO pin the firmware drives, active low. A transfer exchanges
// frames of the configured word size (8 or 9 bits; a 9-bit frame is two bytes in the buffers, low byte
// first) with every target whose chip select is driven low; MISO is what the selected target answers
// (all ones when none is selected; selected targets that disagree give the AND of their answers, as the
// line would). Then the transfer waits for the wire time of its frames at the configured frequency, on the
// board's clock. Frames reach a target as the values the buffers hold, with the format they were sent in
// (frequency, word size, clock polarity and phase, bit order), so a model can check it the way its chip
// would care.
#pragma once

#include <stdint.h>

#include "sim/devices/wire_clock.h"

struct spi_frame_format {
    uint32_t frequency;  // Hz
    uint8_t bits;        // 8 or 9
    bool cpol, cpha;
    bool lsb_first;
    uint8_t mode() const { return (uint8_t)((cpol ? 2 : 0) | (cpha ? 1 : 0)); }
};

// A chip on the bus. spi_exchange is called on the transferring thread with the bus held; spi_select on
// the thread that drove the chip select. A model read from outside guards its state itself.
class spi_target {
public:
    // The chip select changed: true when the line went low (the chip is selected), false when it was let go
    // or driven high.
    virtual void spi_select(bool selected) = 0;
    // One frame: `mosi` in, the answer out (only the low `format.bits` bits count).
    virtual uint16_t spi_exchange(uint16_t mosi, const spi_frame_format &format) = 0;

protected:
    ~spi_target() = default;
};

// Attaches `target` with its chip select on (port, pin): 0, -EINVAL (no such pin), -EADDRINUSE (another
// target has that chip select), -ENOSPC (the bus holds 16 targets).
int spi_bus_attach(spi_target *target, int cs_port, int cs_pin);
// Takes every target off the bus and zeroes the counters.
void spi_bus_reset(void);
// Counters; `bytes` counts buffer bytes (two per 9-bit frame).
sim_bus_counters spi_bus_counters(void);
