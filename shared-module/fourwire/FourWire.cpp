// The four-wire SPI display transport: transactions under the SPI lock with chip select low, commands and
// data told apart by the data/command line or, without one, by a ninth bit before each byte.
#include "shared-bindings/fourwire/FourWire.h"

#include <string.h>

#include "py/gc.h"
#include "py/runtime.h"
#include "shared-bindings/busio/SPI.h"
#include "shared-bindings/digitalio/DigitalInOut.h"
#include "shared-bindings/microcontroller/__init__.h"
#include "supervisor/port.h"

namespace {
// Carries display commands and pixel data over an SPI bus that other devices may share. A caller
// begins a transaction, which takes the lock and selects the display, sends any number of runs,
// then ends it to deselect and unlock. The pins are optional: a line that is None is skipped, and
// a missing command line switches sending to 9-bit groups. Between runs of the program the bus
// record can move into the transport itself, and deinitialising then releases it from there.
fourwire_fourwire_obj_t *self_of(hv_obj_t self_in) { return (fourwire_fourwire_obj_t *)HV_OBJ_TO_PTR(self_in); }

// None becomes a null pointer, which the helpers test for; any other object is taken to be a
// DigitalInOut without a check.
digitalio_digitalinout_obj_t *line(hv_obj_t pin) {
    return pin == hv_const_none ? nullptr : (digitalio_digitalinout_obj_t *)HV_OBJ_TO_PTR(pin);
}

void set_line(hv_obj_t pin, bool value) {
    if (digitalio_digitalinout_obj_t *l = line(pin)) common_hal_digitalio_digitalinout_set_value(l, value);
}

// An output driven high, push-pull, that survives the resets after each run.
void make_output(hv_obj_t pin) {
    digitalio_digitalinout_obj_t *l = line(pin);
    if (l == nullptr) return;
    common_hal_digitalio_digitalinout_switch_to_output(l, true, DRIVE_MODE_PUSH_PULL);
    common_hal_digitalio_digitalinout_never_reset(l);
}

// Deinitialises a line the transport created and returns its record to the port heap.
void free_line(hv_obj_t *pin, bool owned) {
    digitalio_digitalinout_obj_t *l = line(*pin);
    if (l != nullptr && owned) {
        common_hal_digitalio_digitalinout_deinit(l);
        // Only a record outside the collected heap is freed by hand; one on that heap is left to
        // the collector.
        if (!gc_ptr_on_heap(l)) port_free(l);
    }
    *pin = hv_const_none;
}

// Raises chip select for a microsecond between bytes or after a padded 9-bit group.
void pulse_chip_select(fourwire_fourwire_obj_t *self) {
    set_line(self->chip_select, true);
    common_hal_mcu_delay_us(1);
    set_line(self->chip_select, false);
}
}  // namespace

// Stores the bus settings without applying them, since each transaction configures the bus anew.
// The lines are driven high first, so chip select is inactive when the reset pulse goes out.
// Without a reset line that pulse does nothing and its false answer is ignored.
void common_hal_fourwire_fourwire_construct(fourwire_fourwire_obj_t *self, busio_spi_obj_t *spi, hv_obj_t command,
    bool own_command, hv_obj_t chip_select, bool own_chip_select, hv_obj_t reset, bool own_reset, uint32_t baudrate,
    uint8_t polarity, uint8_t phase) {
    self->bus = spi;
    common_hal_busio_spi_never_reset(spi);
    self->frequency = baudrate;
    self->polarity = polarity;
    self->phase = phase;
    self->command = command;
    self->chip_select = chip_select;
    self->reset = reset;
    self->own_command = own_command;
    self->own_chip_select = own_chip_select;
    self->own_reset = own_reset;
    make_output(command);
    make_output(reset);
    make_output(chip_select);
    fourwire_fourwire_reset(HV_OBJ_FROM_PTR(self));
}

void common_hal_fourwire_fourwire_deinit(fourwire_fourwire_obj_t *self) {
    // A bus still held in the program's own object is left running; only the copy in the record
    // belongs to the transport.
    if (self->bus == &self->inline_bus) common_hal_busio_spi_deinit(self->bus);
    free_line(&self->command, self->own_command);
    free_line(&self->chip_select, self->own_chip_select);
    free_line(&self->reset, self->own_reset);
    self->bus = nullptr;
}

// Holds the line low for 1 ms, then waits another 1 ms after raising it so the display has time to
// start before the first transfer. Answers false when there is no usable reset line.
bool fourwire_fourwire_reset(hv_obj_t self_in) {
    fourwire_fourwire_obj_t *self = self_of(self_in);
    digitalio_digitalinout_obj_t *l = line(self->reset);
    if (l == nullptr || common_hal_digitalio_digitalinout_deinited(l)) return false;
    common_hal_digitalio_digitalinout_set_value(l, false);
    common_hal_mcu_delay_us(1000);
    common_hal_digitalio_digitalinout_set_value(l, true);
    common_hal_mcu_delay_us(1000);
    return true;
}

bool common_hal_fourwire_fourwire_has_reset(fourwire_fourwire_obj_t *self) { return line(self->reset) != nullptr; }

