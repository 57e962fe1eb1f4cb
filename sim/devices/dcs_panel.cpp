// The MIPI DCS TFT model: command decoding, the address window and the RAM as the glass shows it.
#include "sim/devices/dcs_panel.h"

#include "sim/devices/gpio.h"

namespace {
constexpr uint8_t madctl_my = 0x80, madctl_mx = 0x40, madctl_mv = 0x20, madctl_bgr = 0x08;

struct guard {
    explicit guard(pthread_mutex_t &m) : m(m) { pthread_mutex_lock(&m); }
    ~guard() { pthread_mutex_unlock(&m); }
    pthread_mutex_t &m;
};
}  // namespace

dcs_panel::dcs_panel(
    std::string name, part_kind kind, board_pin cs, board_pin dc, board_pin reset, unsigned width, unsigned height)
    : board_part(kind, std::move(name)),
      cs(cs),
      dc(dc),
      reset(reset),
      width(width),
      height(height),
      ram_((size_t)width * height * 3, 0) {
    hardware_reset(0);
    if (reset.valid()) {
        // The watch reports only changes, so the present level is read here. An undriven line (-1)
        // does not hold the chip in reset.
        in_reset_ = sim_gpio_line_level(reset.port, reset.pin) == 0;
        sim_gpio_watch(reset.port, reset.pin, reset_line_changed, this);
    }
}

dcs_panel::~dcs_panel() {
    if (reset.valid()) sim_gpio_unwatch(reset_line_changed, this);
}

// Runs on the thread that changed the pin. A line no longer driven (level -1) counts as released,
// and the busy time runs from the tick of the change.
void dcs_panel::reset_line_changed(void *ctx, int, int, int level, k_ticks_t ticks) {
    auto *self = static_cast<dcs_panel *>(ctx);
    guard g(self->lock_);
    if (level == 0) {
        self->in_reset_ = true;
    } else if (self->in_reset_) {
        self->in_reset_ = false;
        self->hardware_reset(ticks + reset_ticks);
    }
}

// The state after a reset: the RAM keeps its contents, as the chip's does.
void dcs_panel::hardware_reset(k_ticks_t until) {
    busy_until_ = until;
    sleeping_ = true;
    display_on_ = false;
    inverted_ = false;
    madctl_ = 0;
    colmod_ = 0x66;
    xs_ = 0;
    ys_ = 0;
    // The window covers the RAM after reset, in the native orientation.
    xe_ = (uint16_t)(width - 1);
    ye_ = (uint16_t)(height - 1);
    writing_ = false;
    param_count_ = 0;
    pixel_fill_ = 0;
}

void dcs_panel::spi_select(bool selected) {
    uint64_t frames = 0;
    {
        guard g(lock_);
        if (selected) counters_.transactions++;
        bits_ = 0;
        bit_count_ = 0;
        // A memory write is reported once, at the first deselect after its pixels began. The event
        // goes out after the lock is released, so its receiver can call picture() or counters()
        // without deadlock.
        if (!selected && frame_counted_ && !frame_reported_) {
            frame_reported_ = true;
            frames = counters_.frames;
        }
    }
    if (frames != 0) panel_frame_drawn(name, frames);
}

uint16_t dcs_panel::spi_exchange(uint16_t mosi, const spi_frame_format &format) {
    bool data = dc.valid() ? sim_gpio_line_level(dc.port, dc.pin) == 1 : false;
    guard g(lock_);
    counters_.bytes++;
    // The remainder is carried so that rounding does not add up: at 3 MHz, 8-bit frames take 2666,
    // 2667 and 2667 ns, exactly 8000 for three. The frequency must not be zero.
    uint64_t part = wire_part_ + (uint64_t)format.bits * 1000000000ull;
    counters_.wire_ns += part / format.frequency;
    wire_part_ = part % format.frequency;
    if (in_reset_) return 0xFFFF;
    if (dc.valid()) {
        receive(data, (uint8_t)mosi);
        return 0xFFFF;
    }
    // The ninth bit completes a group, with D/C in bit 8 and the byte below it. Of two 8-bit
    // frames, the second's top bit ends the first group and its other seven begin the next.
    for (int b = format.bits - 1; b >= 0; b--) {
        bits_ = (bits_ << 1) | ((mosi >> b) & 1);
        if (++bit_count_ == 9) {
            receive((bits_ & 0x100) != 0, (uint8_t)bits_);
            bits_ = 0;
            bit_count_ = 0;
        }
    }
    return 0xFFFF;
}

void dcs_panel::receive(bool data, uint8_t byte) {
    if (!data) {
        if (k_uptime_ticks() < busy_until_) return;
        command(byte);
    } else if (writing_) {
        pixel_byte(byte);
    } else {
        parameter(byte);
    }
}

