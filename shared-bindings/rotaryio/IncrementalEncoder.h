// rotaryio.IncrementalEncoder: counts the detents of a quadrature encoder on two pins, and its port layer.
#pragma once

#include "common-hal/rotaryio/IncrementalEncoder.h"

extern const hv_obj_type_t rotaryio_incrementalencoder_type;

// Sets up both pins as inputs with pull-up, their edge interrupts and the decoder's first state; the
// divisor is 4. A failing step undoes what was set up and raises the RTOS error (raise_zephyr_error).
void common_hal_rotaryio_incrementalencoder_construct(
    rotaryio_incrementalencoder_obj_t *self, const mcu_pin_obj_t *pin_a, const mcu_pin_obj_t *pin_b);
// Stops the interrupts and releases the pins; may be repeated.
void common_hal_rotaryio_incrementalencoder_deinit(rotaryio_incrementalencoder_obj_t *self);
bool common_hal_rotaryio_incrementalencoder_deinited(rotaryio_incrementalencoder_obj_t *self);
int32_t common_hal_rotaryio_incrementalencoder_get_position(rotaryio_incrementalencoder_obj_t *self);
// Sets the position; the partial count is kept.
void common_hal_rotaryio_incrementalencoder_set_position(rotaryio_incrementalencoder_obj_t *self, int32_t position);
int8_t common_hal_rotaryio_incrementalencoder_get_divisor(rotaryio_incrementalencoder_obj_t *self);
void common_hal_rotaryio_incrementalencoder_set_divisor(rotaryio_incrementalencoder_obj_t *self, int8_t divisor);
