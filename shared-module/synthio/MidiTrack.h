// MidiTrack: the synthesis engine driven by the events of one standard MIDI file track (midi_reader.h).
#pragma once

#include "shared-module/synthio/midi_reader.h"
#include "shared-module/synthio/synth.h"

typedef struct synthio_miditrack_obj_t {
    synthio_synth_t synth;
    synthio_midi_reader_t reader;  // over the track's bytes, kept alive by track_obj
    hv_obj_t track_obj;
} synthio_miditrack_obj_t;

extern const hv_obj_type_t synthio_miditrack_type;

void common_hal_synthio_miditrack_construct(synthio_miditrack_obj_t *self, hv_obj_t track_obj, const uint8_t *track,
    size_t len, uint32_t tempo, uint32_t sample_rate, hv_obj_t waveform_obj, hv_obj_t envelope_obj);
// Rescales the rest of the current pause to the new tempo (at least 1).
void common_hal_synthio_miditrack_set_tempo(synthio_miditrack_obj_t *self, uint32_t tempo);
// The audio sample protocol of a MidiTrack object: a reset starts the track over.
void synthio_miditrack_reset_buffer(hv_obj_t self_in, bool single_channel_output, uint8_t channel);
// GET_BUFFER_MORE_DATA while the track has events or a pause left, GET_BUFFER_DONE after the last pause.
audioio_get_buffer_result_t synthio_miditrack_get_buffer(
    hv_obj_t self_in, bool single_channel_output, uint8_t channel, uint8_t **buffer, uint32_t *buffer_length);
