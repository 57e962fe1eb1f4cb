// The I2C display transport: data as one write of 0x40 and the bytes, commands as control-byte pairs.
#include "shared-bindings/i2cdisplaybus/I2CDisplayBus.h"

#include <string.h>

#include "py/gc.h"
#include "py/runtime.h"
#include "shared-bindings/busio/I2C.h"
#include "shared-bindings/digitalio/DigitalInOut.h"
#include "shared-bindings/microcontroller/__init__.h"
#include "shared-module/displayio/__init__.h"

namespace {
// Sends display commands and pixel data over a shared I2C bus, prefixing control bytes that tell
// the two apart. Construction pulses the optional reset line, then probes the address, and fails
// if nothing answers. After that a caller begins a transaction to take the bus lock, sends, and
// ends it to unlock. The reset pin lives inside the record and its type field says whether it
// exists, while the bus may be the program's object or the inline copy.
constexpr uint8_t data_control = 0x40;     // Co = 0, D/C# = 1: the rest of the write is data
constexpr uint8_t command_control = 0x80;  // Co = 1, D/C# = 0: one command byte follows

i2cdisplaybus_i2cdisplaybus_obj_t *self_of(hv_obj_t self_in) {
    return (i2cdisplaybus_i2cdisplaybus_obj_t *)HV_OBJ_TO_PTR(self_in);
}

// The type field is the only sign of a reset line, so construct and deinit must keep it in step
// with the pin.
bool has_reset(const i2cdisplaybus_i2cdisplaybus_obj_t *self) {
    return self->reset.base.type == &digitalio_digitalinout_type;
}
}  // namespace

void common_hal_i2cdisplaybus_i2cdisplaybus_construct(i2cdisplaybus_i2cdisplaybus_obj_t *self, busio_i2c_obj_t *i2c,
    uint16_t device_address, const mcu_pin_obj_t *reset) {
    // Set to None before anything can fail, so that `has_reset` never reads an unset field.
    self->reset.base.type = &hv_type_NoneType;
    if (reset != nullptr) {
        if (common_hal_digitalio_digitalinout_construct(&self->reset, reset) != DIGITALINOUT_OK) {
            self->base.type = &hv_type_NoneType;
            hv_raise_ValueError_varg(HV_ERROR_TEXT("%q init failed"), HV_QSTR_reset);
        }
        self->reset.base.type = &digitalio_digitalinout_type;
        common_hal_digitalio_digitalinout_switch_to_output(&self->reset, true, DRIVE_MODE_PUSH_PULL);
        common_hal_digitalio_digitalinout_never_reset(&self->reset);
        // The pulse comes before the probe below, so the display is out of reset when its address
        // is tried.
        common_hal_i2cdisplaybus_i2cdisplaybus_reset(HV_OBJ_FROM_PTR(self));
    }
    self->bus = i2c;
    self->address = device_address;
    bool found = false;
    // If the lock cannot be taken the probe is skipped, and construction ends in the same error as
    // a missing device.
    if (common_hal_busio_i2c_try_lock(i2c)) {
        found = common_hal_busio_i2c_probe(i2c, (uint8_t)device_address);
        common_hal_busio_i2c_unlock(i2c);
    }
    if (!found) {
        // Raising does not return, so the reset pin is released first; the None type then marks
        // the object as unusable.
        common_hal_i2cdisplaybus_i2cdisplaybus_deinit(self);
        self->base.type = &hv_type_NoneType;
        hv_raise_ValueError_varg(HV_ERROR_TEXT("Unable to find I2C Display at %x"), (unsigned)(device_address & 0xFF));
    }
    // Reached only once the display has answered, so a failed construction does not leave the bus
    // marked to survive resets.
    common_hal_busio_i2c_never_reset(i2c);
}

