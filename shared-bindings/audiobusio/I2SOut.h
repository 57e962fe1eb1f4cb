// audiobusio.I2SOut: the board's I2S audio output (handed out by board.I2S0()), and its port layer.
#pragma once

#include "common-hal/audiobusio/I2SOut.h"

extern const hv_obj_type_t audiobusio_i2sout_type;

// Binds `self` to the device tree's I2S instance, idle, in the standard I2S format.
void common_hal_audiobusio_i2sout_construct_from_device(audiobusio_i2sout_obj_t *self, const struct device *i2s_dev);
bool common_hal_audiobusio_i2sout_deinited(audiobusio_i2sout_obj_t *self);
// Marks the output deinitialised; may be repeated.
void common_hal_audiobusio_i2sout_deinit(audiobusio_i2sout_obj_t *self);
