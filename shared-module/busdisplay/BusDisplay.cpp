// The bus display: construction with its initialisation sequence, brightness, rotation, the refresh in
// bands over the dirty rectangles, and its pacing.
#include "shared-bindings/busdisplay/BusDisplay.h"

#include <string.h>

#include "py/gc.h"
#include "py/hal.h"
#include "py/runtime.h"
#include "shared-bindings/digitalio/DigitalInOut.h"
#include "shared-module/displayio/__init__.h"
#include "supervisor/background_callback.h"
#include "supervisor/shared/display_terminal.h"
#include "supervisor/shared/tick.h"

namespace {
// Top bit of an entry's size byte. The low seven bits are the data length, so 0x82 means two data
// bytes followed by one delay byte, and an entry carries at most 127 data bytes.
constexpr uint8_t delay_follows = 0x80;
constexpr uint16_t long_delay_ms = 500;   // what a delay byte of 255 means
constexpr uint16_t entry_pause_ms = 10;   // after an entry without a delay byte
constexpr uint32_t band_words = 128;      // a band's pixel buffer, 512 bytes on the stack
constexpr uint32_t max_band_words = 512;  // the widest band a very wide panel gets

// The pin object's type doubles as the presence flag: the constructor sets it to None first and to
// the DigitalInOut type only once the pin is claimed, and release_busdisplay puts None back.
bool has_backlight(const busdisplay_busdisplay_obj_t *self) {
    return self->backlight_inout.base.type == &digitalio_digitalinout_type;
}

// Waits for a transaction to begin, running background work; false when the user interrupts.
bool wait_for_transaction(busdisplay_busdisplay_obj_t *self) {
    while (!displayio_display_bus_begin_transaction(&self->bus)) {
        if (hv_hal_is_interrupted()) return false;
        background_callback_run_all();
    }
    return true;
}

// Walks packed entries of command byte, size byte, data and optional delay byte. The entry {0x11,
// 0x80, 120} sends command 0x11 without data, waits 120 ms and moves on by 3.
void send_init_sequence(busdisplay_busdisplay_obj_t *self, const uint8_t *seq, uint16_t len) {
    uint32_t i = 0;
    // Both header bytes must be there; a single byte left at the end is ignored, and an empty
    // sequence sends nothing.
    while (i + 1 < len) {
        const uint8_t *cmd = seq + i;
        uint8_t data_size = cmd[1] & (uint8_t)~delay_follows;
        bool delay = (cmd[1] & delay_follows) != 0;
        const uint8_t *data = cmd + 2;
        // A sequence cut short sends what it holds and stops.
        if (i + 2 + data_size > len) data_size = (uint8_t)(len - i - 2);
        // The wait gives up only on a user interrupt, so the constructor is left by this exception
        // in that case; a busy bus just keeps it waiting.
        if (!wait_for_transaction(self)) hv_raise_RuntimeError_varg(HV_ERROR_TEXT("%q init failed"), HV_QSTR_display);
        if (self->bus.data_as_commands) {
            // Seven bits of length give at most 127 data bytes, so the command and its data fit
            // whatever the sequence holds.
            uint8_t full[2 + 127];
            full[0] = cmd[0];
            memcpy(full + 1, data, data_size);
            displayio_display_bus_send(
                &self->bus, DISPLAY_COMMAND, CHIP_SELECT_TOGGLE_EVERY_BYTE, full, (uint32_t)data_size + 1);
        } else {
            displayio_display_bus_send(&self->bus, DISPLAY_COMMAND,
                data_size > 0 ? CHIP_SELECT_TOGGLE_EVERY_BYTE : CHIP_SELECT_UNTOUCHED, cmd, 1);
            displayio_display_bus_send(&self->bus, DISPLAY_DATA, CHIP_SELECT_UNTOUCHED, data, data_size);
        }
        displayio_display_bus_end_transaction(&self->bus);
        uint16_t delay_ms = entry_pause_ms;
        if (delay) {
            // The delay byte comes right after the data. If the sequence ends before it, the
            // default pause stays in force.
            if (i + 2 + data_size < len) {
                delay_ms = data[data_size];
                if (delay_ms == 255) delay_ms = long_delay_ms;
            }
            // Counts the delay byte as part of the entry so that the advance below steps over it.
            // This has to follow the read of data[data_size], which would otherwise look one byte
            // too far.
            data_size++;
        }
        // The pause comes after the transaction has ended, so the bus is not held while waiting.
        supervisor_delay_ms(delay_ms);
        i += 2 + data_size;
    }
}

// The early return keeps the enable and disable calls of the tick balanced: setting the same state
// twice changes nothing there. first_manual_refresh is set before it, so switching auto refresh
// off again still makes the next refresh() unpaced.
void set_auto_refresh(busdisplay_busdisplay_obj_t *self, bool auto_refresh) {
    self->first_manual_refresh = !auto_refresh;
    if (auto_refresh == self->auto_refresh) return;
    if (auto_refresh) {
        supervisor_enable_tick();
    } else {
        supervisor_disable_tick();
    }
    self->auto_refresh = auto_refresh;
}

// Pixels per 32-bit word of the native format.
uint32_t pixels_per_word(uint16_t depth) { return depth >= 24 ? 1 : 32 / depth; }

// The fewest rows a band can have: a byte of a vertically packed format below 8 bits holds 8 / depth rows.
uint16_t minimum_band_rows(const busdisplay_busdisplay_obj_t *self) {
    const _displayio_colorspace_t &cs = self->core.colorspace;
    // Eight one-bit rows travel together in this addressing mode, which the constructor asks for
    // only at a colour depth of 1.
    if (self->bus.SH1107_addressing) return 8;
    // One-bit pixels stacked vertically need 8 rows to fill a byte, two-bit pixels need 4; a band
    // of fewer rows would end inside a byte.
    if (cs.depth < 8 && !cs.pixels_in_byte_share_row) return (uint16_t)(8 / cs.depth);
    return 1;
}

// Streams one clipped strip in bands. False when a transaction was refused (the rest is abandoned).
bool refresh_strip(busdisplay_busdisplay_obj_t *self, const displayio_area_t &clipped) {
    const _displayio_colorspace_t &cs = self->core.colorspace;
    uint16_t depth = cs.depth;
    uint32_t ppw = pixels_per_word(depth);
    // Starts from a single band that holds the whole strip; the branches below divide it only for
    // SH1107 addressing or when it exceeds the standard buffer.
    uint16_t rows_per_band = displayio_area_height(&clipped);
    uint16_t width = displayio_area_width(&clipped);
    uint32_t pixels_per_band = displayio_area_size(&clipped);
    uint32_t buffer_words = band_words;
    uint16_t bands = 1;
    if (self->bus.SH1107_addressing) {
        rows_per_band = 8;
        // Counts complete groups of eight rows, so this mode relies on a clipped height that is a
        // multiple of 8.
        bands = (uint16_t)(displayio_area_height(&clipped) / 8);
        pixels_per_band = (uint32_t)rows_per_band * width;
        buffer_words = (pixels_per_band + ppw - 1) / ppw;
        if (buffer_words < band_words) buffer_words = band_words;
    } else if (pixels_per_band > ppw * band_words) {
        // At 16 bits the standard buffer holds 256 pixels: a strip 80 wide gets 3 rows per band,
        // while one 320 wide gets 0, raised to 1, and its buffer then grows to 160 words.
        rows_per_band = (uint16_t)(ppw * band_words / width);
        if (rows_per_band == 0) rows_per_band = 1;
        if (depth < 8 && !cs.pixels_in_byte_share_row) {
            uint16_t unit = (uint16_t)(8 / depth);
            // Rounds down to whole bytes of rows. At one bit and 400 pixels wide, 4096 / 400 gives
            // 10 rows, which becomes 8.
            rows_per_band = (uint16_t)(rows_per_band / unit * unit);
            if (rows_per_band == 0) rows_per_band = unit;
        }
        // Rounds up so that a shorter last band is counted: 100 rows in bands of 3 make 34 bands,
        // the last with one row.
        bands = (uint16_t)((displayio_area_height(&clipped) + rows_per_band - 1) / rows_per_band);
        pixels_per_band = (uint32_t)rows_per_band * width;
        buffer_words = (pixels_per_band + ppw - 1) / ppw;
    }
    // One mask bit per pixel; the extra word covers a remainder, so 300 pixels get 10 words.
    uint32_t mask_words = pixels_per_band / 32 + 1;
    // On the stack: refresh_area keeps a band within max_band_words (2 KiB), most bands are 512 bytes.
    uint32_t buffer[buffer_words];
    uint32_t mask[mask_words];
    uint16_t remaining = displayio_area_height(&clipped);
    for (uint16_t k = 0; k < bands; k++) {
        displayio_area_t band = clipped;
        band.y1 = (int16_t)(clipped.y1 + k * rows_per_band);
        // The last band may hold fewer rows than the others, and the region and byte count below
        // follow from this number rather than from rows_per_band.
        uint16_t rows = remaining < rows_per_band ? remaining : rows_per_band;
        band.y2 = (int16_t)(band.y1 + rows);
        remaining = (uint16_t)(remaining - rows);
        uint32_t pixels = displayio_area_size(&band);
        // Length in bytes: 480 pixels at 16 bits are 960 bytes, 4096 pixels at one bit are 512.
        // Below 8 bits the division counts whole bytes only.
        uint32_t length = depth >= 8 ? (depth / 8) * pixels : pixels / (8 / depth);
        // Both arrays serve every band in turn, so the mask and pixels of the band before must be
        // cleared before the next is drawn.
        memset(mask, 0, mask_words * sizeof(uint32_t));
        memset(buffer, 0, buffer_words * sizeof(uint32_t));
        displayio_display_core_fill_area(&self->core, &band, mask, buffer);
        // Each band sets its own region, before the transaction that carries its pixels is opened.
        displayio_display_bus_set_region_to_update(&self->bus, &self->core, &band);
        // Tried once only, unlike the initialisation, which keeps waiting for the bus.
        if (!displayio_display_bus_begin_transaction(&self->bus)) return false;
        if (!self->bus.data_as_commands) {
            displayio_display_bus_send(
                &self->bus, DISPLAY_COMMAND, CHIP_SELECT_TOGGLE_EVERY_BYTE, &self->write_ram_command, 1);
        }
        displayio_display_bus_send(&self->bus, DISPLAY_DATA, CHIP_SELECT_UNTOUCHED, (uint8_t *)buffer, length);
        displayio_display_bus_end_transaction(&self->bus);
        // Runs between bands with the transaction closed, so a long refresh does not hold up
        // background work and that work does not find this band's transaction still open.
        background_callback_run_all();
    }
    return true;
}

// Clips `area` to the panel and refreshes it in strips narrow enough that a band of the fewest rows fits
// max_band_words; every panel up to 1024 pixels wide at 16 bits is one strip.
bool refresh_area(busdisplay_busdisplay_obj_t *self, const displayio_area_t *area) {
    displayio_area_t clipped;
    // A clip that leaves nothing to draw counts as success; false is kept for a refused
    // transaction.
    if (!displayio_display_core_clip_area(&self->core, area, &clipped)) return true;
    // With one-bit vertically packed pixels this is 32 * 512 / 8 = 2048 columns, at 24 bits 512.
    // It bounds the stack arrays in refresh_strip, so that function must not be called with a
    // wider strip.
    uint32_t max_width = pixels_per_word(self->core.colorspace.depth) * max_band_words / minimum_band_rows(self);
    for (int32_t x = clipped.x1; x < clipped.x2; x += (int32_t)max_width) {
        displayio_area_t strip = clipped;
        strip.x1 = (int16_t)x;
        // The last strip keeps the clipped right edge: 1280 columns at 16 bits become 0 to 1024
        // and 1024 to 1280.
        if (clipped.x2 - x > (int32_t)max_width) strip.x2 = (int16_t)(x + max_width);
        if (!refresh_strip(self, strip)) return false;
    }
    return true;
}

// Once the refresh has started no path returns early, so displayio_display_core_finish_refresh
// always follows, even when there is no group and the area list is empty.
void refresh_display(busdisplay_busdisplay_obj_t *self) {
    if (!displayio_display_bus_is_free(&self->bus)) return;
    if (!displayio_display_core_start_refresh(&self->core)) return;
    const displayio_area_t *current_area = nullptr;
    if (self->core.full_refresh) {
        // The core's own area is used as a list of one; a link left in it would lead the loop on
        // to other areas.
        self->core.area.next = nullptr;
        current_area = &self->core.area;
    } else if (self->core.current_group != nullptr) {
        current_area = displayio_group_get_refresh_areas(self->core.current_group, nullptr);
    }
    for (; current_area != nullptr; current_area = current_area->next) {
        refresh_area(self, current_area);
        displayio_display_bus_flush(&self->bus);
    }
    displayio_display_core_finish_refresh(&self->core);
}
}  // namespace

