/*
 * Turns a MIDI note number or a Note into the plan a voice follows for one buffer: loudness per
 * channel, table loops with their phase steps, and a filter. Planning reads the Note's block
 * inputs, bends its frequencies and converts them to steps for the given sample rate. Envelopes
 * are kept apart: synthio_note_start brings the definition to the synthesizer's rate, and
 * synthio_note_envelope hands it out.
 */
#include "shared-module/synthio/Note.h"

#include <math.h>

#include "shared-module/synthio/Biquad.h"
#include "shared-module/synthio/Envelope.h"
#include "shared-module/synthio/tables.h"

namespace {

// A loop bound read from a block: the slot's value clamped to lo..hi, with NaN taken as lo so that the
// index always stays inside the table.
uint32_t loop_bound(synthio_block_slot_t *slot, uint32_t lo, uint32_t hi) {
    hv_float_t v = synthio_block_slot_get_limited(slot, (hv_float_t)lo, (hv_float_t)hi);
    if (!(v >= (hv_float_t)lo)) {
        return lo;
    }
    return (uint32_t)v;
}

// Phase step for a loop of `span` samples at 16.16 frequency f.
uint32_t table_step(uint32_t span, uint32_t f, uint32_t sr) { return (uint32_t)(((uint64_t)span * f + sr / 2) / sr); }

}  // namespace

// The arithmetic shift floors, so the remaining fraction is never negative. A bend of -16384 (half
// an octave down) gives octave -1 and fraction 16384, hence t = 393216, table index 6 and u = 0.
// The index is at most 11, so i + 1 reads up to entry 12. Bends within 12 octaves keep the final
// shift between 3 and 27.
uint32_t synthio_pitch_bend(uint32_t frequency_scaled, int32_t bend) {
    int32_t octave = bend >> 15;
    uint32_t t = (uint32_t)(bend & 0x7FFF) * 24;
    uint32_t i = t >> 16;
    uint32_t u = t & 0xFFFF;
    uint32_t m = ((u * synthio_pitch_bend_table[i + 1] + synthio_pitch_bend_table[i] * (0xFFFF - u)) >> 16) + 32768;
    return (uint32_t)(((uint64_t)frequency_scaled * m) >> (15 - octave));
}

uint32_t synthio_frequency_convert_float_to_scaled(hv_float_t f) {
    hv_float_t scaled = f * 65536 + 0.5f;
    return scaled >= 0 ? (uint32_t)(uint64_t)scaled : 0;  // a NaN frequency is 0
}

