/*
 * Converts envelope times and levels into integer steps, then moves a voice's level by them once
 * per 256 samples. Attack passes to decay and decay to sustain when the level reaches its target.
 * Entering attack or release is left to the caller, which sets the state.
 */
#include "shared-module/synthio/envelope_step.h"

#include <math.h>
#include <stdlib.h>

namespace {

// Level change per envelope step to cover `d` in `t` seconds; a time that rounds to no samples jumps at once.
int16_t rate(float t, int16_t d, uint32_t sample_rate) {
    float samples = roundf((float)sample_rate * t);
    // A NaN or enormous time steps as slowly as a step can.
    int n = samples < 2147483520.0f ? (int)samples : INT32_MAX;
    if (n == 0) {
        return 32767;
    }
    // A rise of 32767 in 0.1 s at 44100 Hz covers 4410 samples, so q = 32767 * 256 / 4410 = 1902.
    // The minimum of 1 keeps slow phases moving.
    int q = (abs(d) * SYNTHIO_ENVELOPE_STEP_SAMPLES) / n;
    if (q < 1) {
        q = 1;
    } else if (q > 32767) {
        q = 32767;
    }
    return (int16_t)(d < 0 ? -q : q);
}

// A level of 0..1 times 32767, truncated; a NaN level is 0.
uint16_t level(float v) { return v >= 0 ? (uint16_t)(int)v : 0; }

}  // namespace

void synthio_envelope_definition_set_default(synthio_envelope_definition_t *def) {
    def->attack_level = 32767;
    def->sustain_level = 32767;
    def->attack_step = 32767;
    // The first decay step drops to 0, which is below the sustain level, so the level is set
    // straight back to 32767 and no dip appears.
    def->decay_step = -32767;
    def->release_step = -32767;
}

void synthio_envelope_definition_set_values(synthio_envelope_definition_t *def, float attack_time, float decay_time,
    float release_time, float attack_level, float sustain_level, uint32_t sample_rate) {
    def->attack_level = level(attack_level * 32767);
    // Sustain is relative to the attack level: 0.5 for both gives 16383 for attack and 8191 for
    // sustain.
    def->sustain_level = level(sustain_level * 32767 * attack_level);
    def->attack_step = rate(attack_time, (int16_t)def->attack_level, sample_rate);
    def->decay_step = (int16_t)-rate(decay_time, (int16_t)(def->attack_level - def->sustain_level), sample_rate);
    // With a sustain level of 0 the release is timed from the attack level; a distance of 0 would
    // give the minimum step and a very long release.
    int16_t release_from = (int16_t)(def->sustain_level ? def->sustain_level : def->attack_level);
    def->release_step = (int16_t)-rate(release_time, release_from, sample_rate);
}

void synthio_envelope_state_step(synthio_envelope_state_t *state, const synthio_envelope_definition_t *def, size_t n) {
    // Leftover samples carry over: 200 waiting plus 100 new make one step and leave 44. The sum
    // must fit in 16 bits.
    state->substep = (uint16_t)(state->substep + n);
    while (state->substep >= SYNTHIO_ENVELOPE_STEP_SAMPLES) {
        state->substep -= SYNTHIO_ENVELOPE_STEP_SAMPLES;
        // Held as int because level plus step can exceed 16 bits before it is limited to the
        // target.
        int level = state->level;
        switch (state->state) {
            case SYNTHIO_ENVELOPE_STATE_ATTACK:
                level += def->attack_step;
                if (level >= def->attack_level) {
                    level = def->attack_level;
                    state->state = SYNTHIO_ENVELOPE_STATE_DECAY;
                }
                break;
            case SYNTHIO_ENVELOPE_STATE_DECAY:
                level += def->decay_step;
                if (level <= def->sustain_level) {
                    level = def->sustain_level;
                    state->state = SYNTHIO_ENVELOPE_STATE_SUSTAIN;
                }
                break;
            case SYNTHIO_ENVELOPE_STATE_SUSTAIN:
                break;
            case SYNTHIO_ENVELOPE_STATE_RELEASE:
                level += def->release_step;
                if (level < 0) {
                    level = 0;
                }
                break;
        }
        state->level = (int16_t)level;
    }
}
