// What a simulated display panel shows, and saving it as a PNG. Every panel model keeps its controller's
// RAM as the chip does and renders it the way the glass shows it (after the panel's mirroring, inversion
// and display-on state); it also counts what crossed its bus.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "rtos/kernel.h"

// An RGB picture, 3 bytes per pixel, rows top to bottom.
struct panel_picture {
    unsigned width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

// What a panel counts: bytes of its bus it received, transactions (chip-select periods or I2C writes), frames
// (memory writes that delivered pixels) and the wire time of those bytes at the bus clock.
struct panel_counters {
    uint64_t bytes = 0;
    uint64_t transactions = 0;
    uint64_t frames = 0;
    uint64_t pixel_bytes = 0;  // bytes written into the panel's RAM
    uint64_t wire_ns = 0;
};

// A panel model: its picture and counters, read from any thread.
class display_panel {
public:
    virtual panel_picture picture() = 0;
    virtual panel_counters counters() = 0;
    virtual void reset_counters() = 0;

protected:
    ~display_panel() = default;
};

// Told, on the bus thread and with no panel lock held, each time a panel has finished a memory write that
// delivered pixels (its chip select let go, or the I2C stop): the panel's name, its frame count and the
// board's uptime. Null: nobody listens.
typedef void (*panel_frame_sink_fn)(const std::string &name, uint64_t frames, k_ticks_t ticks);
void panel_set_frame_sink(panel_frame_sink_fn sink);
void panel_frame_drawn(const std::string &name, uint64_t frames);