// The order matters: the bus must exist before the initialisation sequence is sent, and that
// sequence goes out before brightness, which may itself be a bus command. Auto refresh comes on
// only after both.
void common_hal_busdisplay_busdisplay_construct(busdisplay_busdisplay_obj_t *self, hv_obj_t bus, uint16_t width,
    uint16_t height, int16_t colstart, int16_t rowstart, uint16_t rotation, uint16_t color_depth, bool grayscale,
    bool pixels_in_byte_share_row, uint8_t bytes_per_cell, bool reverse_pixels_in_byte, bool reverse_bytes_in_word,
    uint8_t set_column_command, uint8_t set_row_command, uint8_t write_ram_command, const uint8_t *init_sequence,
    uint16_t init_sequence_len, const mcu_pin_obj_t *backlight_pin, uint16_t brightness_command, hv_float_t brightness,
    bool single_byte_bounds, bool data_as_commands, bool auto_refresh, uint16_t native_frames_per_second,
    bool backlight_on_high, bool SH1107_addressing) {
    // set_auto_refresh compares against this field, so it must start false for the call further
    // down to enable the tick.
    self->auto_refresh = false;
    // Marks the backlight as absent until the pin has been claimed, because has_backlight reads
    // this type.
    self->backlight_inout.base.type = &hv_type_NoneType;
    displayio_display_core_construct(&self->core, width, height, rotation, color_depth, grayscale,
        pixels_in_byte_share_row, bytes_per_cell, reverse_pixels_in_byte, reverse_bytes_in_word);
    uint16_t ram_size = single_byte_bounds ? 255 : 256;
    displayio_display_bus_construct(&self->bus, bus, ram_size, ram_size, colstart, rowstart, set_column_command,
        set_row_command, NO_COMMAND, NO_COMMAND, data_as_commands, false, SH1107_addressing && color_depth == 1, false);
    self->native_frames_per_second = native_frames_per_second;
    // Whole milliseconds, rounded down: 60 frames per second give 16. The rate must not be zero.
    self->native_ms_per_frame = (uint16_t)(1000 / native_frames_per_second);
    self->write_ram_command = write_ram_command;
    self->brightness_command = brightness_command;
    self->first_manual_refresh = !auto_refresh;
    self->backlight_on_high = backlight_on_high;
    self->last_refresh_call = 0;
    self->current_brightness = 0;

    send_init_sequence(self, init_sequence, init_sequence_len);

    // A pin that is missing, already in use or refused does not fail the construction; brightness
    // then falls back to the brightness command, if there is one.
    if (backlight_pin != nullptr && common_hal_mcu_pin_is_free(backlight_pin)) {
        if (common_hal_digitalio_digitalinout_construct(&self->backlight_inout, backlight_pin) == DIGITALINOUT_OK) {
            self->backlight_inout.base.type = &digitalio_digitalinout_type;
            common_hal_digitalio_digitalinout_switch_to_output(&self->backlight_inout, false, DRIVE_MODE_PUSH_PULL);
            common_hal_digitalio_digitalinout_never_reset(&self->backlight_inout);
        }
    }
    common_hal_busdisplay_busdisplay_set_brightness(self, brightness);
    set_auto_refresh(self, auto_refresh);
    // The terminal group is taken as root only while no other group or display holds it.
    if (!ondrel_splash.in_group) displayio_display_core_set_root_group(&self->core, &ondrel_splash);
}

