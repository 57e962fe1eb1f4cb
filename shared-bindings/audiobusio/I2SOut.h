// audiobusio.I2SOut: the board's I2S audio output (handed out by board.I2S0()), and its port layer.
#pragma once

#include "common-hal/audiobusio/I2SOut.h"

extern const hv_obj_type_t audiobusio_i2sout_type;

// Binds `self` to the device tree's I2S instance, idle, in the standard I2S format.
void common_hal_audiobusio_i2sout_construct_from_device(audiobusio_i2sout_obj_t *self, const struct device *i2s_dev);
bool common_hal_audiobusio_i2sout_deinited(audiobusio_i2sout_obj_t *self);
// Stops, then marks the output deinitialised; may be repeated.
void common_hal_audiobusio_i2sout_deinit(audiobusio_i2sout_obj_t *self);
// Plays `sample` (an audio source, checked by the caller), stopping what plays first. A kernel error while
// starting is raised as OSError, with playback stopped.
void common_hal_audiobusio_i2sout_play(audiobusio_i2sout_obj_t *self, hv_obj_t sample, bool loop);
// Stops playback and releases the thread and the blocks.
void common_hal_audiobusio_i2sout_stop(audiobusio_i2sout_obj_t *self);
bool common_hal_audiobusio_i2sout_get_playing(audiobusio_i2sout_obj_t *self);
void common_hal_audiobusio_i2sout_pause(audiobusio_i2sout_obj_t *self);
void common_hal_audiobusio_i2sout_resume(audiobusio_i2sout_obj_t *self);
bool common_hal_audiobusio_i2sout_get_paused(audiobusio_i2sout_obj_t *self);
// After every run (the port reset): stops the board's output.
void common_hal_audiobusio_i2sout_reset(void);
// Marks what the board's output keeps of the collected heap (the source playing, the blocks) as roots.
void common_hal_audiobusio_i2sout_gc_collect(void);
