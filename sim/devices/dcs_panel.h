// An SPI TFT controller with the MIPI DCS command set (ST7789 240x240 or ILI9341 240x320 in its native
// portrait orientation), after the controllers' datasheets.
//
// Bytes are commands while the data/command line is low and data while it is high. Without a data/command
// line the controller is in its 3-wire mode: every byte on the wire is preceded by one D/C bit, and the
// 9-bit groups run MSB first across the 8-bit frames; raising chip select drops a partial group.
// Commands: 01 software reset, 10/11 sleep in/out, 20/21 inversion off/on, 28/29 display off/on,
// 2A/2B column/row address set (start and end, 16 bits each, MSB first), 2C memory write (from the window's
// start), 3C memory write continue, 36 memory access control (MY 0x80, MX 0x40, MV 0x20, BGR 0x08),
// 3A pixel format (0x55 16-bit RGB565, 0x66 18-bit, three bytes with six bits each), 00 and 13 and any
// other command: no effect (their parameters are taken and dropped).
// Memory writes fill the window left to right, top to bottom, in the orientation memory access control sets,
// wrapping to the window's start; pixels whose place lies outside the RAM are dropped. While the reset line
// is low, and for the time a reset takes after it is released (5 ms) or after a software reset, the chip
// takes no command. After a reset the panel sleeps with the display off: the glass shows black until both
// sleep out and display on have been received.
#pragma once

#include <pthread.h>
#include <stdint.h>

#include <vector>

#include "rtos/kernel.h"
#include "sim/devices/board_parts.h"
#include "sim/devices/panel_picture.h"
#include "sim/devices/spi_bus.h"

class dcs_panel : public board_part, public spi_target, public display_panel {
public:
    // `dc` and `reset` may be invalid (no such line). Watches the reset line's level.
    dcs_panel(
        std::string name, part_kind kind, board_pin cs, board_pin dc, board_pin reset, unsigned width, unsigned height);
    ~dcs_panel() override;
    const board_pin cs, dc, reset;
    const unsigned width, height;

    panel_picture picture() override;
    panel_counters counters() override;
    void reset_counters() override;

    void spi_select(bool selected) override;
    uint16_t spi_exchange(uint16_t mosi, const spi_frame_format &format) override;

    static constexpr k_ticks_t reset_ticks = 5 * CONFIG_SYS_CLOCK_TICKS_PER_SEC / 1000;

private:
    static void reset_line_changed(void *ctx, int port, int pin, int level, k_ticks_t ticks);
    void hardware_reset(k_ticks_t until);
    void receive(bool data, uint8_t byte);
    void command(uint8_t byte);
    void parameter(uint8_t byte);
    void pixel_byte(uint8_t byte);
    void put_pixel(uint8_t r, uint8_t g, uint8_t b);

    pthread_mutex_t lock_ = PTHREAD_MUTEX_INITIALIZER;  // guards everything below
    std::vector<uint8_t> ram_;                          // RGB, 3 bytes per pixel, physical order
    bool in_reset_ = false;
    k_ticks_t busy_until_ = 0;  // no command is taken before this tick
    bool sleeping_ = true, display_on_ = false, inverted_ = false;
    uint8_t madctl_ = 0, colmod_ = 0x66;
    uint16_t xs_ = 0, xe_ = 0, ys_ = 0, ye_ = 0;  // the window, inclusive
    uint16_t x_ = 0, y_ = 0;                      // the write position within it
    uint8_t current_ = 0;                         // the command whose parameters are arriving
    unsigned param_count_ = 0;
    uint8_t params_[4] = {};
    bool writing_ = false;         // memory write in progress
    bool frame_counted_ = false;   // this memory write has delivered pixels
    bool frame_reported_ = false;  // and its frame event has gone out
    uint8_t pixel_[3] = {};
    unsigned pixel_fill_ = 0;
    uint32_t bits_ = 0;  // 3-wire mode: bits of a 9-bit group gathered so far
    unsigned bit_count_ = 0;
    panel_counters counters_;
    uint64_t wire_part_ = 0;  // remainder of bit times not yet a whole nanosecond, in 1/frequency ns
};