// Draws at once or waits for the next frame boundary. The result tells whether the refresh was
// attempted: false means that the call came too late or the user interrupted the wait.
bool common_hal_busdisplay_busdisplay_refresh(
    busdisplay_busdisplay_obj_t *self, uint32_t target_ms_per_frame, uint32_t maximum_ms_per_real_frame) {
    if (self->auto_refresh || self->first_manual_refresh || target_ms_per_frame == (uint32_t)-1) {
        // Spends the one unpaced refresh, so the next call with a real target goes through the
        // pacing below.
        self->first_manual_refresh = false;
        refresh_display(self);
        return true;
    }
    uint64_t now = supervisor_ticks_ms64();
    // Two clocks are in play: this one runs from the last refresh of the core, `late` from the
    // previous paced call. The minimum rate is checked against the first, before the call is
    // recorded.
    uint64_t since_refresh = now - self->core.last_refresh;
    if (since_refresh > maximum_ms_per_real_frame) {
        hv_raise_RuntimeError(HV_ERROR_TEXT("Below minimum frame rate"));
    }
    uint64_t late = now - self->last_refresh_call;
    self->last_refresh_call = now;
    // A late call draws nothing but has been recorded, so a prompt call after it can draw again.
    if (late > target_ms_per_frame) return false;
    // Waits for the next multiple of the target since the last refresh: with a target of 50 ms and
    // 120 ms gone, 120 % 50 is 20 and the wait is 30. Exactly on a multiple it waits a full frame.
    uint32_t wait = target_ms_per_frame - (uint32_t)(since_refresh % target_ms_per_frame);
    uint64_t until = now + wait;
    while (supervisor_ticks_ms64() < until) {
        supervisor_delay_ms((uint32_t)(until - supervisor_ticks_ms64()));
        if (hv_hal_is_interrupted()) return false;
    }
    refresh_display(self);
    return true;
}

