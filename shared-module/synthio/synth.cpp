/*
 * Renders the notes held in the slots into 16-bit buffers. For each occupied slot, synthesize asks
 * the note for a plan, runs its oscillator, optional ring and filter into a voice buffer, and adds
 * that to a 32-bit accumulator, which the soft knee brings back to 16 bits. Note changes only edit
 * slots and envelope states; a released note keeps its slot until synthesize finds its level at 0.
 * The owner sets span.dur, which synthesize counts down, so that note changes fall between
 * buffers.
 */
#include "shared-module/synthio/synth.h"

#include <string.h>

#include "py/argcheck.h"
#include "py/misc.h"
#include "py/runtime.h"
#include "shared-module/synthio/Biquad.h"
#include "shared-module/synthio/Envelope.h"
#include "shared-module/synthio/Note.h"
#include "shared-module/synthio/block.h"
#include "shared-module/synthio/mix_down.h"
#include "shared-module/synthio/tables.h"

namespace {

constexpr synthio_waveform_t square_wave = {synthio_square_wave, 2};

// Chosen anew for each rendered buffer; a note's plan receives it as the fallback waveform.
const synthio_waveform_t *engine_waveform(const synthio_synth_t *synth) {
    return synth->waveform_bufinfo.buf != nullptr ? &synth->waveform_bufinfo : &square_wave;
}

// Steps the phase `a` through the loop of `osc` once per sample, writing the table's samples; answers the
// new phase. A phase beyond the table (a shorter table or loop set since the last buffer) is first brought
// back into it, and a step longer than the loop wraps by the remainder, so every read stays in the table.
uint32_t run_oscillator(const synthio_oscillator_plan_t *osc, uint32_t a, int32_t *out, size_t n) {
    // Phases are 16.16 fixed point, the table index in the upper half, so end must stay below
    // 65536 to fit.
    uint32_t lim = osc->end << 16;
    uint32_t start = osc->start << 16;
    uint32_t span = (osc->end - osc->start) << 16;
    if (a > lim) {
        // The result can still lie past the loop: position 23 with a loop of 10 to 12 gives 11 +
        // 10 = 21. The wrap after the first step brings it inside before any read.
        a = a % lim + start;
    }
    for (size_t i = 0; i < n; i++) {
        // The phase advances before the read, so a voice starting at phase 0 first reads the entry
        // one step in.
        a += osc->step;
        if (a >= lim) {
            a -= span;
            if (a >= lim) {
                // With a loop of 10 to 12 and a step of 5, position 10 goes to 15, then 13, then
                // 10 + 3 % 2 = 11.
                a = start + (a - start) % span;
            }
        }
        out[i] = osc->waveform[a >> 16];
    }
    return a;
}

// Multiplies each sample by the ring oscillator's sample.
uint32_t run_ring(const synthio_oscillator_plan_t *osc, uint32_t a, int32_t *samples, size_t n) {
    int32_t ring[SYNTHIO_MAX_DUR];
    a = run_oscillator(osc, a, ring, n);
    for (size_t i = 0; i < n; i++) {
        // The product of two 16-bit samples fits in 32 bits; two half-scale samples of 16384 give
        // 8192.
        samples[i] = (int16_t)((samples[i] * ring[i]) / 32768);
    }
    return a;
}

int32_t clamp16(int32_t v) { return v < -32768 ? -32768 : (v > 32767 ? 32767 : v); }

// One voice's samples scaled by its loudness into every `stride`-th accumulator entry.
void accumulate(int32_t *acc, const int32_t *voice, size_t n, int32_t loudness, size_t stride) {
    for (size_t i = 0; i < n; i++) {
        // A loudness of 65536 would be unity gain. Clamping each voice bounds the sum of twelve at
        // 393216 in magnitude, which the knee maps to about 32096, inside 16 bits.
        acc[i * stride] += clamp16((loudness * voice[i]) / 65536);
    }
}

// Compares object words, so two separate Note objects with equal settings are different notes.
// None matches None, which lets the slot search also find empty slots.
bool same_note(hv_obj_t a, hv_obj_t b) { return a == b; }

}  // namespace

