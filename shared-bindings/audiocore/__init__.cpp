// The audiocore module and the Python side of the audio sample protocol shared by every source.
#include "shared-bindings/audiocore/__init__.h"

#include "py/argcheck.h"
#include "py/objfun.h"
#include "py/objmodule.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "shared-bindings/audiocore/RawSample.h"
#include "shared-bindings/audiocore/WaveFile.h"

// Connects Python objects to the C functions of the audio sample protocol and holds the members
// that sources have in common. A player first calls audiosample_must_match to compare formats,
// then resets the sample and fetches buffers through the two wrappers, each of which looks the
// protocol up again and raises TypeError if it is absent. The property getters, the rate setter
// and `__enter__` all pass through checked(), so they raise after deinit.
const audiosample_p_t *audiosample_protocol_raise(hv_obj_t obj) {
    const audiosample_p_t *proto = audiosample_get_protocol(obj);
    if (proto == nullptr) {
        hv_raise_TypeError_varg(HV_ERROR_TEXT("'%q' object does not support '%q'"), hv_obj_get_type_qstr(obj),
            HV_QSTR_protocol_audiosample);
    }
    return proto;
}

void audiosample_reset_buffer(hv_obj_t self, bool single_channel_output, uint8_t channel) {
    audiosample_protocol_raise(self)->reset_buffer(self, single_channel_output, channel);
}

audioio_get_buffer_result_t audiosample_get_buffer(
    hv_obj_t self, bool single_channel_output, uint8_t channel, uint8_t **buffer, uint32_t *buffer_length) {
    return audiosample_protocol_raise(self)->get_buffer(self, single_channel_output, channel, buffer, buffer_length);
}

void audiosample_must_match(audiosample_base_t *self, hv_obj_t other_in, bool allow_mono_to_stereo) {
    // Must come before the cast below: only an object with the protocol can be read as an
    // audiosample_base_t.
    audiosample_protocol_raise(other_in);
    const audiosample_base_t *other = audiosample_base(other_in);
    qstr mismatch = 0;
    // The chain stops at the first difference, so one error names one property. With
    // allow_mono_to_stereo and a two-channel self the channel test is skipped and a mono sample
    // passes; a one-channel self still refuses a stereo sample.
    if (other->sample_rate != self->sample_rate) {
        mismatch = HV_QSTR_sample_rate;
    } else if ((!allow_mono_to_stereo || self->channel_count != 2) && other->channel_count != self->channel_count) {
        mismatch = HV_QSTR_channel_count;
    } else if (other->bits_per_sample != self->bits_per_sample) {
        mismatch = HV_QSTR_bits_per_sample;
    } else if (other->samples_signed != self->samples_signed) {
        mismatch = HV_QSTR_signedness;
    }
    if (mismatch != 0) hv_raise_ValueError_varg(HV_ERROR_TEXT("The sample's %q does not match"), mismatch);
}

void audiosample_check_for_deinit(audiosample_base_t *self) {
    if (audiosample_deinited(self)) raise_deinited_error();
}

namespace {
audiosample_base_t *checked(hv_obj_t self_in) {
    audiosample_base_t *self = audiosample_base(self_in);
    audiosample_check_for_deinit(self);
    return self;
}

// The rate goes through the general integer constructor as it may use all 32 bits, while the two
// getters below return values small enough for a small int.
hv_obj_t get_sample_rate(hv_obj_t self_in) { return hv_obj_new_int_from_uint(checked(self_in)->sample_rate); }
HV_DEFINE_CONST_FUN_OBJ_1(get_sample_rate_obj, get_sample_rate);

// The new rate is stored without other checks.
hv_obj_t set_sample_rate(hv_obj_t self_in, hv_obj_t rate) {
    checked(self_in)->sample_rate = (uint32_t)hv_obj_get_int(rate);
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_2(set_sample_rate_obj, set_sample_rate);

hv_obj_t get_bits_per_sample(hv_obj_t self_in) { return HV_OBJ_NEW_SMALL_INT(checked(self_in)->bits_per_sample); }
HV_DEFINE_CONST_FUN_OBJ_1(get_bits_per_sample_obj, get_bits_per_sample);

hv_obj_t get_channel_count(hv_obj_t self_in) { return HV_OBJ_NEW_SMALL_INT(checked(self_in)->channel_count); }
HV_DEFINE_CONST_FUN_OBJ_1(get_channel_count_obj, get_channel_count);

hv_obj_t sample_enter(hv_obj_t self_in) {
    checked(self_in);
    return self_in;
}
}  // namespace

const hv_obj_property_t audiosample_sample_rate_obj = {
    {&hv_type_property}, {HV_ROM_PTR(&get_sample_rate_obj), HV_ROM_PTR(&set_sample_rate_obj), hv_const_none}};
// The slots are getter, setter and deleter. None in the last two makes this property and
// channel_count read-only, whereas sample_rate can be assigned.
const hv_obj_property_t audiosample_bits_per_sample_obj = {
    {&hv_type_property}, {HV_ROM_PTR(&get_bits_per_sample_obj), hv_const_none, hv_const_none}};
const hv_obj_property_t audiosample_channel_count_obj = {
    {&hv_type_property}, {HV_ROM_PTR(&get_channel_count_obj), hv_const_none, hv_const_none}};
// This object and the properties above stay outside the unnamed namespace because the locals
// tables of other source types refer to them through AUDIOSAMPLE_FIELDS.
HV_DEFINE_CONST_FUN_OBJ_1(audiosample_enter_obj, sample_enter);

namespace {
const hv_rom_map_elem_t audiocore_module_globals_table[] = {
    {HV_ROM_QSTR(HV_QSTR___name__), HV_ROM_QSTR(HV_QSTR_audiocore)},
    {HV_ROM_QSTR(HV_QSTR_RawSample), HV_ROM_PTR(&audioio_rawsample_type)},
    {HV_ROM_QSTR(HV_QSTR_WaveFile), HV_ROM_PTR(&audioio_wavefile_type)},
};
HV_DEFINE_CONST_DICT(audiocore_module_globals, audiocore_module_globals_table);
}  // namespace

HV_DEFINE_BUILTIN_MODULE(hv_module_audiocore, audiocore_module_globals);
HV_REGISTER_MODULE(audiocore, hv_module_audiocore);
