#include "shared-module/synthio/MidiTrack.h"

namespace {

// Ends the track with an error found at `location`.
void track_error(synthio_miditrack_obj_t *self, size_t location) {
    self->error_location = (int32_t)location;
    self->pos = self->track_len;
}

// The delta time before the next event, in samples. The 16-bit pause keeps the low bits of a longer one.
void decode_duration(synthio_miditrack_obj_t *self) {
    uint32_t delta = 0;
    uint8_t c;
    do {
        if (self->pos >= self->track_len) {
            track_error(self, self->track_len);
            break;
        }
        c = self->track[self->pos++];
        delta = (delta << 7) | (c & 0x7F);
    } while (c & 0x80);
    uint32_t tempo = self->tempo;
    self->synth.span.dur = (uint16_t)(tempo == 0 ? 0 : delta * self->synth.base.sample_rate / tempo);
}

// The event starting at byte k (pos is k + 1). Answers false after an error, which has ended the track.
bool check_data_bytes(synthio_miditrack_obj_t *self, size_t k, size_t n) {
    if (self->track_len - self->pos < n) {
        track_error(self, k + 1);
        return false;
    }
    for (size_t i = 0; i < n; i++) {
        if (self->track[k + 1 + i] & 0x80) {
            track_error(self, k + 2 + i);
            return false;
        }
    }
    self->pos += n;
    return true;
}

void decode_event(synthio_miditrack_obj_t *self) {
    if (self->pos >= self->track_len) {
        return;  // a delta time ran off the end: no event follows it
    }
    size_t k = self->pos;
    uint8_t status = self->track[self->pos++];
    if ((status & 0x80) == 0) {
        track_error(self, k + 1);
        return;
    }
    switch (status >> 4) {
        case 0x8:
        case 0x9: {
            if (!check_data_bytes(self, k, 2)) {
                return;
            }
            hv_obj_t note = HV_OBJ_NEW_SMALL_INT(self->track[k + 1]);
            if ((status >> 4) == 0x8) {
                synthio_span_change_note(&self->synth, note, hv_const_none);
            } else {
                synthio_span_change_note(&self->synth, hv_const_none, note);
            }
            break;
        }
        case 0xA:
        case 0xB:
        case 0xE:
            check_data_bytes(self, k, 2);
            break;
        case 0xC:
        case 0xD:
            check_data_bytes(self, k, 1);
            break;
        default:  // 0xF: meta and system events end the track
            self->pos = self->track_len;
            break;
    }
}

void decode_until_pause(synthio_miditrack_obj_t *self) {
    do {
        decode_event(self);
        if (self->pos >= self->track_len) {
            break;
        }
        decode_duration(self);
    } while (self->pos < self->track_len && self->synth.span.dur == 0);
}

void start_track(synthio_miditrack_obj_t *self) {
    self->pos = 0;
    self->error_location = -1;
    decode_duration(self);
    if (self->synth.span.dur == 0) {
        decode_until_pause(self);
    }
}

}  // namespace

void common_hal_synthio_miditrack_construct(synthio_miditrack_obj_t *self, hv_obj_t track_obj, const uint8_t *track,
    size_t len, uint32_t tempo, uint32_t sample_rate, hv_obj_t waveform_obj, hv_obj_t envelope_obj) {
    self->track_obj = track_obj;
    self->track = track;
    self->track_len = len;
    self->tempo = tempo;
    synthio_synth_init(&self->synth, sample_rate, 1, waveform_obj, envelope_obj);
    start_track(self);
}

void common_hal_synthio_miditrack_set_tempo(synthio_miditrack_obj_t *self, uint32_t tempo) {
    self->synth.span.dur = (uint16_t)((uint32_t)self->synth.span.dur * self->tempo / tempo);
    self->tempo = tempo;
}

void synthio_miditrack_reset_buffer(synthio_miditrack_obj_t *self, bool single_channel_output, uint8_t channel) {
    if (synthio_synth_deinited(&self->synth)) {
        return;
    }
    synthio_synth_reset_buffer(&self->synth, single_channel_output, channel);
    start_track(self);
}

audioio_get_buffer_result_t synthio_miditrack_get_buffer(synthio_miditrack_obj_t *self, bool single_channel_output,
    uint8_t channel, uint8_t **buffer, uint32_t *buffer_length) {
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
    if (self->pos >= self->track_len) {
        return GET_BUFFER_DONE;
    }
    decode_until_pause(self);
    return GET_BUFFER_MORE_DATA;
}
