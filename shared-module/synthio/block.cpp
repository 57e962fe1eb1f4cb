// Block inputs and the block clock (see block.h).
#include "shared-module/synthio/block.h"

#include <math.h>

#include "py/runtime.h"

uint8_t synthio_global_tick;
hv_float_t synthio_global_rate_scale;
hv_float_t synthio_global_W_scale;

namespace {
// Blocks that read blocks recurse; past this depth a block answers its cached value, so a long chain of
// blocks cannot exhaust the small stack of the audio thread.
constexpr int MAX_BLOCK_DEPTH = 24;
thread_local int block_depth = 0;
}  // namespace

const synthio_block_proto_t *synthio_block_get_protocol(hv_obj_t obj) {
    if (obj == HV_OBJ_NULL || !hv_obj_is_obj(obj)) return nullptr;
    const hv_obj_type_t *type = hv_obj_get_type(obj);
    const synthio_block_proto_t *proto = (const synthio_block_proto_t *)HV_OBJ_TYPE_GET_SLOT_OR_NULL(type, protocol);
    return proto != nullptr && proto->name == HV_QSTR_synthio_block ? proto : nullptr;
}

void synthio_block_assign_slot(hv_obj_t obj, synthio_block_slot_t *slot, qstr name) {
    if (synthio_block_get_protocol(obj) != nullptr) {
        slot->obj = obj;
        return;
    }
    hv_float_t value = 0;
    if (obj != hv_const_none && !hv_obj_get_float_maybe(obj, &value)) {
        hv_raise_TypeError_varg(
            HV_ERROR_TEXT("%q must be of type %q, not %q"), name, HV_QSTR_BlockInput, hv_obj_get_type_qstr(obj));
    }
    slot->obj = hv_obj_new_float(value);
}

hv_float_t synthio_block_slot_get(synthio_block_slot_t *slot) {
    hv_obj_t obj = slot->obj;  // one read: the interpreter may store another object meanwhile
    if (hv_obj_is_float(obj)) return hv_obj_float_get(obj);
    const synthio_block_proto_t *proto = synthio_block_get_protocol(obj);
    if (proto == nullptr) return 0;
    synthio_block_base_t *block = (synthio_block_base_t *)HV_OBJ_TO_PTR(obj);
    if (block->last_tick == synthio_global_tick || block_depth >= MAX_BLOCK_DEPTH) return block->value;
    block->last_tick = synthio_global_tick;
    block_depth++;
    hv_float_t value = proto->tick(obj);
    block_depth--;
    block->value = value;
    return value;
}

hv_float_t synthio_block_slot_get_limited(synthio_block_slot_t *slot, hv_float_t lo, hv_float_t hi) {
    hv_float_t v = synthio_block_slot_get(slot);
    if (lo > v) return lo;
    if (hi < v) return hi;
    return v;
}

int32_t synthio_block_slot_get_scaled(synthio_block_slot_t *slot, hv_float_t lo, hv_float_t hi) {
    hv_float_t v = synthio_block_slot_get_limited(slot, lo, hi);
    // A NaN passes the clamp; it scales to 0 instead of an undefined conversion.
    return v == v ? (int32_t)roundf(v * 32768) : 0;
}

void shared_bindings_synthio_lfo_tick(uint32_t sample_rate, uint16_t frames) {
    hv_float_t inverse = 1 / (hv_float_t)sample_rate;
    synthio_global_rate_scale = frames * inverse;
    synthio_global_W_scale = inverse * 6.2831855f;
    synthio_global_tick++;
}