bool common_hal_busdisplay_busdisplay_get_auto_refresh(busdisplay_busdisplay_obj_t *self) { return self->auto_refresh; }

void common_hal_busdisplay_busdisplay_set_auto_refresh(busdisplay_busdisplay_obj_t *self, bool auto_refresh) {
    set_auto_refresh(self, auto_refresh);
}

uint16_t common_hal_busdisplay_busdisplay_get_width(busdisplay_busdisplay_obj_t *self) {
    return displayio_display_core_get_width(&self->core);
}

uint16_t common_hal_busdisplay_busdisplay_get_height(busdisplay_busdisplay_obj_t *self) {
    return displayio_display_core_get_height(&self->core);
}

uint16_t common_hal_busdisplay_busdisplay_get_rotation(busdisplay_busdisplay_obj_t *self) {
    return self->core.rotation;
}

// Width and height are exchanged only on a change between upright and sideways: 0 to 90 turns
// 320x240 into 240x320, while 90 to 270 leaves them alone.
void common_hal_busdisplay_busdisplay_set_rotation(busdisplay_busdisplay_obj_t *self, int rotation) {
    // Must be read before the core takes the new rotation, or the comparison would find no change.
    bool transposed = self->core.rotation == 90 || self->core.rotation == 270;
    bool will_transpose = rotation == 90 || rotation == 270;
    if (transposed != will_transpose) {
        uint16_t w = self->core.width;
        self->core.width = self->core.height;
        self->core.height = w;
    }
    displayio_display_core_set_rotation(&self->core, rotation);
    // The terminal is laid out for the first display, so it is restarted there with the exchanged
    // size; other displays leave it untouched.
    if (self == &displays[0].busdisplay) {
        supervisor_stop_terminal();
        supervisor_start_terminal(self->core.width, self->core.height);
    }
    // The group on show still carries the old transform and needs the new one before it is drawn
    // again.
    if (self->core.current_group != nullptr) {
        displayio_group_update_transform(self->core.current_group, &self->core.transform);
    }
    self->core.full_refresh = true;
}

