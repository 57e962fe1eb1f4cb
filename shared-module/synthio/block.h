// Block inputs: a parameter that is a fixed number or a block (an LFO, a Math) evaluated once per buffer.
// A slot holds one object word, a float object or a block; reading it yields a float. Every block record
// starts with synthio_block_base_t and its type's protocol slot holds a synthio_block_proto_t (named by the
// qstr "synthio_block").
//
// The block clock: every producer of a buffer (mixer, synthesizer, effect) advances it once per buffer with
// shared_bindings_synthio_lfo_tick. A block computes its value at most once per tick: reading it records
// the tick first, so blocks may refer to each other, in cycles too, and see the value cached for this tick.
// Evaluation runs on the audio output's thread; it never allocates and never raises.
#pragma once

#include <stdint.h>

#include "py/obj.h"

typedef struct synthio_block_slot_t {
    hv_obj_t obj;  // a float object or a block
} synthio_block_slot_t;

typedef struct synthio_block_base_t {
    hv_obj_base_t base;
    uint8_t last_tick;  // the global tick at which `value` was computed
    hv_float_t value;   // the last result
} synthio_block_base_t;

typedef struct synthio_block_proto_t {
    uint16_t name;  // HV_QSTR_synthio_block
    hv_float_t (*tick)(hv_obj_t self);
} synthio_block_proto_t;

extern uint8_t synthio_global_tick;           // wraps at 256
extern hv_float_t synthio_global_rate_scale;  // seconds the current buffer lasts
extern hv_float_t synthio_global_W_scale;     // 2 pi / sample rate

// The block protocol of `obj`, or null when it is not a block.
const synthio_block_proto_t *synthio_block_get_protocol(hv_obj_t obj);

// Stores a block as it is, None as 0.0, anything else converted to float; TypeError "%q must be of type
// %q, not %q" naming `name` and "BlockInput" when it cannot be.
void synthio_block_assign_slot(hv_obj_t obj, synthio_block_slot_t *slot, qstr name);
hv_float_t synthio_block_slot_get(synthio_block_slot_t *slot);
// Clamped to lo...hi; a NaN passes through.
hv_float_t synthio_block_slot_get_limited(synthio_block_slot_t *slot, hv_float_t lo, hv_float_t hi);
// round(clamp(lo...hi) * 32768).
int32_t synthio_block_slot_get_scaled(synthio_block_slot_t *slot, hv_float_t lo, hv_float_t hi);

// Advances the block clock by one buffer of `frames` frames at `sample_rate`.
void shared_bindings_synthio_lfo_tick(uint32_t sample_rate, uint16_t frames);
