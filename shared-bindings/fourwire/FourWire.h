// fourwire.FourWire: a display transport over SPI with data/command, chip-select and reset lines.
#pragma once

#include "py/obj.h"
#include "shared-module/fourwire/FourWire.h"

extern const hv_obj_type_t fourwire_fourwire_type;

// `command`, `chip_select` and `reset` are DigitalInOut objects or None; own_* says the transport made them.
// Pulses the reset line once it is set up.
void common_hal_fourwire_fourwire_construct(fourwire_fourwire_obj_t *self, busio_spi_obj_t *spi, hv_obj_t command,
    bool own_command, hv_obj_t chip_select, bool own_chip_select, hv_obj_t reset, bool own_reset, uint32_t baudrate,
    uint8_t polarity, uint8_t phase);
void common_hal_fourwire_fourwire_deinit(fourwire_fourwire_obj_t *self);
bool common_hal_fourwire_fourwire_has_reset(fourwire_fourwire_obj_t *self);
