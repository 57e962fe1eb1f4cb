/*
 * Plays a track by alternating two steps: the reader decodes events up to the next pause, then the
 * synthesizer renders until that pause is used up. Decoded notes reach the synthesizer through the
 * change_note callback, and the pause length is handed over in synth.span.dur. Construction and
 * reset both decode the first events, so the first buffer already has its notes and pause.
 */
#include "shared-module/synthio/MidiTrack.h"

namespace {

void change_note(void *context, uint8_t note, bool on) {
    synthio_synth_t *synth = (synthio_synth_t *)context;
    hv_obj_t n = HV_OBJ_NEW_SMALL_INT(note);
    if (on) {
        synthio_span_change_note(synth, hv_const_none, n);
    } else {
        synthio_span_change_note(synth, n, hv_const_none);
    }
}

void start_track(synthio_miditrack_obj_t *self) {
    self->synth.span.dur = synthio_midi_start(&self->reader, self->synth.base.sample_rate, change_note, &self->synth);
}

}  // namespace

void common_hal_synthio_miditrack_construct(synthio_miditrack_obj_t *self, hv_obj_t track_obj, const uint8_t *track,
    size_t len, uint32_t tempo, uint32_t sample_rate, hv_obj_t waveform_obj, hv_obj_t envelope_obj) {
    self->track_obj = track_obj;
    self->reader.track = track;
    self->reader.track_len = len;
    self->reader.tempo = tempo;
    // The synthesizer must be set up before start_track, which reads its sample rate and lets the
    // first events change its notes.
    synthio_synth_init(&self->synth, sample_rate, 1, waveform_obj, envelope_obj);
    start_track(self);
}

void common_hal_synthio_miditrack_set_tempo(synthio_miditrack_obj_t *self, uint32_t tempo) {
    // Needs the old tempo, so the reader is updated afterwards: 1000 samples left at tempo 120
    // become 1000 * 120 / 240 = 500 at tempo 240.
    self->synth.span.dur = (uint16_t)((uint32_t)self->synth.span.dur * self->reader.tempo / tempo);
    self->reader.tempo = tempo;
}

void synthio_miditrack_reset_buffer(hv_obj_t self_in, bool single_channel_output, uint8_t channel) {
    synthio_miditrack_obj_t *self = (synthio_miditrack_obj_t *)HV_OBJ_TO_PTR(self_in);
    if (synthio_synth_deinited(&self->synth)) {
        return;
    }
    synthio_synth_reset_buffer(&self->synth, single_channel_output, channel);
    start_track(self);
}

audioio_get_buffer_result_t synthio_miditrack_get_buffer(
    hv_obj_t self_in, bool single_channel_output, uint8_t channel, uint8_t **buffer, uint32_t *buffer_length) {
    synthio_miditrack_obj_t *self = (synthio_miditrack_obj_t *)HV_OBJ_TO_PTR(self_in);
    (void)single_channel_output;
    (void)channel;
    if (synthio_synth_deinited(&self->synth)) {
        *buffer_length = 0;
        return GET_BUFFER_ERROR;
    }
    // A track is mono: every call renders a new buffer.
    self->synth.other_channel = SYNTHIO_NO_CHANNEL;
    synthio_synth_synthesize(&self->synth, buffer, buffer_length, 0);
    if (self->synth.span.dur > 0) {
        return GET_BUFFER_MORE_DATA;
    }
    // Tested only once the pause is used up, so the last pause is rendered in full before the
    // track reports its end.
    if (synthio_midi_ended(&self->reader)) {
        return GET_BUFFER_DONE;
    }
    self->synth.span.dur =
        synthio_midi_decode_until_pause(&self->reader, self->synth.base.sample_rate, change_note, &self->synth);
    return GET_BUFFER_MORE_DATA;
}
