// The SSD1306 128x64 monochrome OLED controller on I2C (address 0x3C or 0x3D), after its datasheet.
//
// Each write begins with a control byte: Co (0x80) set means one byte follows and then another control
// byte; Co clear means every byte up to the stop is of one kind. D/C# (0x40) says data (into the display
// RAM) or commands. The RAM is 8 pages of 128 columns; a data byte is the column's 8 rows of its page, the
// least significant bit at the top.
// Commands: AE/AF display off/on, A6/A7 normal/inverse, A4/A5 RAM shown / all pixels on, 20 memory
// addressing mode (0 horizontal, 1 vertical, 2 page), 21 column range and 22 page range (horizontal and
// vertical modes), B0-B7 page start and 00-0F / 10-1F column start low and high nibbles (page mode), 40-7F
// display start line, A0/A1 segment remap (column 127 shown at the left), C0/C8 COM scan direction
// (rows shown upside down), and the one-parameter commands 81 D3 D5 D8 D9 DA DB 8D A8 (taken; D3 sets the
// vertical offset). After power-up the display is off and in page mode.
#pragma once

#include <pthread.h>
#include <stdint.h>

#include "sim/devices/board_parts.h"
#include "sim/devices/i2c_bus.h"
#include "sim/devices/panel_picture.h"

class ssd1306_model : public board_part, public i2c_target, public display_panel {
public:
    ssd1306_model(std::string name, uint8_t address);
    const uint8_t address;
    static constexpr unsigned width = 128, height = 64, pages = height / 8;

    panel_picture picture() override;
    panel_counters counters() override;
    void reset_counters() override;

    bool i2c_start(bool read) override;
    bool i2c_write(uint8_t byte) override;
    uint8_t i2c_read() override { return 0xFF; }
    void i2c_stop() override;

private:
    void command(uint8_t byte);
    void data(uint8_t byte);

    pthread_mutex_t lock_ = PTHREAD_MUTEX_INITIALIZER;  // guards everything below
    uint8_t ram_[pages][width] = {};
    bool display_on_ = false, inverse_ = false, all_on_ = false, seg_remap_ = false, com_reverse_ = false;
    uint8_t mode_ = 2;  // addressing mode
    uint8_t col_ = 0, page_ = 0;
    uint8_t col_start_ = 0, col_end_ = width - 1, page_start_ = 0, page_end_ = pages - 1;
    uint8_t start_line_ = 0, offset_ = 0;
    // The byte stream of a write: expecting a control byte, or bytes of one kind.
    bool expect_control_ = true, continuation_ = false, is_data_ = false;
    uint8_t pending_ = 0;  // a command waiting for parameters
    unsigned params_wanted_ = 0, params_got_ = 0;
    uint8_t params_[2] = {};
    bool data_in_write_ = false;
    panel_counters counters_;
};
