// The synthesis engine shared by Synthesizer and MidiTrack: twelve voice slots, each empty or holding a
// note (a small-integer MIDI note or a Note), with its oscillator phases and envelope, rendered into two
// alternating 16-bit output buffers of at most 256 frames.
//
// Slot words, envelope fields and other_channel are each written with one store: Python code presses and
// releases notes while the audio output's thread synthesizes, and a change lands before or after a buffer.
#pragma once

#include <stdint.h>

#include "py/obj.h"
#include "shared-module/audiocore/__init__.h"
#include "shared-module/synthio/envelope_step.h"
#include "shared-module/synthio/waveform.h"

inline constexpr size_t SYNTHIO_MAX_POLYPHONY = 12;
inline constexpr size_t SYNTHIO_MAX_DUR = 256;  // frames per buffer
inline constexpr uint8_t SYNTHIO_NO_CHANNEL = 255;

typedef struct synthio_midi_span_t {
    uint16_t dur;                              // samples left until the next change of notes
    hv_obj_t note_obj[SYNTHIO_MAX_POLYPHONY];  // None, a small-integer MIDI note, or a Note
} synthio_midi_span_t;

typedef struct synthio_synth_t {
    audiosample_base_t base;
    int16_t *buffers[2];  // buffer_length bytes each, not scanned
    uint16_t buffer_length;
    uint16_t last_buffer_length;
    uint8_t other_channel;  // the channel whose read of the last buffer is still due; 255 = none
    uint8_t buffer_index, other_buffer_index;
    synthio_waveform_t waveform_bufinfo;  // null: the built-in square wave
    synthio_envelope_definition_t global_envelope_definition;
    hv_obj_t waveform_obj, envelope_obj;
    synthio_midi_span_t span;
    uint32_t accum[SYNTHIO_MAX_POLYPHONY], ring_accum[SYNTHIO_MAX_POLYPHONY];
    synthio_envelope_state_t envelope_state[SYNTHIO_MAX_POLYPHONY];
} synthio_synth_t;

// Checks and stores the engine's settings and allocates its buffers (raises on a bad argument).
void synthio_synth_init(
    synthio_synth_t *synth, uint32_t sample_rate, int channel_count, hv_obj_t waveform_obj, hv_obj_t envelope_obj);
void synthio_synth_deinit(synthio_synth_t *synth);
bool synthio_synth_deinited(const synthio_synth_t *synth);
// Sets the engine-wide envelope (None or an Envelope) and recomputes its definition.
void synthio_synth_envelope_set(synthio_synth_t *synth, hv_obj_t envelope_obj);
// Renders min(span.dur, 256) frames (or hands out the last buffer to the other channel of single-channel
// output) and answers the buffer and its length in bytes.
void synthio_synth_synthesize(synthio_synth_t *synth, uint8_t **buffer, uint32_t *buffer_length, uint8_t channel);
// Single-channel reads of channel 1 keep the buffer due to them; any other reset makes the next read new.
void synthio_synth_reset_buffer(synthio_synth_t *synth, bool single_channel_output, uint8_t channel);
// Moves `old` out of its slot into release (new = None) or presses `new` (old = None).
void synthio_span_change_note(synthio_synth_t *synth, hv_obj_t old, hv_obj_t new_note);
// The slot holding `note`, or -1.
int synthio_synth_find_slot(const synthio_synth_t *synth, hv_obj_t note);
// Puts every occupied slot into release.
void synthio_synth_release_all(synthio_synth_t *synth);
// The envelope definition that governs the note in `slot`.
const synthio_envelope_definition_t *synthio_synth_slot_envelope(const synthio_synth_t *synth, size_t slot);