hv_float_t common_hal_busdisplay_busdisplay_get_brightness(busdisplay_busdisplay_obj_t *self) {
    return self->current_brightness;
}

bool common_hal_busdisplay_busdisplay_set_brightness(busdisplay_busdisplay_obj_t *self, hv_float_t brightness) {
    // A backlight lit by a low level gets the complement: brightness 0.25 becomes a drive of 0.75.
    hv_float_t drive = self->backlight_on_high ? brightness : 1.0f - brightness;
    bool ok = false;
    if (has_backlight(self)) {
        // The pin is only switched, not dimmed: a brightness of 0.5 drives it low with either
        // polarity.
        common_hal_digitalio_digitalinout_set_value(&self->backlight_inout, drive > 0.99f);
        ok = true;
    } else if (self->brightness_command != NO_COMMAND && displayio_display_bus_begin_transaction(&self->bus)) {
        // Scales 0.0 to 1.0 onto one byte, cutting the fraction: 0.5 gives 127. The brightness
        // must lie in that range for the conversion to hold.
        uint8_t level = (uint8_t)(drive * 255);
        uint8_t command = (uint8_t)self->brightness_command;
        if (self->bus.data_as_commands) {
            uint8_t set[2] = {command, level};
            displayio_display_bus_send(&self->bus, DISPLAY_COMMAND, CHIP_SELECT_TOGGLE_EVERY_BYTE, set, 2);
        } else {
            displayio_display_bus_send(&self->bus, DISPLAY_COMMAND, CHIP_SELECT_TOGGLE_EVERY_BYTE, &command, 1);
            displayio_display_bus_send(&self->bus, DISPLAY_DATA, CHIP_SELECT_UNTOUCHED, &level, 1);
        }
        displayio_display_bus_end_transaction(&self->bus);
        ok = true;
    }
    // Keeps the caller's value, not the complement, and only when it was applied; a busy bus
    // leaves the old reading in place.
    if (ok) self->current_brightness = brightness;
    return ok;
}

