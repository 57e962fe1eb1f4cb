// The SSD1306 model: the control-byte stream, its addressing modes and the RAM as the glass shows it.
#include "sim/devices/ssd1306.h"

#include "sim/devices/i2c_bus.h"

namespace {
// Holds the mutex for a scope, so the early returns below release it too. `command` and `data` run
// under their caller's guard and must not take another.
struct guard {
    explicit guard(pthread_mutex_t &m) : m(m) { pthread_mutex_lock(&m); }
    ~guard() { pthread_mutex_unlock(&m); }
    pthread_mutex_t &m;
};

// How many parameter bytes a command takes.
unsigned parameters_of(uint8_t c) {
    switch (c) {
        case 0x20:
        case 0x81:
        case 0x8D:
        case 0xA8:
        case 0xD3:
        case 0xD5:
        case 0xD8:
        case 0xD9:
        case 0xDA:
        case 0xDB:
            return 1;
        case 0x21:
        case 0x22:
            return 2;
        default:
            return 0;
    }
}
}  // namespace

ssd1306_model::ssd1306_model(std::string name, uint8_t address)
    : board_part(part_kind::ssd1306, std::move(name)), address(address) {}

// Each start expects a control byte again, but a command still waiting for parameters is kept, so
// these may arrive in a later write.
bool ssd1306_model::i2c_start(bool read) {
    guard g(lock_);
    expect_control_ = true;
    data_in_write_ = false;
    if (!read) counters_.transactions++;
    counters_.bytes++;  // the address byte
    // A start, 9 clocks for the address byte and a stop's share.
    counters_.wire_ns += 10ull * 1000000000ull / I2C_BUS_HZ;
    return true;
}

bool ssd1306_model::i2c_write(uint8_t byte) {
    guard g(lock_);
    counters_.bytes++;
    counters_.wire_ns += 9ull * 1000000000ull / I2C_BUS_HZ;
    // In 0x80 0xAF 0x40 0x12, the first byte announces one command byte, 0xAF turns the display
    // on, 0x40 makes the rest data, and 0x12 goes to the RAM.
    if (expect_control_) {
        continuation_ = (byte & 0x80) != 0;
        is_data_ = (byte & 0x40) != 0;
        expect_control_ = false;
        return true;
    }
    if (is_data_) {
        data(byte);
    } else {
        command(byte);
    }
    if (continuation_) expect_control_ = true;
    return true;
}

void ssd1306_model::i2c_stop() {
    // The count is copied under the lock and reported after its release, so that a listener may
    // call `picture` or `counters` without deadlock. Zero stands for a write that carried no data.
    uint64_t frames = 0;
    {
        guard g(lock_);
        if (data_in_write_) frames = counters_.frames;
        data_in_write_ = false;
    }
    if (frames != 0) panel_frame_drawn(name, frames);
}