// Tests the lock by taking it and giving it straight back. The answer reserves nothing, so a
// transaction must still check its own attempt.
bool fourwire_fourwire_bus_free(hv_obj_t self_in) {
    fourwire_fourwire_obj_t *self = self_of(self_in);
    if (!common_hal_busio_spi_try_lock(self->bus)) return false;
    common_hal_busio_spi_unlock(self->bus);
    return true;
}

bool fourwire_fourwire_begin_transaction(hv_obj_t self_in) {
    fourwire_fourwire_obj_t *self = self_of(self_in);
    if (!common_hal_busio_spi_try_lock(self->bus)) return false;
    // Configured on every transaction because another user of the bus may have changed its speed
    // or mode. This needs the lock already held.
    common_hal_busio_spi_configure(self->bus, self->frequency, self->polarity, self->phase, 8);
    digitalio_digitalinout_obj_t *cs = line(self->chip_select);
    if (cs != nullptr) {
        if (common_hal_digitalio_digitalinout_deinited(cs)) {
            // The lock is given back before failing, so a caller that gets false must not end the
            // transaction.
            common_hal_busio_spi_unlock(self->bus);
            return false;
        }
        common_hal_digitalio_digitalinout_set_value(cs, false);
    }
    return true;
}

uint32_t fourwire_pack_9bit(bool data, const uint8_t *in, uint32_t length, uint8_t *out) {
    uint32_t bits = 0;  // bits written so far
    // Nine bits per byte, rounded up to whole bytes: 1 byte needs 2, 8 bytes need exactly 9.
    uint32_t out_len = (9 * length + 7) / 8;
    memset(out, 0, out_len);
    for (uint32_t i = 0; i < length; i++) {
        // Bit 8 is the data/command bit and goes out first. Data byte 0x2C becomes 0x12C, or 1
        // 0010 1100, packed as 0x96 0x00 with seven padding bits.
        uint16_t group = (uint16_t)((data ? 0x100 : 0) | in[i]);
        for (int b = 8; b >= 0; b--, bits++) {
            // Only one bits are written, which relies on the buffer having been cleared above.
            if (group & (1u << b)) out[bits / 8] |= (uint8_t)(0x80 >> (bits % 8));
        }
    }
    return out_len;
}

void fourwire_fourwire_send(hv_obj_t self_in, display_byte_type_t data_type, display_chip_select_behavior_t chip_select,
    const uint8_t *data, uint32_t data_length) {
    fourwire_fourwire_obj_t *self = self_of(self_in);
    if (data_length == 0) return;
    if (self->command != hv_const_none) {
        // Set on every call, so one transaction can mix command and data runs; high means data.
        set_line(self->command, data_type == DISPLAY_DATA);
        if (chip_select == CHIP_SELECT_TOGGLE_EVERY_BYTE) {
            for (uint32_t i = 0; i < data_length; i++) {
                common_hal_busio_spi_write(self->bus, data + i, 1);
                pulse_chip_select(self);
            }
        } else {
            common_hal_busio_spi_write(self->bus, data, data_length);
        }
        return;
    }
    // 9-bit serial: eight input bytes become nine on the wire, so whole groups of eight pack without
    // padding; a stack buffer of 72 bytes carries 64 input bytes at a time.
    constexpr uint32_t chunk = 64;
    uint8_t packed[chunk / 8 * 9];
    bool toggle = chip_select == CHIP_SELECT_TOGGLE_EVERY_BYTE;
    // When toggling, each byte is packed alone into two bytes so that chip select can rise after
    // it.
    uint32_t step = toggle ? 1 : chunk;
    for (uint32_t i = 0; i < data_length; i += step) {
        uint32_t n = data_length - i < step ? data_length - i : step;
        uint32_t len = fourwire_pack_9bit(data_type == DISPLAY_DATA, data + i, n, packed);
        common_hal_busio_spi_write(self->bus, packed, len);
        // Without toggling only the last chunk can be padded: 70 bytes go as 64 in 72 packed
        // bytes, then 6 in 7 with two spare bits. The pulse keeps those spare bits apart from the
        // group that follows.
        if (n % 8 != 0) pulse_chip_select(self);
    }
}

void fourwire_fourwire_end_transaction(hv_obj_t self_in) {
    fourwire_fourwire_obj_t *self = self_of(self_in);
    // Deselect before unlocking, or the next user of the bus could clock its bytes into the
    // display.
    set_line(self->chip_select, true);
    common_hal_busio_spi_unlock(self->bus);
}

// Marks the bus and pin objects as reachable for the collector, as the transport may be their last
// holder.
void fourwire_fourwire_collect_ptrs(hv_obj_t self_in) {
    fourwire_fourwire_obj_t *self = self_of(self_in);
    gc_collect_ptr(self->bus);
    gc_collect_ptr(line(self->command));
    gc_collect_ptr(line(self->chip_select));
    gc_collect_ptr(line(self->reset));
}

void fourwire_fourwire_reset_bus(fourwire_fourwire_obj_t *self) {
    // Nothing to move after deinit, when the bus is already inline, or when it lies outside the
    // collected heap. This makes repeated calls harmless.
    if (self->bus == nullptr || self->bus == &self->inline_bus || !gc_ptr_on_heap(self->bus)) return;
    memcpy(&self->inline_bus, self->bus, sizeof(self->inline_bus));
    // The copy has to be made first, or it would carry the deinitialised mark too.
    common_hal_busio_spi_mark_deinit(self->bus);
    self->bus = &self->inline_bus;
}