hv_obj_t common_hal_busdisplay_busdisplay_get_bus(busdisplay_busdisplay_obj_t *self) { return self->bus.bus; }

hv_obj_t common_hal_busdisplay_busdisplay_get_root_group(busdisplay_busdisplay_obj_t *self) {
    return self->core.current_group == nullptr ? hv_const_none : HV_OBJ_FROM_PTR(self->core.current_group);
}

bool common_hal_busdisplay_busdisplay_set_root_group(busdisplay_busdisplay_obj_t *self, displayio_group_t *group) {
    return displayio_display_core_set_root_group(&self->core, group);
}

// Renders one row into the caller's buffer without touching the bus. The length is not checked and
// the buffer is not cleared here, so the caller must provide room for a full row.
void common_hal_busdisplay_busdisplay_fill_row(
    busdisplay_busdisplay_obj_t *self, uint16_t y, uint32_t *buffer, size_t words) {
    displayio_area_t row = {0, (int16_t)y, (int16_t)self->core.width, (int16_t)(y + 1), nullptr};
    uint32_t mask_words = self->core.width / 32 + 1;
    uint32_t mask[mask_words];
    memset(mask, 0, mask_words * sizeof(uint32_t));
    (void)words;
    displayio_display_core_fill_area(&self->core, &row, mask, buffer);
}

void busdisplay_busdisplay_background(busdisplay_busdisplay_obj_t *self) {
    // The comparison is strict: with 16 ms per frame a refresh starts once 17 ms have passed.
    // Displays without auto refresh are left to refresh().
    if (self->auto_refresh && supervisor_ticks_ms64() - self->core.last_refresh > self->native_ms_per_frame) {
        refresh_display(self);
    }
}

void release_busdisplay(busdisplay_busdisplay_obj_t *self) {
    // Gives back the tick before the core is taken apart, and stops the background refresh.
    set_auto_refresh(self, false);
    release_display_core(&self->core);
    self->core.current_group = nullptr;
    if (has_backlight(self)) {
        common_hal_digitalio_digitalinout_deinit(&self->backlight_inout);
        // With the type back at None, a second release does not deinitialise the pin again.
        self->backlight_inout.base.type = &hv_type_NoneType;
    }
}

// The program's groups die with its heap, so the root group is detached and the console's terminal group
// shown again, with what the program printed last. The terminal group can still be marked as in a group
// only when it was a member of one of the program's groups; those are gone, so it is detached from it.
void reset_busdisplay(busdisplay_busdisplay_obj_t *self) {
    // Auto refresh comes on whatever the program had chosen, so the console updates without
    // refresh() calls.
    set_auto_refresh(self, true);
    release_display_core(&self->core);
    self->core.current_group = nullptr;
    supervisor_terminal_reset_after_run(self->core.width, self->core.height);
    if (ondrel_splash.in_group) displayio_group_update_transform(&ondrel_splash, nullptr);
    displayio_display_core_set_root_group(&self->core, &ondrel_splash);
}

void busdisplay_busdisplay_collect_ptrs(busdisplay_busdisplay_obj_t *self) {
    displayio_display_core_collect_ptrs(&self->core);
    displayio_display_bus_collect_ptrs(&self->bus);
}