// Takes one byte at a time. While parameters are owed, a byte is stored whatever its value, and
// the command acts once the last has come. `params_` has room for two, the most that parameters_of
// returns.
void ssd1306_model::command(uint8_t c) {
    if (params_wanted_ > 0) {
        params_[params_got_++] = c;
        if (params_got_ < params_wanted_) return;
        params_wanted_ = 0;
        switch (pending_) {
            case 0x20:
                mode_ = params_[0] & 3;
                if (mode_ == 3) mode_ = 2;
                break;
            case 0x21:
                col_start_ = params_[0] & 0x7F;
                col_end_ = params_[1] & 0x7F;
                // Setting a range also moves the pointer to its start: 0x21 0x10 0x1F gives
                // columns 16 to 31 and the next byte goes to column 16.
                col_ = col_start_;
                break;
            case 0x22:
                page_start_ = params_[0] & 7;
                page_end_ = params_[1] & 7;
                page_ = page_start_;
                break;
            case 0xD3:
                offset_ = params_[0] & 0x3F;
                break;
            // The other parameters change nothing here, but had to be consumed to keep the stream
            // in step.
            default:
                break;
        }
        return;
    }
    if (unsigned n = parameters_of(c)) {
        pending_ = c;
        params_wanted_ = n;
        params_got_ = 0;
        return;
    }
    if (c <= 0x0F) {
        col_ = (uint8_t)((col_ & 0xF0) | c);
    } else if (c <= 0x1F) {
        // Keeping three bits of the high nibble holds the column below 128. 0x05 followed by 0x12
        // gives 0x25, column 37.
        col_ = (uint8_t)(((c & 0x07) << 4) | (col_ & 0x0F));
    } else if (c >= 0x40 && c <= 0x7F) {
        start_line_ = c & 0x3F;
    } else if (c >= 0xB0 && c <= 0xB7) {
        page_ = c & 7;
    } else {
        switch (c) {
            case 0xAE:
                display_on_ = false;
                break;
            case 0xAF:
                display_on_ = true;
                break;
            case 0xA6:
                inverse_ = false;
                break;
            case 0xA7:
                inverse_ = true;
                break;
            case 0xA4:
                all_on_ = false;
                break;
            case 0xA5:
                all_on_ = true;
                break;
            case 0xA0:
                seg_remap_ = false;
                break;
            case 0xA1:
                seg_remap_ = true;
                break;
            case 0xC0:
                com_reverse_ = false;
                break;
            case 0xC8:
                com_reverse_ = true;
                break;
            default:
                break;
        }
    }
}

// The first data byte of a write counts as a new frame, so a picture sent in several writes counts
// several.
void ssd1306_model::data(uint8_t byte) {
    counters_.pixel_bytes++;
    if (!data_in_write_) {
        counters_.frames++;
        data_in_write_ = true;
    }
    if (col_ < width) ram_[page_][col_] = byte;
    switch (mode_) {
        case 0:  // horizontal: along the column range, then to the next page of the page range
            // With columns 126-127 and pages 0-1, the bytes go to (page 0, 126), (0, 127), (1,
            // 126), (1, 127) and back to the first. Testing with >= also brings back a pointer
            // that was set beyond the range.
            if (col_ >= col_end_) {
                col_ = col_start_;
                page_ = page_ >= page_end_ ? page_start_ : (uint8_t)(page_ + 1);
            } else {
                col_++;
            }
            break;
        case 1:  // vertical: down the page range, then to the next column
            if (page_ >= page_end_) {
                page_ = page_start_;
                col_ = col_ >= col_end_ ? col_start_ : (uint8_t)(col_ + 1);
            } else {
                page_++;
            }
            break;
        default:  // page: along the page, staying at its last column's end wrapping to column 0
            col_ = col_ >= width - 1 ? 0 : (uint8_t)(col_ + 1);
            break;
    }
}

panel_picture ssd1306_model::picture() {
    guard g(lock_);
    panel_picture p;
    p.width = width;
    p.height = height;
    p.rgb.assign((size_t)width * height * 3, 0);
    // A display that is off gives a black picture, while its RAM stays as it was.
    if (!display_on_) return p;
    for (unsigned y = 0; y < height; y++) {
        // Row y of the glass shows RAM row (start line + y) after the COM scan and the offset.
        unsigned com = com_reverse_ ? height - 1 - y : y;
        // With a start line of 60 and no offset or reversal, glass row 10 shows RAM row 70 % 64 =
        // 6.
        unsigned row = (com + start_line_ + offset_) % height;
        for (unsigned x = 0; x < width; x++) {
            unsigned col = seg_remap_ ? width - 1 - x : x;
            // RAM row 13 is bit 5 of page 1. Inversion comes after the all-on test, so both
            // together give a dark glass.
            bool on = all_on_ || ((ram_[row / 8][col] >> (row % 8)) & 1);
            if (inverse_) on = !on;
            if (on) {
                uint8_t *px = &p.rgb[((size_t)y * width + x) * 3];
                px[0] = px[1] = px[2] = 0xFF;
            }
        }
    }
    return p;
}

panel_counters ssd1306_model::counters() {
    guard g(lock_);
    return counters_;
}

// Clears the statistics only; RAM, settings and the state of the byte stream stay.
void ssd1306_model::reset_counters() {
    guard g(lock_);
    counters_ = panel_counters{};
}
