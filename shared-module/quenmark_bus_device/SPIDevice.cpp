// SPIDevice over any object with the busio.SPI method names.
#include "shared-module/quenmark_bus_device/SPIDevice.h"

#include "py/hal.h"
#include "py/objarray.h"
#include "py/runtime.h"
#include "supervisor/background_callback.h"

namespace {
// Calls spi.<method>(...); `args` leaves two words of room in front of the arguments.
hv_obj_t call_bus_method(hv_obj_t bus, qstr method, size_t n_args, size_t n_kw, hv_obj_t *args) {
    hv_load_method(bus, method, args);
    return hv_call_method_n_kw(n_args, n_kw, args);
}

// A chip select the program has deinitialised cannot be driven.
bool chip_select_deinited(quenmark_bus_device_spidevice_obj_t *self) {
    return self->chip_select != nullptr && common_hal_digitalio_digitalinout_deinited(self->chip_select);
}

void drive_chip_select(quenmark_bus_device_spidevice_obj_t *self, bool level) {
    if (self->chip_select != nullptr) common_hal_digitalio_digitalinout_set_value(self->chip_select, level);
}

void unlock_bus(quenmark_bus_device_spidevice_obj_t *self) {
    hv_obj_t args[2];
    call_bus_method(self->spi, HV_QSTR_unlock, 0, 0, args);
}
}  // namespace

void common_hal_quenmark_bus_device_spidevice_construct(quenmark_bus_device_spidevice_obj_t *self, hv_obj_t spi,
    digitalio_digitalinout_obj_t *chip_select, bool cs_active_value, uint32_t baudrate, uint8_t polarity, uint8_t phase,
    uint8_t extra_clocks) {
    self->spi = spi;
    self->baudrate = baudrate;
    self->polarity = polarity;
    self->phase = phase;
    self->extra_clocks = extra_clocks;
    self->cs_active_value = cs_active_value;
    self->chip_select = chip_select;
    if (chip_select != nullptr) {
        if (common_hal_digitalio_digitalinout_deinited(chip_select)) raise_deinited_error();
        common_hal_digitalio_digitalinout_switch_to_output(chip_select, !cs_active_value, DRIVE_MODE_PUSH_PULL);
    }
}

hv_obj_t common_hal_quenmark_bus_device_spidevice_enter(quenmark_bus_device_spidevice_obj_t *self) {
    // Checked before the lock is taken, so that the error leaves the bus unlocked.
    if (chip_select_deinited(self)) raise_deinited_error();
    for (;;) {
        hv_obj_t args[2];
        if (hv_obj_is_true(call_bus_method(self->spi, HV_QSTR_try_lock, 0, 0, args))) break;
        if (hv_hal_is_interrupted()) hv_handle_pending(true);
        background_callback_run_all();
    }
    hv_obj_t args[2 + 8] = {
        HV_OBJ_NULL,
        HV_OBJ_NULL,
        HV_OBJ_NEW_QSTR(HV_QSTR_baudrate),
        hv_obj_new_int_from_uint(self->baudrate),
        HV_OBJ_NEW_QSTR(HV_QSTR_polarity),
        HV_OBJ_NEW_SMALL_INT(self->polarity),
        HV_OBJ_NEW_QSTR(HV_QSTR_phase),
        HV_OBJ_NEW_SMALL_INT(self->phase),
        HV_OBJ_NEW_QSTR(HV_QSTR_bits),
        HV_OBJ_NEW_SMALL_INT(8),
    };
    call_bus_method(self->spi, HV_QSTR_configure, 0, 4, args);
    drive_chip_select(self, self->cs_active_value);
    return self->spi;
}

void common_hal_quenmark_bus_device_spidevice_exit(quenmark_bus_device_spidevice_obj_t *self) {
    if (chip_select_deinited(self)) {
        unlock_bus(self);
        raise_deinited_error();
    }
    drive_chip_select(self, !self->cs_active_value);
    if (self->extra_clocks > 0) {
        const uint8_t all_ones = 0xFF;
        hv_obj_t buffer = hv_obj_new_bytearray(1, &all_ones);
        for (int i = 0; i < (self->extra_clocks + 7) / 8; i++) {
            hv_obj_t args[3] = {HV_OBJ_NULL, HV_OBJ_NULL, buffer};
            call_bus_method(self->spi, HV_QSTR_write, 1, 0, args);
        }
    }
    unlock_bus(self);
}