void common_hal_i2cdisplaybus_i2cdisplaybus_deinit(i2cdisplaybus_i2cdisplaybus_obj_t *self) {
    // Only the inline copy is shut down here; a bus in the program's own object stays usable.
    if (self->bus == &self->inline_bus) common_hal_busio_i2c_deinit(self->bus);
    if (has_reset(self)) {
        common_hal_digitalio_digitalinout_deinit(&self->reset);
        self->reset.base.type = &hv_type_NoneType;
    }
    self->bus = nullptr;
}

// Holds the line low for 4 microseconds and returns as soon as it is high again. Answers false
// without a reset line.
bool common_hal_i2cdisplaybus_i2cdisplaybus_reset(hv_obj_t self_in) {
    i2cdisplaybus_i2cdisplaybus_obj_t *self = self_of(self_in);
    if (!has_reset(self)) return false;
    common_hal_digitalio_digitalinout_set_value(&self->reset, false);
    common_hal_mcu_delay_us(4);
    common_hal_digitalio_digitalinout_set_value(&self->reset, true);
    return true;
}

bool common_hal_i2cdisplaybus_i2cdisplaybus_bus_free(hv_obj_t self_in) {
    i2cdisplaybus_i2cdisplaybus_obj_t *self = self_of(self_in);
    if (!common_hal_busio_i2c_try_lock(self->bus)) return false;
    common_hal_busio_i2c_unlock(self->bus);
    return true;
}

// The lock is all a transaction needs: there is no chip select, and the device address goes with
// each write.
bool common_hal_i2cdisplaybus_i2cdisplaybus_begin_transaction(hv_obj_t self_in) {
    return common_hal_busio_i2c_try_lock(self_of(self_in)->bus);
}

void common_hal_i2cdisplaybus_i2cdisplaybus_send(hv_obj_t self_in, display_byte_type_t data_type,
    display_chip_select_behavior_t, const uint8_t *data, uint32_t data_length) {
    i2cdisplaybus_i2cdisplaybus_obj_t *self = self_of(self_in);
    // One write per call, built on the stack; a longer run than a band (512 bytes) goes in several writes.
    constexpr uint32_t piece = 512;
    uint8_t out[piece + 1];
    // A command byte takes two bytes on the wire, so 256 of them fill 512 bytes, while 512 data
    // bytes and their control byte fill all 513 of `out`.
    uint32_t per_write = data_type == DISPLAY_DATA ? piece : piece / 2;
    for (uint32_t i = 0; i < data_length; i += per_write) {
        uint32_t n = data_length - i < per_write ? data_length - i : per_write;
        uint32_t len = 0;
        if (data_type == DISPLAY_DATA) {
            // Each write starts with its own control byte. 1000 data bytes go as writes of 513 and
            // 489 bytes.
            out[len++] = data_control;
            memcpy(out + len, data + i, n);
            len += n;
        } else {
            for (uint32_t k = 0; k < n; k++) {
                // Every command byte gets its own prefix: 0xA1 0xC8 goes out as 0x80 0xA1 0x80
                // 0xC8.
                out[len++] = command_control;
                out[len++] = data[i + k];
            }
        }
        common_hal_busio_i2c_write(self->bus, self->address, out, len);
    }
}

void common_hal_i2cdisplaybus_i2cdisplaybus_end_transaction(hv_obj_t self_in) {
    common_hal_busio_i2c_unlock(self_of(self_in)->bus);
}

void common_hal_i2cdisplaybus_i2cdisplaybus_collect_ptrs(hv_obj_t self_in) { gc_collect_ptr(self_of(self_in)->bus); }

void i2cdisplaybus_i2cdisplaybus_reset_bus(i2cdisplaybus_i2cdisplaybus_obj_t *self) {
    // Skipped after deinit, when the bus is already inline, or when its object lies outside the
    // collected heap and so needs no copy.
    if (self->bus == nullptr || self->bus == &self->inline_bus || !gc_ptr_on_heap(self->bus)) return;
    memcpy(&self->inline_bus, self->bus, sizeof(self->inline_bus));
    self->bus = &self->inline_bus;
}
