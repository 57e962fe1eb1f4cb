// audiodelays.Echo(*, max_delay_ms=500, delay_ms=250.0, decay=0.7, mix=0.25, buffer_size=512,
// sample_rate=8000, bits_per_sample=16, samples_signed=True, channel_count=1, freq_shift=True): a feedback
// delay that plays the source played through it.
#include "shared-module/audiodelays/Echo.h"

#include "py/argcheck.h"
#include "py/runtime.h"
#include "shared-bindings/audiocore/__init__.h"
#include "shared-bindings/synthio/block_property.h"

namespace {

// Exposes the echo effect to Python as an audio source that is fed by another source. The
// constructor validates the format, fills in defaults and hands everything to the shared-module
// object; play() then attaches a source, and whoever plays the echo pulls the result through
// echo_proto. Property access, play() and stop() go through checked() and raise after deinit,
// while deinit() and `__exit__` do not.
audiodelays_echo_obj_t *checked(hv_obj_t self_in) {
    audiodelays_echo_obj_t *self = (audiodelays_echo_obj_t *)HV_OBJ_TO_PTR(self_in);
    if (common_hal_audiodelays_echo_deinited(self)) {
        raise_deinited_error();
    }
    return self;
}

hv_obj_t echo_make_new(const hv_obj_type_t *type, size_t n_args, size_t n_kw, const hv_obj_t *all_args) {
    enum {
        ARG_max_delay_ms,
        ARG_delay_ms,
        ARG_decay,
        ARG_mix,
        ARG_buffer_size,
        ARG_sample_rate,
        ARG_bits_per_sample,
        ARG_samples_signed,
        ARG_channel_count,
        ARG_freq_shift,
    };
    // delay_ms, decay and mix are taken as objects rather than numbers because they are block
    // inputs. Their null default means that the argument was left out, and the float defaults are
    // created further down.
    static const hv_arg_t allowed[] = {
        {HV_QSTR_max_delay_ms, HV_ARG_INT | HV_ARG_KW_ONLY, {.u_int = 500}},
        {HV_QSTR_delay_ms, HV_ARG_OBJ | HV_ARG_KW_ONLY, {.u_obj = HV_OBJ_NULL}},
        {HV_QSTR_decay, HV_ARG_OBJ | HV_ARG_KW_ONLY, {.u_obj = HV_OBJ_NULL}},
        {HV_QSTR_mix, HV_ARG_OBJ | HV_ARG_KW_ONLY, {.u_obj = HV_OBJ_NULL}},
        {HV_QSTR_buffer_size, HV_ARG_INT | HV_ARG_KW_ONLY, {.u_int = 512}},
        {HV_QSTR_sample_rate, HV_ARG_INT | HV_ARG_KW_ONLY, {.u_int = 8000}},
        {HV_QSTR_bits_per_sample, HV_ARG_INT | HV_ARG_KW_ONLY, {.u_int = 16}},
        {HV_QSTR_samples_signed, HV_ARG_BOOL | HV_ARG_KW_ONLY, {.u_bool = true}},
        {HV_QSTR_channel_count, HV_ARG_INT | HV_ARG_KW_ONLY, {.u_int = 1}},
        {HV_QSTR_freq_shift, HV_ARG_BOOL | HV_ARG_KW_ONLY, {.u_bool = true}},
    };
    hv_arg_val_t args[HV_ARRAY_SIZE(allowed)];
    hv_arg_parse_all_kw_array(n_args, n_kw, all_args, HV_ARRAY_SIZE(allowed), allowed, args);

    // These checks all come before the allocation, so a bad argument raises without leaving a
    // partly built echo. They also keep the values within range for the narrowing casts in the
    // construct call, such as channel_count to uint8_t.
    hv_int_t max_delay_ms = hv_arg_validate_int_range(args[ARG_max_delay_ms].u_int, 1, 4000, HV_QSTR_max_delay_ms);
    hv_int_t channel_count = hv_arg_validate_int_range(args[ARG_channel_count].u_int, 1, 2, HV_QSTR_channel_count);
    hv_int_t sample_rate = hv_arg_validate_int_min(args[ARG_sample_rate].u_int, 1, HV_QSTR_sample_rate);
    hv_int_t bits_per_sample = args[ARG_bits_per_sample].u_int;
    if (bits_per_sample != 8 && bits_per_sample != 16) {
        hv_raise_ValueError(HV_ERROR_TEXT("bits_per_sample must be 8 or 16"));
    }
    // Each output buffer holds whole frames: a size that is not a multiple of the frame is rounded down.
    hv_int_t frame = channel_count * bits_per_sample / 8;
    // For 16-bit stereo a frame is 2 * 16 / 8 = 4 bytes, so a size of 511 becomes 508. Requiring
    // at least one frame first means that the rounding can never give 0.
    hv_int_t buffer_size = hv_arg_validate_int_min(args[ARG_buffer_size].u_int, frame, HV_QSTR_buffer_size);
    buffer_size -= buffer_size % frame;

    // Only an omitted argument gets the default. An explicit None is a different object from
    // HV_OBJ_NULL and is passed on to the construct call.
    hv_obj_t delay_ms = args[ARG_delay_ms].u_obj == HV_OBJ_NULL ? hv_obj_new_float(250.0f) : args[ARG_delay_ms].u_obj;
    hv_obj_t decay = args[ARG_decay].u_obj == HV_OBJ_NULL ? hv_obj_new_float(0.7f) : args[ARG_decay].u_obj;
    hv_obj_t mix = args[ARG_mix].u_obj == HV_OBJ_NULL ? hv_obj_new_float(0.25f) : args[ARG_mix].u_obj;

    audiodelays_echo_obj_t *self = hv_obj_malloc(audiodelays_echo_obj_t, type);
    common_hal_audiodelays_echo_construct(self, (uint32_t)max_delay_ms, delay_ms, decay, mix, (uint32_t)buffer_size,
        (uint8_t)bits_per_sample, args[ARG_samples_signed].u_bool, (uint8_t)channel_count, (uint32_t)sample_rate,
        args[ARG_freq_shift].u_bool);
    return HV_OBJ_FROM_PTR(self);
}

// Skips checked() on purpose of order: leaving a `with` block after an explicit deinit() does not
// raise the deinitialised error here.
hv_obj_t echo_deinit(hv_obj_t self_in) {
    common_hal_audiodelays_echo_deinit((audiodelays_echo_obj_t *)HV_OBJ_TO_PTR(self_in));
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_1(echo_deinit_obj, echo_deinit);

hv_obj_t echo_exit(size_t, const hv_obj_t *args) { return echo_deinit(args[0]); }
HV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(echo_exit_obj, 4, 4, echo_exit);

// Returns the object held in the slot, so a block that was assigned comes back as that block and
// not as its current value.
hv_obj_t get_delay_ms(hv_obj_t self_in) { return checked(self_in)->delay_ms.obj; }
HV_DEFINE_CONST_FUN_OBJ_1(get_delay_ms_obj, get_delay_ms);
// Unlike decay and mix, which assign their slots directly, a new delay goes through the
// shared-module setter. Writing the slot here would bypass the work done there.
hv_obj_t set_delay_ms(hv_obj_t self_in, hv_obj_t value) {
    common_hal_audiodelays_echo_set_delay_ms(checked(self_in), value);
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_2(set_delay_ms_obj, set_delay_ms);
const hv_obj_property_t delay_ms_obj = {
    {&hv_type_property}, {HV_ROM_PTR(&get_delay_ms_obj), HV_ROM_PTR(&set_delay_ms_obj), hv_const_none}};

// decay and mix: block inputs, after the deinitialised check.
hv_obj_t get_decay(hv_obj_t self_in) { return checked(self_in)->decay.obj; }
HV_DEFINE_CONST_FUN_OBJ_1(get_decay_obj, get_decay);
hv_obj_t set_decay(hv_obj_t self_in, hv_obj_t value) {
    // checked() is evaluated as an argument, so a deinitialised echo raises before its slot is
    // touched.
    synthio_block_assign_slot(value, &checked(self_in)->decay, HV_QSTR_decay);
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_2(set_decay_obj, set_decay);
const hv_obj_property_t decay_obj = {
    {&hv_type_property}, {HV_ROM_PTR(&get_decay_obj), HV_ROM_PTR(&set_decay_obj), hv_const_none}};

hv_obj_t get_mix(hv_obj_t self_in) { return checked(self_in)->mix.obj; }
HV_DEFINE_CONST_FUN_OBJ_1(get_mix_obj, get_mix);
hv_obj_t set_mix(hv_obj_t self_in, hv_obj_t value) {
    synthio_block_assign_slot(value, &checked(self_in)->mix, HV_QSTR_mix);
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_2(set_mix_obj, set_mix);
const hv_obj_property_t mix_obj = {
    {&hv_type_property}, {HV_ROM_PTR(&get_mix_obj), HV_ROM_PTR(&set_mix_obj), hv_const_none}};

hv_obj_t get_freq_shift(hv_obj_t self_in) { return hv_obj_new_bool(checked(self_in)->freq_shift); }
HV_DEFINE_CONST_FUN_OBJ_1(get_freq_shift_obj, get_freq_shift);
// Accepts any object and stores its truth value, so 0 and an empty list both turn the shift off.
hv_obj_t set_freq_shift(hv_obj_t self_in, hv_obj_t value) {
    common_hal_audiodelays_echo_set_freq_shift(checked(self_in), hv_obj_is_true(value));
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_2(set_freq_shift_obj, set_freq_shift);
const hv_obj_property_t freq_shift_obj = {
    {&hv_type_property}, {HV_ROM_PTR(&get_freq_shift_obj), HV_ROM_PTR(&set_freq_shift_obj), hv_const_none}};

// Playing means that a source is attached: the answer depends only on the sample reference, not on
// whether the echo's own output is being consumed.
hv_obj_t get_playing(hv_obj_t self_in) { return hv_obj_new_bool(checked(self_in)->sample != HV_OBJ_NULL); }
HV_DEFINE_CONST_FUN_OBJ_1(get_playing_obj, get_playing);
const hv_obj_property_t playing_obj = {
    {&hv_type_property}, {HV_ROM_PTR(&get_playing_obj), hv_const_none, hv_const_none}};

// self is pos_args[0], which the minimum of one positional argument in the function object
// guarantees, and parsing starts after it. The deinitialised check runs before parsing, so that
// error wins over one about the arguments.
hv_obj_t echo_play(size_t n_args, const hv_obj_t *pos_args, hv_map_t *kw_args) {
    enum { ARG_sample, ARG_loop };
    static const hv_arg_t allowed[] = {
        {HV_QSTR_sample, HV_ARG_OBJ | HV_ARG_REQUIRED, {.u_obj = HV_OBJ_NULL}},
        {HV_QSTR_loop, HV_ARG_BOOL | HV_ARG_KW_ONLY, {.u_bool = false}},
    };
    audiodelays_echo_obj_t *self = checked(pos_args[0]);
    hv_arg_val_t args[HV_ARRAY_SIZE(allowed)];
    hv_arg_parse_all(n_args - 1, pos_args + 1, kw_args, HV_ARRAY_SIZE(allowed), allowed, args);
    common_hal_audiodelays_echo_play(self, args[ARG_sample].u_obj, args[ARG_loop].u_bool);
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_KW(echo_play_obj, 1, echo_play);

hv_obj_t echo_stop(hv_obj_t self_in) {
    common_hal_audiodelays_echo_stop(checked(self_in));
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_1(echo_stop_obj, echo_stop);

// `__enter__` and the three format properties come in through AUDIOSAMPLE_FIELDS; only `__exit__`
// has to be supplied here, because it needs the echo's own deinit.
const hv_rom_map_elem_t echo_locals_table[] = {
    {HV_ROM_QSTR(HV_QSTR_deinit), HV_ROM_PTR(&echo_deinit_obj)},
    {HV_ROM_QSTR(HV_QSTR___exit__), HV_ROM_PTR(&echo_exit_obj)},
    {HV_ROM_QSTR(HV_QSTR_play), HV_ROM_PTR(&echo_play_obj)},
    {HV_ROM_QSTR(HV_QSTR_stop), HV_ROM_PTR(&echo_stop_obj)},
    {HV_ROM_QSTR(HV_QSTR_playing), HV_ROM_PTR(&playing_obj)},
    {HV_ROM_QSTR(HV_QSTR_delay_ms), HV_ROM_PTR(&delay_ms_obj)},
    {HV_ROM_QSTR(HV_QSTR_decay), HV_ROM_PTR(&decay_obj)},
    {HV_ROM_QSTR(HV_QSTR_mix), HV_ROM_PTR(&mix_obj)},
    {HV_ROM_QSTR(HV_QSTR_freq_shift), HV_ROM_PTR(&freq_shift_obj)},
    AUDIOSAMPLE_FIELDS,
};
HV_DEFINE_CONST_DICT(echo_locals_dict, echo_locals_table);

// The order is fixed by audiosample_p_t: protocol name, reset function, then the function that
// fetches a buffer.
const audiosample_p_t echo_proto = {
    HV_QSTR_protocol_audiosample, audiodelays_echo_reset_buffer, audiodelays_echo_get_buffer};

}  // namespace

HV_DEFINE_CONST_OBJ_TYPE(audiodelays_echo_type, HV_QSTR_Echo, TYPEFLAG_SPECIAL_ACCESSORS, make_new, echo_make_new,
    protocol, &echo_proto, locals_dict, &echo_locals_dict);
