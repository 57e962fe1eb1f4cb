// Note envelopes in fixed point: the per-sample-rate definition of an Envelope and the state of one voice.
//
// Levels are 0..32767 (= 0..1); one envelope step is taken per 256 samples, moving the level by the step of
// the current phase until it reaches that phase's target.
#pragma once

#include <stdint.h>

#include <stddef.h>

typedef struct synthio_envelope_definition_t {
    int16_t attack_step, decay_step, release_step;  // level change per envelope step
    uint16_t attack_level, sustain_level;
} synthio_envelope_definition_t;

typedef enum envelope_state_e : uint8_t {
    SYNTHIO_ENVELOPE_STATE_ATTACK = 0,
    SYNTHIO_ENVELOPE_STATE_DECAY = 1,
    SYNTHIO_ENVELOPE_STATE_SUSTAIN = 2,
    SYNTHIO_ENVELOPE_STATE_RELEASE = 3,
} envelope_state_e;

typedef struct synthio_envelope_state_t {
    int16_t level;
    uint16_t substep;  // samples accumulated towards the next envelope step, below 256 between steps
    envelope_state_e state;
} synthio_envelope_state_t;

// Samples per envelope step.
inline constexpr uint16_t SYNTHIO_ENVELOPE_STEP_SAMPLES = 256;

// The definition of "no envelope": full level at the first step, silent at the first step after release.
void synthio_envelope_definition_set_default(synthio_envelope_definition_t *def);
// The definition for times in seconds (not negative) and levels in 0..1, at `sample_rate`.
void synthio_envelope_definition_set_values(synthio_envelope_definition_t *def, float attack_time, float decay_time,
    float release_time, float attack_level, float sustain_level, uint32_t sample_rate);
// Advances `state` by `n` samples, taking one step per whole 256 of them.
void synthio_envelope_state_step(synthio_envelope_state_t *state, const synthio_envelope_definition_t *def, size_t n);