void synthio_synth_init(
    synthio_synth_t *synth, uint32_t sample_rate, int channel_count, hv_obj_t waveform_obj, hv_obj_t envelope_obj) {
    synth->waveform_bufinfo = synthio_waveform_parse(waveform_obj);
    hv_arg_validate_int_range(channel_count, 1, 2, HV_QSTR_channel_count);
    // In bytes: 512 for mono, 1024 for stereo. The channel count must be checked before this.
    synth->buffer_length = (uint16_t)(SYNTHIO_MAX_DUR * 2 * channel_count);
    synth->buffers[0] = (int16_t *)m_malloc_without_collect(synth->buffer_length);
    synth->buffers[1] = (int16_t *)m_malloc_without_collect(synth->buffer_length);
    synth->other_channel = SYNTHIO_NO_CHANNEL;
    synth->base.bits_per_sample = 16;
    synth->base.samples_signed = true;
    synth->base.single_buffer = false;
    synth->base.channel_count = (uint8_t)channel_count;
    synth->base.sample_rate = sample_rate;
    synth->base.max_buffer_length = synth->buffer_length;
    synth->waveform_obj = waveform_obj;
    // Must follow the assignment of base.sample_rate, from which the envelope definition is
    // computed.
    synthio_synth_envelope_set(synth, envelope_obj);
    for (size_t i = 0; i < SYNTHIO_MAX_POLYPHONY; i++) {
        synth->span.note_obj[i] = hv_const_none;
    }
}

// The null first buffer is what synthio_synth_deinited tests.
void synthio_synth_deinit(synthio_synth_t *synth) {
    synth->buffers[0] = nullptr;
    synth->buffers[1] = nullptr;
    audiosample_mark_deinit(&synth->base);
}

bool synthio_synth_deinited(const synthio_synth_t *synth) { return synth->buffers[0] == nullptr; }

void synthio_synth_envelope_set(synthio_synth_t *synth, hv_obj_t envelope_obj) {
    synthio_envelope_definition_set(&synth->global_envelope_definition, envelope_obj, synth->base.sample_rate);
    synth->envelope_obj = envelope_obj;
}

// A note's own envelope takes precedence; a null answer from the note selects the engine-wide one.
const synthio_envelope_definition_t *synthio_synth_slot_envelope(const synthio_synth_t *synth, size_t slot) {
    const synthio_envelope_definition_t *def = synthio_note_envelope(synth->span.note_obj[slot]);
    return def != nullptr ? def : &synth->global_envelope_definition;
}

void synthio_synth_reset_buffer(synthio_synth_t *synth, bool single_channel_output, uint8_t channel) {
    if (single_channel_output && channel == 1) {
        return;
    }
    // 255 matches neither channel number, so the next read renders.
    synth->other_channel = SYNTHIO_NO_CHANNEL;
}

void synthio_synth_synthesize(synthio_synth_t *synth, uint8_t **bufptr, uint32_t *buffer_length, uint8_t channel) {
    if (channel == synth->other_channel) {
        *buffer_length = synth->last_buffer_length;
        *bufptr = (uint8_t *)(synth->buffers[synth->other_buffer_index] + channel);
        return;
    }

    uint32_t sr = synth->base.sample_rate;
    // Ticked only when a buffer is rendered, so the second channel's read of the same buffer does
    // not advance the LFOs again. The tick is a full 256 frames even when the buffer is shorter.
    shared_bindings_synthio_lfo_tick(sr, SYNTHIO_MAX_DUR);
    // Switching buffers leaves the previously returned one untouched while this one is filled.
    synth->buffer_index = !synth->buffer_index;
    synth->other_buffer_index = synth->buffer_index;
    synth->other_channel = (uint8_t)(1 - channel);
    // A span of 600 samples is rendered as 256, 256 and 88 frames; at 0 the buffer is empty until
    // the owner sets a new span.
    uint16_t dur = synth->span.dur < SYNTHIO_MAX_DUR ? synth->span.dur : SYNTHIO_MAX_DUR;
    synth->span.dur -= dur;

    const size_t channels = synth->base.channel_count;
    int32_t acc[SYNTHIO_MAX_DUR * 2];
    memset(acc, 0, dur * channels * sizeof acc[0]);
    int32_t voice[SYNTHIO_MAX_DUR];
    const synthio_waveform_t *fallback = engine_waveform(synth);

    for (size_t slot = 0; slot < SYNTHIO_MAX_POLYPHONY; slot++) {
        hv_obj_t note = synth->span.note_obj[slot];
        if (note == hv_const_none) {
            continue;
        }
        // A note whose envelope has run down frees its slot here, so a slot must not name a new
        // note while its level is still 0.
        if (synth->envelope_state[slot].level == 0) {
            synth->span.note_obj[slot] = hv_const_none;
            continue;
        }
        synthio_voice_plan_t plan;
        synthio_note_plan(note, sr, synth->envelope_state[slot].level, fallback, &plan);
        // A step above half the table is not played; for the two-entry square wave the limit is
        // 65536, one entry per sample. The note keeps its slot and its envelope still advances.
        if (plan.osc.waveform == nullptr || plan.osc.step > (plan.osc.end << 16) / 2) {
            continue;
        }
        synth->accum[slot] = run_oscillator(&plan.osc, synth->accum[slot], voice, dur);
        if (plan.ring.step != 0 && plan.ring.step <= (plan.osc.end << 16) / 2) {
            synth->ring_accum[slot] = run_ring(&plan.ring, synth->ring_accum[slot], voice, dur);
        }
        if (plan.filter != hv_const_none) {
            // The cast requires that a plan has a filter only when the note is a Note object,
            // whose filter_state carries over from buffer to buffer.
            synthio_note_obj_t *n = (synthio_note_obj_t *)HV_OBJ_TO_PTR(note);
            common_hal_synthio_biquad_tick(plan.filter);
            synthio_biquad_filter_samples(plan.filter, &n->filter_state, voice, dur);
        }
        if (channels == 1) {
            accumulate(acc, voice, dur, plan.loudness[0], 1);
        } else {
            // Stereo frames are interleaved: left fills the even entries and right the odd ones,
            // each with its own loudness.
            accumulate(acc, voice, dur, plan.loudness[0], 2);
            accumulate(acc + 1, voice, dur, plan.loudness[1], 2);
        }
    }

    int16_t *out = synth->buffers[synth->buffer_index];
    for (size_t i = 0; i < dur * channels; i++) {
        out[i] = synthio_mix_down_sample(acc[i], SYNTHIO_MIX_DOWN_SCALE);
    }

    // Envelopes step after mixing, so one level holds for the whole buffer, and by dur, so a short
    // buffer advances them less.
    for (size_t slot = 0; slot < SYNTHIO_MAX_POLYPHONY; slot++) {
        if (synth->span.note_obj[slot] != hv_const_none) {
            synthio_envelope_state_step(&synth->envelope_state[slot], synthio_synth_slot_envelope(synth, slot), dur);
        }
    }

    synth->last_buffer_length = (uint16_t)(dur * channels * 2);
    *bufptr = (uint8_t *)out;
    *buffer_length = synth->last_buffer_length;
}

