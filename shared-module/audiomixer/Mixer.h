// audiomixer.Mixer: an audio source that mixes up to 255 voices, each playing a source of the same format
// (a mono source may play on a stereo mixer) at its own level and panning. Samples are processed as pairs
// packed into 32-bit words (first sample in the low half), in runs of at most 256 frames, so level and
// panning (block inputs) are evaluated once per run. A buffer is produced when the caller's read counter
// has caught up with `read_count`; a caller that lags behind (the other channel of single-channel output)
// gets the buffer produced last.
//
// Each voice is an object of its own (not inline in the mixer's record), so that a program holding only a
// voice keeps its mixer alive: the collector follows pointers to the start of a block only.
#pragma once

#include "shared-module/audiocore/__init__.h"
#include "shared-module/synthio/block.h"

struct audiomixer_mixer_obj_t;

typedef struct audiomixer_mixervoice_obj_t {
    hv_obj_base_t base;
    struct audiomixer_mixer_obj_t *parent;
    hv_obj_t sample;  // the source playing, or null
    bool loop;
    bool more_data;              // the source said more buffers follow the current one
    uint32_t *remaining_buffer;  // the next unused word of the source's current buffer
    uint32_t buffer_length;      // words left in it
    synthio_block_slot_t level;
    synthio_block_slot_t panning;
} audiomixer_mixervoice_obj_t;

typedef struct audiomixer_mixer_obj_t {
    audiosample_base_t base;
    uint32_t *first_buffer;  // non-scanned heap blocks of `len` bytes; null once deinitialised
    uint32_t *second_buffer;
    uint32_t len;  // bytes per buffer
    bool use_first_buffer;
    uint32_t read_count;
    uint32_t left_read_count;
    uint32_t right_read_count;
    uint8_t voice_count;
    hv_obj_t voice_tuple;
    audiomixer_mixervoice_obj_t *voice[];  // voice_count voices
} audiomixer_mixer_obj_t;

void common_hal_audiomixer_mixer_construct(audiomixer_mixer_obj_t *self, uint8_t voice_count, uint32_t buffer_size,
    uint8_t bits_per_sample, bool samples_signed, uint8_t channel_count, uint32_t sample_rate);
void common_hal_audiomixer_mixer_deinit(audiomixer_mixer_obj_t *self);
bool common_hal_audiomixer_mixer_get_playing(audiomixer_mixer_obj_t *self);

void audiomixer_mixer_reset_buffer(hv_obj_t self, bool single_channel_output, uint8_t channel);
audioio_get_buffer_result_t audiomixer_mixer_get_buffer(
    hv_obj_t self, bool single_channel_output, uint8_t channel, uint8_t **buffer, uint32_t *buffer_length);

// Level 1.0, panning 0.0, no sample.
void common_hal_audiomixer_mixervoice_construct(audiomixer_mixervoice_obj_t *self);
// Checks the sample against the mixer (raising), then plays it from its start.
void common_hal_audiomixer_mixervoice_play(audiomixer_mixervoice_obj_t *self, hv_obj_t sample, bool loop);
void common_hal_audiomixer_mixervoice_stop(audiomixer_mixervoice_obj_t *self);
// Takes the next buffer of `sample` as the voice's current one: its words, and whether more follow.
audioio_get_buffer_result_t audiomixer_mixervoice_fetch(
    audiomixer_mixervoice_obj_t *self, const audiosample_p_t *proto, hv_obj_t sample);
// Turns looping off, so the sample ends after its current pass.
void common_hal_audiomixer_mixervoice_end(audiomixer_mixervoice_obj_t *self);
