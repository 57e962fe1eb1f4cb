// quenmark_bus_device.spi_device.SPIDevice: one chip on an SPI bus, selected by an optional chip-select
// line. The bus is any object with the busio.SPI method names; every operation calls those methods by name.
#pragma once

#include <stdint.h>

#include "py/obj.h"
#include "shared-bindings/digitalio/DigitalInOut.h"

typedef struct {
    hv_obj_base_t base;
    hv_obj_t spi;  // the bus object (not type-checked)
    uint32_t baudrate;
    uint8_t polarity;
    uint8_t phase;
    uint8_t extra_clocks;
    bool cs_active_value;
    digitalio_digitalinout_obj_t *chip_select;  // null: none
} quenmark_bus_device_spidevice_obj_t;

extern const hv_obj_type_t quenmark_bus_device_spidevice_type;

// Stores the settings; a chip select becomes a push-pull output at its inactive level at once.
void common_hal_quenmark_bus_device_spidevice_construct(quenmark_bus_device_spidevice_obj_t *self, hv_obj_t spi,
    digitalio_digitalinout_obj_t *chip_select, bool cs_active_value, uint32_t baudrate, uint8_t polarity, uint8_t phase,
    uint8_t extra_clocks);
// Takes the bus lock (raising a pending keyboard interrupt while waiting), configures the bus for the chip,
// selects it and answers the bus object.
hv_obj_t common_hal_quenmark_bus_device_spidevice_enter(quenmark_bus_device_spidevice_obj_t *self);
// Deselects the chip, clocks out the extra clocks (whole 0xFF bytes) and unlocks the bus.
void common_hal_quenmark_bus_device_spidevice_exit(quenmark_bus_device_spidevice_obj_t *self);