void synthio_note_plan(
    hv_obj_t note_obj, uint32_t sr, int16_t level, const synthio_waveform_t *fallback, synthio_voice_plan_t *plan) {
    plan->loudness[0] = level;
    plan->loudness[1] = level;
    plan->filter = hv_const_none;
    // A step of 0 means no ring modulation; the other ring fields then stay unset, so the step
    // must be tested before they are read.
    plan->ring.step = 0;
    plan->osc.step = 0;
    plan->osc.waveform = nullptr;
    if (sr == 0) {
        return;  // no defined pitch at a rate of 0: the voice keeps its slot and stays silent
    }
    if (hv_obj_is_small_int(note_obj)) {
        uint32_t n = (uint32_t)HV_OBJ_SMALL_INT_VALUE(note_obj);
        plan->osc.waveform = fallback->buf;
        plan->osc.start = 0;
        plan->osc.end = fallback->len;
        // Each octave adds one to the shift and so doubles the step: note 69 uses entry 9 shifted
        // by 11, note 81 the same entry shifted by 12.
        uint64_t f = ((uint64_t)synthio_notes[n % 12] * fallback->len) << (n / 12 + 6);
        plan->osc.step = (uint32_t)((f + sr / 2) / sr);
        return;
    }

    synthio_note_obj_t *note = (synthio_note_obj_t *)HV_OBJ_TO_PTR(note_obj);
    // The limit 0.99997 scales to 32767; a full 32768 would turn the right factor 32767 - P
    // negative. Positive panning lowers only entry 1, negative only entry 0. With level and A at
    // 32767 and P at 16384, the entries become 32766 and 16381.
    int32_t P = synthio_block_slot_get_scaled(&note->panning, -0.99997f, 0.99997f);
    int32_t A = synthio_block_slot_get_scaled(&note->amplitude, -0.99997f, 0.99997f);
    plan->loudness[0] = (plan->loudness[0] * ((((P < 0) ? P + 32767 : 32768) * A) >> 15)) >> 15;
    plan->loudness[1] = (plan->loudness[1] * ((((P < 0) ? 32768 : 32767 - P) * A) >> 15)) >> 15;

    if (note->ring_frequency_scaled != 0) {
        note->ring_frequency_bent =
            synthio_pitch_bend(note->ring_frequency_scaled, synthio_block_slot_get_scaled(&note->ring_bend, -12, 12));
    }
    uint32_t f = synthio_pitch_bend(note->frequency_scaled, synthio_block_slot_get_scaled(&note->bend, -12, 12));

    if (note->waveform_buf.buf != nullptr) {
        uint32_t len = note->waveform_buf.len;
        plan->osc.waveform = note->waveform_buf.buf;
        plan->osc.start = loop_bound(&note->waveform_loop_start, 0, len - 1);
        // The lower limit of start + 1 keeps the loop at least one sample long, even when the end
        // block answers less than the start.
        plan->osc.end = loop_bound(&note->waveform_loop_end, plan->osc.start + 1, len);
    } else {
        plan->osc.waveform = fallback->buf;
        plan->osc.start = 0;
        plan->osc.end = fallback->len;
    }
    // For 100 samples at 440 Hz and a rate of 44100 the step is 65387, just under one table sample
    // per output sample.
    plan->osc.step = table_step(plan->osc.end - plan->osc.start, f, sr);

    if (note->ring_frequency_scaled != 0 && note->ring_waveform_buf.buf != nullptr) {
        uint32_t rlen = note->ring_waveform_buf.len;
        plan->ring.waveform = note->ring_waveform_buf.buf;
        plan->ring.start = loop_bound(&note->ring_waveform_loop_start, 0, rlen - 1);
        plan->ring.end = loop_bound(&note->ring_waveform_loop_end, plan->ring.start + 1, rlen);
        plan->ring.step = table_step(plan->ring.end - plan->ring.start, note->ring_frequency_bent, sr);
        // Ring modulation is dropped when one step would pass more than half of the samples before
        // end: for an end of 256, above 128 samples per step.
        if (plan->ring.step > (plan->ring.end << 16) / 2) {
            plan->ring.step = 0;
        }
    }
    if (hv_obj_is_type(note->filter_obj, &synthio_biquad_type_obj)) {
        plan->filter = note->filter_obj;
    }
}

const synthio_envelope_definition_t *synthio_note_envelope(hv_obj_t note_obj) {
    if (!hv_obj_is_type(note_obj, &synthio_note_type)) {
        return nullptr;
    }
    synthio_note_obj_t *note = (synthio_note_obj_t *)HV_OBJ_TO_PTR(note_obj);
    return note->envelope_obj == hv_const_none ? nullptr : &note->envelope_def;
}

void synthio_note_recalculate_envelope(synthio_note_obj_t *note) {
    if (note->envelope_obj != hv_const_none) {
        synthio_envelope_definition_set(&note->envelope_def, note->envelope_obj, note->sample_rate);
    }
}

void synthio_note_start(synthio_note_obj_t *note, int32_t sample_rate) {
    // The envelope steps depend on the rate, so they are recomputed only when it changes. The new
    // rate is stored first because the recalculation reads it from the note.
    if (sample_rate != note->sample_rate) {
        note->sample_rate = sample_rate;
        synthio_note_recalculate_envelope(note);
    }
    synthio_biquad_filter_reset(&note->filter_state);
}
