// The audiocore module (RawSample, WaveFile) and what every audio source shares on the Python side: the
// protocol wrappers that raise for objects without it, the checks of a sample against its player, and the
// sample_rate / bits_per_sample / channel_count properties.
#pragma once

#include "py/objfun.h"
#include "py/objtype.h"
#include "shared-module/audiocore/__init__.h"

// TypeError "'%q' object does not support '%q'" when `obj` has no audio sample protocol.
const audiosample_p_t *audiosample_protocol_raise(hv_obj_t obj);
void audiosample_reset_buffer(hv_obj_t self, bool single_channel_output, uint8_t channel);
audioio_get_buffer_result_t audiosample_get_buffer(
    hv_obj_t self, bool single_channel_output, uint8_t channel, uint8_t **buffer, uint32_t *buffer_length);

// ValueError "The sample's %q does not match" naming sample_rate, channel_count, bits_per_sample or
// signedness, checked in that order. A stereo `self` takes any channel count with allow_mono_to_stereo.
void audiosample_must_match(audiosample_base_t *self, hv_obj_t other, bool allow_mono_to_stereo);
// The deinitialised-object error when `self` has been deinitialised.
void audiosample_check_for_deinit(audiosample_base_t *self);

// The shared properties, for the locals tables of every source type.
extern const hv_obj_property_t audiosample_sample_rate_obj;
extern const hv_obj_property_t audiosample_bits_per_sample_obj;
extern const hv_obj_property_t audiosample_channel_count_obj;
// `__enter__` of a source: the deinitialised-object error after deinit, else the source itself.
extern const hv_obj_fun_builtin_fixed_t audiosample_enter_obj;
#define AUDIOSAMPLE_FIELDS \
    {HV_ROM_QSTR(HV_QSTR_sample_rate), HV_ROM_PTR(&audiosample_sample_rate_obj)}, \
        {HV_ROM_QSTR(HV_QSTR_bits_per_sample), HV_ROM_PTR(&audiosample_bits_per_sample_obj)}, \
        {HV_ROM_QSTR(HV_QSTR_channel_count), HV_ROM_PTR(&audiosample_channel_count_obj)}, { \
        HV_ROM_QSTR(HV_QSTR___enter__), HV_ROM_PTR(&audiosample_enter_obj) \
    }
