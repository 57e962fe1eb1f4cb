// audiodelays.Echo: a feedback delay played as an audio source, processing the source played through it.
//
// The effect frame: two output buffers filled in chunks of at most 256 frames from the wrapped source, with
// the block inputs (delay, decay, mix) read once per chunk. The delay line holds 16-bit samples, one region
// per channel. In normal mode a position steps one sample at a time through a line as long as the delay;
// in tape mode the line is the whole region and the position (8.8 fixed point) steps by echo_buffer_rate,
// so a shorter delay plays the echoes faster and higher. The line keeps ringing after the source ends.
#pragma once

#include <stdint.h>

#include "py/obj.h"
#include "shared-bindings/audiocore/__init__.h"
#include "shared-module/synthio/block.h"

typedef struct audiodelays_echo_obj_t {
    audiosample_base_t base;
    uint32_t max_delay_ms;
    synthio_block_slot_t delay_ms;
    hv_float_t current_delay_ms;  // the delay the line is set up for
    hv_float_t sample_ms;         // one sample's duration in ms
    synthio_block_slot_t decay;
    synthio_block_slot_t mix;
    uint8_t *buffer[2];  // the output buffers, used alternately; not scanned
    uint8_t last_buf_idx;
    uint32_t buffer_len;  // bytes of each output buffer
    uint8_t *sample_remaining_buffer;
    uint32_t sample_buffer_length;  // samples left in the source's current buffer
    bool loop, more_data;
    bool freq_shift;               // tape mode
    int16_t *echo_buffer;          // the delay line; a stereo effect's right channel uses the second half
    uint32_t echo_buffer_len;      // bytes of each channel's line in use
    uint32_t max_echo_buffer_len;  // bytes allocated for all channels
    uint32_t echo_buffer_left_pos, echo_buffer_right_pos;  // samples; in tape mode 8.8 fixed point
    uint32_t echo_buffer_rate;                             // tape mode: 8.8 step per output sample
    hv_obj_t sample;                                       // the source being played, or null
} audiodelays_echo_obj_t;

extern const hv_obj_type_t audiodelays_echo_type;

// Allocates the buffers (out of memory: MemoryError, nothing kept) and plans the delay.
void common_hal_audiodelays_echo_construct(audiodelays_echo_obj_t *self, uint32_t max_delay_ms, hv_obj_t delay_ms,
    hv_obj_t decay, hv_obj_t mix, uint32_t buffer_size, uint8_t bits_per_sample, bool samples_signed,
    uint8_t channel_count, uint32_t sample_rate, bool freq_shift);
void common_hal_audiodelays_echo_deinit(audiodelays_echo_obj_t *self);
bool common_hal_audiodelays_echo_deinited(const audiodelays_echo_obj_t *self);
// Re-plans the delay line for `delay` ms.
void recalculate_delay(audiodelays_echo_obj_t *self, hv_float_t delay);
void common_hal_audiodelays_echo_set_delay_ms(audiodelays_echo_obj_t *self, hv_obj_t delay_ms);
void common_hal_audiodelays_echo_set_freq_shift(audiodelays_echo_obj_t *self, bool freq_shift);
void common_hal_audiodelays_echo_play(audiodelays_echo_obj_t *self, hv_obj_t sample, bool loop);
void common_hal_audiodelays_echo_stop(audiodelays_echo_obj_t *self);

// The audio sample protocol of an Echo object: a reset clears both output buffers and the delay line.
void audiodelays_echo_reset_buffer(hv_obj_t self_in, bool single_channel_output, uint8_t channel);
// Always GET_BUFFER_MORE_DATA (GET_BUFFER_ERROR after deinit): the effect never ends by itself.
audioio_get_buffer_result_t audiodelays_echo_get_buffer(
    hv_obj_t self_in, bool single_channel_output, uint8_t channel, uint8_t **buffer, uint32_t *buffer_length);
