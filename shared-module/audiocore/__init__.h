// The audio sample protocol: every audio source record starts with audiosample_base_t, and its type's
// protocol slot holds an audiosample_p_t (named by the qstr "protocol_audiosample"). Audio is pulled: the
// consumer (the I2S output, a mixer, an effect) asks for the next buffer whenever it needs one.
//
// Sample data is little-endian and interleaved by frame (left then right). A source with `single_buffer`
// hands out one buffer that the consumer may keep referring to; otherwise buffers alternate and a buffer
// stays valid until the call after the next one. With single-channel output a stereo source serves its two
// channels one at a time from the same frames: channel 1's pointer is one sample further, and the consumer
// reads every channel_count-th sample.
//
// get_buffer and reset_buffer run on the consumer's thread (the I2S playback thread): they never allocate
// from the collected heap and never raise.
#pragma once

#include <stdint.h>

#include "py/obj.h"

typedef struct audiosample_base_t {
    hv_obj_base_t self;
    uint32_t sample_rate;        // samples per second per channel
    uint32_t max_buffer_length;  // the largest buffer, in bytes, the source ever hands out
    uint8_t bits_per_sample;     // 8 or 16
    uint8_t channel_count;       // 1 or 2; 0 marks a deinitialised source
    uint8_t samples_signed;      // two's complement, else offset binary (silence 0x80 / 0x8000)
    bool single_buffer;
} audiosample_base_t;
static_assert(sizeof(audiosample_base_t) == 16, "the sample header is four words");

typedef enum audioio_get_buffer_result_t : uint8_t {
    GET_BUFFER_DONE = 0,  // this buffer is the last one
    GET_BUFFER_MORE_DATA = 1,
    GET_BUFFER_ERROR = 2,
} audioio_get_buffer_result_t;

typedef void (*audiosample_reset_buffer_fun)(hv_obj_t self, bool single_channel_output, uint8_t channel);
typedef audioio_get_buffer_result_t (*audiosample_get_buffer_fun)(
    hv_obj_t self, bool single_channel_output, uint8_t channel, uint8_t **buffer, uint32_t *buffer_length);

typedef struct audiosample_p_t {
    uint16_t name;  // HV_QSTR_protocol_audiosample
    audiosample_reset_buffer_fun reset_buffer;
    audiosample_get_buffer_fun get_buffer;
} audiosample_p_t;

inline audiosample_base_t *audiosample_base(hv_obj_t obj) { return (audiosample_base_t *)HV_OBJ_TO_PTR(obj); }

// The protocol of `obj`, or null when its type has none.
const audiosample_p_t *audiosample_get_protocol(hv_obj_t obj);

inline void audiosample_mark_deinit(audiosample_base_t *self) { self->channel_count = 0; }
inline bool audiosample_deinited(const audiosample_base_t *self) { return self->channel_count == 0; }
