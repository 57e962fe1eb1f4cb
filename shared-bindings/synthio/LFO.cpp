// synthio.LFO(waveform=None, *, rate=1, scale=1, offset=0, phase_offset=0, once=False, interpolate=True).
#include "shared-bindings/synthio/LFO.h"

#include "py/argcheck.h"
#include "py/runtime.h"
#include "shared-bindings/synthio/__init__.h"
#include "shared-bindings/synthio/block_property.h"

namespace {

// Provides the LFO type, a block that reads a waveform at a moving phase and gives one number as
// its value. The constructor resolves the waveform, fills the input slots and computes a first
// value, so value can be read before any output has ticked the block. Later updates come through
// the tick function in the protocol at the end. The value and phase properties only report the
// stored results and do not advance anything.
synthio_lfo_obj_t *self_of(hv_obj_t self_in) { return (synthio_lfo_obj_t *)HV_OBJ_TO_PTR(self_in); }

hv_obj_t lfo_make_new(const hv_obj_type_t *type, size_t n_args, size_t n_kw, const hv_obj_t *all_args) {
    enum { ARG_waveform, ARG_rate, ARG_scale, ARG_offset, ARG_phase_offset, ARG_once, ARG_interpolate };
    // All defaults are constants or small integers, so they can stand in the table and need no
    // marker for an omitted argument.
    static const hv_arg_t allowed[] = {
        {HV_QSTR_waveform, HV_ARG_OBJ, {.u_obj = hv_const_none}},
        {HV_QSTR_rate, HV_ARG_OBJ | HV_ARG_KW_ONLY, {.u_obj = HV_OBJ_NEW_SMALL_INT(1)}},
        {HV_QSTR_scale, HV_ARG_OBJ | HV_ARG_KW_ONLY, {.u_obj = HV_OBJ_NEW_SMALL_INT(1)}},
        {HV_QSTR_offset, HV_ARG_OBJ | HV_ARG_KW_ONLY, {.u_obj = HV_OBJ_NEW_SMALL_INT(0)}},
        {HV_QSTR_phase_offset, HV_ARG_OBJ | HV_ARG_KW_ONLY, {.u_obj = HV_OBJ_NEW_SMALL_INT(0)}},
        {HV_QSTR_once, HV_ARG_OBJ | HV_ARG_KW_ONLY, {.u_obj = hv_const_false}},
        {HV_QSTR_interpolate, HV_ARG_OBJ | HV_ARG_KW_ONLY, {.u_obj = hv_const_true}},
    };
    hv_arg_val_t args[HV_ARRAY_SIZE(allowed)];
    hv_arg_parse_all_kw_array(n_args, n_kw, all_args, HV_ARRAY_SIZE(allowed), allowed, args);
    // Both start as the built-in triangle, and the parser gets their addresses so that it can put
    // another waveform in their place. The length counts samples, not bytes.
    const int16_t *samples = synthio_lfo_triangle;
    uint32_t length = HV_ARRAY_SIZE(synthio_lfo_triangle);
    synthio_parse_waveform(args[ARG_waveform].u_obj, &samples, &length);
    synthio_lfo_obj_t *self = hv_obj_malloc(synthio_lfo_obj_t, type);
    // The object is kept beside the raw sample pointer so that the property can return it and the
    // memory behind the samples stays referenced.
    self->waveform_obj = args[ARG_waveform].u_obj;
    self->waveform = samples;
    self->waveform_length = length;
    // The four inputs must be in place before the first value is computed below, since that
    // computation works on this object.
    synthio_block_assign_slot(args[ARG_rate].u_obj, &self->rate, HV_QSTR_rate);
    synthio_block_assign_slot(args[ARG_scale].u_obj, &self->scale, HV_QSTR_scale);
    synthio_block_assign_slot(args[ARG_offset].u_obj, &self->offset, HV_QSTR_offset);
    synthio_block_assign_slot(args[ARG_phase_offset].u_obj, &self->phase_offset, HV_QSTR_phase_offset);
    // Both flags go through truth testing, so any object is accepted.
    self->once = hv_obj_is_true(args[ARG_once].u_obj);
    self->interpolate = hv_obj_is_true(args[ARG_interpolate].u_obj);
    // The first value is the waveform's at the phase offset; the phase does not advance. It is computed
    // with a zero rate scale of its own, leaving the clock that a playing output may be using alone.
    self->base.last_tick = synthio_global_tick;
    self->base.value = synthio_lfo_tick_by(self, 0);
    return HV_OBJ_FROM_PTR(self);
}

// These lines create rate_obj and its siblings for the table below, each reading and writing the
// slot named last.
SYNTHIO_BLOCK_PROPERTY(synthio_lfo_obj_t, rate, self->rate)
SYNTHIO_BLOCK_PROPERTY(synthio_lfo_obj_t, scale, self->scale)
SYNTHIO_BLOCK_PROPERTY(synthio_lfo_obj_t, offset, self->offset)
SYNTHIO_BLOCK_PROPERTY(synthio_lfo_obj_t, phase_offset, self->phase_offset)

hv_obj_t get_waveform(hv_obj_t self_in) { return self_of(self_in)->waveform_obj; }
HV_DEFINE_CONST_FUN_OBJ_1(get_waveform_obj, get_waveform);
// There is no setter, so the pointer, the length and the object set by the constructor cannot
// drift apart.
const hv_obj_property_t waveform_obj = {
    {&hv_type_property}, {HV_ROM_PTR(&get_waveform_obj), hv_const_none, hv_const_none}};

// The first name is the Python attribute, the second the struct field; here they are the same.
SYNTHIO_BOOL_PROPERTY(synthio_lfo_obj_t, once, once)
SYNTHIO_BOOL_PROPERTY(synthio_lfo_obj_t, interpolate, interpolate)

hv_obj_t get_value(hv_obj_t self_in) { return hv_obj_new_float(self_of(self_in)->base.value); }
HV_DEFINE_CONST_FUN_OBJ_1(get_value_obj, get_value);
const hv_obj_property_t value_obj = {{&hv_type_property}, {HV_ROM_PTR(&get_value_obj), hv_const_none, hv_const_none}};

// Reports the accumulator as it stands; phase_offset is not added here.
hv_obj_t get_phase(hv_obj_t self_in) { return hv_obj_new_float(self_of(self_in)->accum); }
HV_DEFINE_CONST_FUN_OBJ_1(get_phase_obj, get_phase);
const hv_obj_property_t phase_obj = {{&hv_type_property}, {HV_ROM_PTR(&get_phase_obj), hv_const_none, hv_const_none}};

// Resets only the phase. The stored value stays as it was until the block is next computed, so
// reading value straight after a retrigger still gives the old number.
hv_obj_t lfo_retrigger(hv_obj_t self_in) {
    self_of(self_in)->accum = 0;
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_1(lfo_retrigger_obj, lfo_retrigger);

const hv_rom_map_elem_t lfo_locals_table[] = {
    {HV_ROM_QSTR(HV_QSTR_waveform), HV_ROM_PTR(&waveform_obj)},
    {HV_ROM_QSTR(HV_QSTR_rate), HV_ROM_PTR(&rate_obj)},
    {HV_ROM_QSTR(HV_QSTR_scale), HV_ROM_PTR(&scale_obj)},
    {HV_ROM_QSTR(HV_QSTR_offset), HV_ROM_PTR(&offset_obj)},
    {HV_ROM_QSTR(HV_QSTR_phase_offset), HV_ROM_PTR(&phase_offset_obj)},
    {HV_ROM_QSTR(HV_QSTR_once), HV_ROM_PTR(&once_obj)},
    {HV_ROM_QSTR(HV_QSTR_interpolate), HV_ROM_PTR(&interpolate_obj)},
    {HV_ROM_QSTR(HV_QSTR_value), HV_ROM_PTR(&value_obj)},
    {HV_ROM_QSTR(HV_QSTR_phase), HV_ROM_PTR(&phase_obj)},
    {HV_ROM_QSTR(HV_QSTR_retrigger), HV_ROM_PTR(&lfo_retrigger_obj)},
};
HV_DEFINE_CONST_DICT(lfo_locals_dict, lfo_locals_table);

// Pairs the block tag with the tick function. Math uses the same tag, which is what lets one kind
// of slot take either type.
const synthio_block_proto_t lfo_proto = {HV_QSTR_synthio_block, common_hal_synthio_lfo_tick};

}  // namespace

// The protocol slot makes an LFO usable as an input of other blocks; without it the type would
// have properties but no tick function to call.
HV_DEFINE_CONST_OBJ_TYPE(synthio_lfo_type, HV_QSTR_LFO, TYPEFLAG_SPECIAL_ACCESSORS, make_new, lfo_make_new, protocol,
    &lfo_proto, locals_dict, &lfo_locals_dict);