void dcs_panel::command(uint8_t byte) {
    current_ = byte;
    // A new command abandons whatever was unfinished: missing parameters, or a pixel with only
    // some of its bytes.
    param_count_ = 0;
    writing_ = false;
    pixel_fill_ = 0;
    switch (byte) {
        case 0x01:
            hardware_reset(k_uptime_ticks() + reset_ticks);
            break;
        case 0x10:
            sleeping_ = true;
            break;
        case 0x11:
            sleeping_ = false;
            break;
        case 0x20:
            inverted_ = false;
            break;
        case 0x21:
            inverted_ = true;
            break;
        case 0x28:
            display_on_ = false;
            break;
        case 0x29:
            display_on_ = true;
            break;
        case 0x2C:
            // 2C goes back to the window's start, while 3C keeps the position. Either begins a new
            // frame for the counters, so pixels sent under 2C and then 3C count as two.
            x_ = xs_;
            y_ = ys_;
            [[fallthrough]];
        case 0x3C:
            writing_ = true;
            frame_counted_ = false;
            frame_reported_ = false;
            break;
        default:
            break;
    }
}

void dcs_panel::parameter(uint8_t byte) {
    if (param_count_ < sizeof params_) params_[param_count_] = byte;
    // Counting goes on past the four stored bytes, so surplus parameters do not trigger a case
    // below again.
    param_count_++;
    switch (current_) {
        case 0x2A:
        case 0x2B:
            if (param_count_ == 4) {
                // Both ends take effect together with the fourth byte: 00 28 01 17 sets 40 to 279.
                // A shorter set leaves the old window.
                uint16_t start = (uint16_t)(params_[0] << 8 | params_[1]);
                uint16_t end = (uint16_t)(params_[2] << 8 | params_[3]);
                if (current_ == 0x2A) {
                    xs_ = start;
                    xe_ = end;
                } else {
                    ys_ = start;
                    ye_ = end;
                }
            }
            break;
        case 0x36:
            if (param_count_ == 1) madctl_ = byte;
            break;
        case 0x3A:
            if (param_count_ == 1) colmod_ = byte;
            break;
        default:
            break;
    }
}

void dcs_panel::pixel_byte(uint8_t byte) {
    counters_.pixel_bytes++;
    if (!frame_counted_) {
        counters_.frames++;
        frame_counted_ = true;
    }
    pixel_[pixel_fill_++] = byte;
    if ((colmod_ & 0x07) == 0x05) {
        if (pixel_fill_ < 2) return;
        uint16_t v = (uint16_t)(pixel_[0] << 8 | pixel_[1]);
        // 5 and 6 bits widen to 8 as the panel's DAC does: the top bits repeat into the low ones.
        uint8_t r5 = v >> 11, g6 = (v >> 5) & 0x3F, b5 = v & 0x1F;
        put_pixel((uint8_t)(r5 << 3 | r5 >> 2), (uint8_t)(g6 << 2 | g6 >> 4), (uint8_t)(b5 << 3 | b5 >> 2));
    } else {
        // Every other format value is read as three bytes, whose low two bits are ignored: 0x80
        // becomes 0x80 | 2 = 0x82.
        if (pixel_fill_ < 3) return;
        put_pixel((uint8_t)((pixel_[0] & 0xFC) | pixel_[0] >> 6), (uint8_t)((pixel_[1] & 0xFC) | pixel_[1] >> 6),
            (uint8_t)((pixel_[2] & 0xFC) | pixel_[2] >> 6));
    }
    pixel_fill_ = 0;
}

void dcs_panel::put_pixel(uint8_t r, uint8_t g, uint8_t b) {
    // Logical (x_, y_) to the RAM's physical place under memory access control.
    unsigned lx = x_, ly = y_;
    bool mv = madctl_ & madctl_mv;
    unsigned logical_w = mv ? height : width, logical_h = mv ? width : height;
    if (lx < logical_w && ly < logical_h) {
        // Mirroring happens in logical coordinates, before the axes swap. On a 240x320 panel with
        // MV and MX, logical (0, 10) becomes (319, 10) and lands in physical column 10, row 319.
        if (madctl_ & madctl_mx) lx = logical_w - 1 - lx;
        if (madctl_ & madctl_my) ly = logical_h - 1 - ly;
        unsigned px = mv ? ly : lx, py = mv ? lx : ly;
        uint8_t *p = &ram_[((size_t)py * width + px) * 3];
        if (madctl_ & madctl_bgr) {
            p[0] = b;
            p[2] = r;
        } else {
            p[0] = r;
            p[2] = b;
        }
        p[1] = g;
    }
    // The position moves on for dropped pixels too, which keeps the stream in step. Comparing with
    // >= also wraps a position already past the end, as when the window has shrunk before a 3C.
    if (x_ >= xe_) {
        x_ = xs_;
        y_ = y_ >= ye_ ? ys_ : (uint16_t)(y_ + 1);
    } else {
        x_++;
    }
}

panel_picture dcs_panel::picture() {
    guard g(lock_);
    panel_picture p;
    p.width = width;
    p.height = height;
    p.rgb.assign(ram_.size(), 0);
    // The RAM is left alone, so what was written while dark appears once the display is on.
    // Inversion is likewise applied only to the copy.
    if (sleeping_ || !display_on_ || in_reset_) return p;
    for (size_t i = 0; i < ram_.size(); i++) p.rgb[i] = inverted_ ? (uint8_t)~ram_[i] : ram_[i];
    return p;
}

panel_counters dcs_panel::counters() {
    guard g(lock_);
    return counters_;
}

void dcs_panel::reset_counters() {
    guard g(lock_);
    counters_ = panel_counters{};
    wire_part_ = 0;
}