int synthio_synth_find_slot(const synthio_synth_t *synth, hv_obj_t note) {
    for (size_t i = 0; i < SYNTHIO_MAX_POLYPHONY; i++) {
        if (same_note(synth->span.note_obj[i], note)) {
            return (int)i;
        }
    }
    return -1;
}

// When both notes are given, only the release of old happens and new_note is ignored.
void synthio_span_change_note(synthio_synth_t *synth, hv_obj_t old, hv_obj_t new_note) {
    if (old != hv_const_none) {
        int slot = synthio_synth_find_slot(synth, old);
        if (slot >= 0) {
            synth->envelope_state[slot].state = SYNTHIO_ENVELOPE_STATE_RELEASE;
        }
        return;
    }
    if (new_note == hv_const_none) {
        return;
    }
    int slot = synthio_synth_find_slot(synth, new_note);
    if (slot >= 0) {
        // Pressing a held note again restarts its attack from the current level and keeps its
        // phase, instead of taking a second slot.
        synth->envelope_state[slot].state = SYNTHIO_ENVELOPE_STATE_ATTACK;
        return;
    }
    slot = synthio_synth_find_slot(synth, hv_const_none);
    if (slot < 0) {
        int16_t lowest = INT16_MAX;
        for (size_t i = 0; i < SYNTHIO_MAX_POLYPHONY; i++) {
            const synthio_envelope_state_t *st = &synth->envelope_state[i];
            // Picks the quietest releasing note: levels 900, 300 and 500 give up the 300. The slot
            // < 0 test accepts the first candidate whatever its level; on a tie the lower slot
            // wins.
            if (st->state == SYNTHIO_ENVELOPE_STATE_RELEASE && (slot < 0 || st->level < lowest)) {
                slot = (int)i;
                lowest = st->level;
            }
        }
        if (slot < 0) {
            return;  // every slot holds a note that is not releasing: the press is dropped
        }
    }
    // The state is complete before the slot word names the note: synthesis, which may run meanwhile on the
    // output's thread, empties a slot whose level is 0.
    synthio_envelope_state_t st = {0, 0, SYNTHIO_ENVELOPE_STATE_ATTACK};
    const synthio_envelope_definition_t *def = synthio_note_envelope(new_note);
    synthio_envelope_state_step(
        &st, def != nullptr ? def : &synth->global_envelope_definition, SYNTHIO_ENVELOPE_STEP_SAMPLES);
    synth->accum[slot] = 0;
    synth->envelope_state[slot] = st;
    synth->span.note_obj[slot] = new_note;
}

// Slots stay occupied while the notes fade; synthesize empties them later.
void synthio_synth_release_all(synthio_synth_t *synth) {
    for (size_t i = 0; i < SYNTHIO_MAX_POLYPHONY; i++) {
        if (synth->span.note_obj[i] != hv_const_none) {
            synth->envelope_state[i].state = SYNTHIO_ENVELOPE_STATE_RELEASE;
        }
    }
}
