// audiocore.RawSample: samples played from the caller's memory, whole (single-buffer mode) or half by half
// (double-buffer mode: the halves alternate while the program refills the other one).
#pragma once

#include "shared-module/audiocore/__init__.h"

typedef struct audioio_rawsample_obj_t {
    audiosample_base_t base;
    uint8_t *buffer;       // the caller's data; null once deinitialised
    uint8_t buffer_index;  // the half handed out next in double-buffer mode
    // The object that owns the data: `buffer` may point inside a block (a memoryview's slice) where the
    // collector does not see it.
    hv_obj_t buffer_obj;
} audioio_rawsample_obj_t;

void common_hal_audioio_rawsample_construct(audioio_rawsample_obj_t *self, uint8_t *buffer, uint32_t len,
    uint8_t bytes_per_sample, bool samples_signed, uint8_t channel_count, uint32_t sample_rate, bool single_buffer);
void common_hal_audioio_rawsample_deinit(audioio_rawsample_obj_t *self);

void audioio_rawsample_reset_buffer(hv_obj_t self, bool single_channel_output, uint8_t channel);
audioio_get_buffer_result_t audioio_rawsample_get_buffer(
    hv_obj_t self, bool single_channel_output, uint8_t channel, uint8_t **buffer, uint32_t *buffer_length);
