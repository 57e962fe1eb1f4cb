// A Note: a voice's frequency, waveform with loop points, envelope, panning, amplitude, pitch bend, ring
// modulation and filter. Block-input parameters are read once per buffer by synthio_note_plan.
#pragma once

#include <stdint.h>

#include "py/obj.h"
#include "shared-module/synthio/biquad_filter.h"
#include "shared-module/synthio/block.h"
#include "shared-module/synthio/envelope_step.h"
#include "shared-module/synthio/waveform.h"

typedef struct synthio_note_obj_t {
    hv_obj_base_t base;
    synthio_block_slot_t panning, bend, amplitude, ring_bend;
    hv_float_t frequency, ring_frequency;
    hv_obj_t waveform_obj, envelope_obj, ring_waveform_obj, filter_obj;
    biquad_filter_state filter_state;
    int32_t sample_rate;                               // the rate envelope_def was computed for; 0 = not yet
    uint32_t frequency_scaled, ring_frequency_scaled;  // 16.16
    uint32_t ring_frequency_bent;                      // 16.16, after ring_bend, recomputed each buffer
    synthio_waveform_t waveform_buf;                   // null: the synthesizer's waveform
    synthio_block_slot_t waveform_loop_start, waveform_loop_end;
    synthio_waveform_t ring_waveform_buf;  // null: no ring modulation
    synthio_block_slot_t ring_waveform_loop_start, ring_waveform_loop_end;
    synthio_envelope_definition_t envelope_def;  // valid while envelope_obj is not None
} synthio_note_obj_t;

extern const hv_obj_type_t synthio_note_type;

// One table to play: samples [0, end) of which [start, end) loop, stepped by `step` (16.16) per sample.
typedef struct synthio_oscillator_plan_t {
    const int16_t *waveform;  // null: the voice is silent in this buffer
    uint32_t start, end;
    uint32_t step;
} synthio_oscillator_plan_t;

// What one sounding note does in one buffer.
typedef struct synthio_voice_plan_t {
    int32_t loudness[2];  // per output channel, 0..32767 scaled by the envelope level
    synthio_oscillator_plan_t osc, ring;
    hv_obj_t filter;  // a Biquad, or None
} synthio_voice_plan_t;

// 16.16 frequency bent by `bend` Q15 octaves (within ±12 octaves); the low 32 bits of the product.
uint32_t synthio_pitch_bend(uint32_t frequency_scaled, int32_t bend);
// Fills `plan` for `note` (a small integer MIDI note or a Note) at sample rate `sr`, starting from the
// envelope level in both loudness entries; `fallback` is the synthesizer's waveform.
void synthio_note_plan(
    hv_obj_t note, uint32_t sr, int16_t level, const synthio_waveform_t *fallback, synthio_voice_plan_t *plan);
// The Note's own envelope definition, or null for a MIDI note or a Note without an envelope.
const synthio_envelope_definition_t *synthio_note_envelope(hv_obj_t note);
// Prepares a Note for pressing on a synthesizer of `sample_rate`.
void synthio_note_start(synthio_note_obj_t *note, int32_t sample_rate);
// Recomputes envelope_def from envelope_obj for the note's sample rate.
void synthio_note_recalculate_envelope(synthio_note_obj_t *note);
// Frequency to 16.16, rounded, in single precision.
uint32_t synthio_frequency_convert_float_to_scaled(hv_float_t f);
