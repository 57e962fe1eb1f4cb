// The digital input/output layer that digitalio.DigitalInOut (and the status light) drive: one pin,
// configured as an input with an optional pull or as a push-pull or open-drain output.
#pragma once

#include "common-hal/digitalio/DigitalInOut.h"
#include "common-hal/microcontroller/Pin.h"
#include "shared-bindings/digitalio/Direction.h"
#include "shared-bindings/digitalio/DriveMode.h"
#include "shared-bindings/digitalio/Pull.h"

extern const hv_obj_type_t digitalio_digitalinout_type;

typedef enum {
    DIGITALINOUT_OK = 0,
    DIGITALINOUT_PIN_BUSY = 1,
    DIGITALINOUT_INVALID_PULL = 2,
} digitalinout_result_t;

// Claims `pin` and configures it as an input without pull. PIN_BUSY when the port is not ready or the
// configuration fails.
digitalinout_result_t common_hal_digitalio_digitalinout_construct(
    digitalio_digitalinout_obj_t *self, const mcu_pin_obj_t *pin);
void common_hal_digitalio_digitalinout_deinit(digitalio_digitalinout_obj_t *self);
bool common_hal_digitalio_digitalinout_deinited(digitalio_digitalinout_obj_t *self);
void common_hal_digitalio_digitalinout_never_reset(digitalio_digitalinout_obj_t *self);
digitalinout_result_t common_hal_digitalio_digitalinout_switch_to_input(
    digitalio_digitalinout_obj_t *self, digitalio_pull_t pull);
digitalinout_result_t common_hal_digitalio_digitalinout_switch_to_output(
    digitalio_digitalinout_obj_t *self, bool value, digitalio_drive_mode_t drive_mode);
digitalio_direction_t common_hal_digitalio_digitalinout_get_direction(digitalio_digitalinout_obj_t *self);
void common_hal_digitalio_digitalinout_set_value(digitalio_digitalinout_obj_t *self, bool value);
bool common_hal_digitalio_digitalinout_get_value(digitalio_digitalinout_obj_t *self);
digitalinout_result_t common_hal_digitalio_digitalinout_set_drive_mode(
    digitalio_digitalinout_obj_t *self, digitalio_drive_mode_t drive_mode);
digitalio_drive_mode_t common_hal_digitalio_digitalinout_get_drive_mode(digitalio_digitalinout_obj_t *self);
digitalinout_result_t common_hal_digitalio_digitalinout_set_pull(
    digitalio_digitalinout_obj_t *self, digitalio_pull_t pull);
digitalio_pull_t common_hal_digitalio_digitalinout_get_pull(digitalio_digitalinout_obj_t *self);

// A DigitalInOut on the pin `obj` for a line a display bus drives (reset, command, chip select). None gives
// None when `allow_none` is set; anything else but a Pin raises TypeError. The record comes from the port's
// heap, which outlives program runs, when `use_port_allocation` is set, else from the collected heap;
// `*owns_pin` is set. A failed construction raises ValueError "%q init failed" naming `arg_name`.
hv_obj_t digitalinout_protocol_from_pin(
    hv_obj_t obj, qstr arg_name, bool allow_none, bool use_port_allocation, bool *owns_pin);
