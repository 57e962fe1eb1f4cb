// audiomixer.Mixer(*, voice_count=2, buffer_size=1024, channel_count=2, bits_per_sample=16,
// samples_signed=True, sample_rate=8000).
#include "shared-bindings/audiomixer/Mixer.h"

#include "py/argcheck.h"
#include "py/objtuple.h"
#include "py/runtime.h"
#include "shared-bindings/audiocore/__init__.h"

namespace {

// Combines several voices into one audio source. The constructor builds the mixer and all its
// voices together, and links each voice to the mixer and the mixer to each voice. play() and
// stop_voice() pick a voice by number and pass the work to it, while the player pulls the mixed
// result through mixer_proto. The number of voices is fixed for the mixer's life.
audiomixer_mixer_obj_t *checked(hv_obj_t self_in) {
    audiomixer_mixer_obj_t *self = (audiomixer_mixer_obj_t *)HV_OBJ_TO_PTR(self_in);
    audiosample_check_for_deinit(&self->base);
    return self;
}

hv_obj_t mixer_make_new(const hv_obj_type_t *type, size_t n_args, size_t n_kw, const hv_obj_t *all_args) {
    enum {
        ARG_voice_count,
        ARG_buffer_size,
        ARG_channel_count,
        ARG_bits_per_sample,
        ARG_samples_signed,
        ARG_sample_rate
    };
    static const hv_arg_t allowed[] = {
        {HV_QSTR_voice_count, HV_ARG_INT | HV_ARG_KW_ONLY, {.u_int = 2}},
        {HV_QSTR_buffer_size, HV_ARG_INT | HV_ARG_KW_ONLY, {.u_int = 1024}},
        {HV_QSTR_channel_count, HV_ARG_INT | HV_ARG_KW_ONLY, {.u_int = 2}},
        {HV_QSTR_bits_per_sample, HV_ARG_INT | HV_ARG_KW_ONLY, {.u_int = 16}},
        {HV_QSTR_samples_signed, HV_ARG_BOOL | HV_ARG_KW_ONLY, {.u_bool = true}},
        {HV_QSTR_sample_rate, HV_ARG_INT | HV_ARG_KW_ONLY, {.u_int = 8000}},
    };
    hv_arg_val_t args[HV_ARRAY_SIZE(allowed)];
    hv_arg_parse_all_kw_array(n_args, n_kw, all_args, HV_ARRAY_SIZE(allowed), allowed, args);
    // The upper limit of 255 keeps the count within the uint8_t it is cast to below, and within
    // reach of the 8-bit index used by voice_at().
    hv_int_t voice_count = hv_arg_validate_int_range(args[ARG_voice_count].u_int, 1, 255, HV_QSTR_voice_count);
    hv_int_t channel_count = hv_arg_validate_int_range(args[ARG_channel_count].u_int, 1, 2, HV_QSTR_channel_count);
    hv_int_t bits = args[ARG_bits_per_sample].u_int;
    if (bits != 8 && bits != 16) hv_raise_ValueError(HV_ERROR_TEXT("bits_per_sample must be 8 or 16"));
    hv_int_t sample_rate = hv_arg_validate_int_min(args[ARG_sample_rate].u_int, 1, HV_QSTR_sample_rate);
    hv_int_t buffer_size = args[ARG_buffer_size].u_int;
    // Clamped before the cast to uint32_t, which would turn -1 into 4294967295.
    if (buffer_size < 0) buffer_size = 0;
    // The voice pointers sit in an array at the end of the mixer's own allocation, so the count
    // has to be validated first and the array cannot grow later.
    audiomixer_mixer_obj_t *self =
        hv_obj_malloc_var(audiomixer_mixer_obj_t, voice, audiomixer_mixervoice_obj_t *, voice_count, type);
    common_hal_audiomixer_mixer_construct(self, (uint8_t)voice_count, (uint32_t)buffer_size, (uint8_t)bits,
        args[ARG_samples_signed].u_bool, (uint8_t)channel_count, (uint32_t)sample_rate);
    // Starts without items; the loop must fill each slot before Python can see the tuple.
    hv_obj_tuple_t *voices = (hv_obj_tuple_t *)HV_OBJ_TO_PTR(hv_obj_new_tuple(voice_count, nullptr));
    for (hv_int_t i = 0; i < voice_count; i++) {
        // Each voice is recorded twice, in the array for C code and in the tuple for Python, at
        // the same index. The construct call is not given the mixer, so the parent link is set
        // here.
        audiomixer_mixervoice_obj_t *voice = hv_obj_malloc(audiomixer_mixervoice_obj_t, &audiomixer_mixervoice_type);
        common_hal_audiomixer_mixervoice_construct(voice);
        voice->parent = self;
        self->voice[i] = voice;
        voices->items[i] = HV_OBJ_FROM_PTR(voice);
    }
    self->voice_tuple = HV_OBJ_FROM_PTR(voices);
    return HV_OBJ_FROM_PTR(self);
}

// Does not go through checked(), so a second deinit() or the end of a `with` block raises no
// deinitialised error from this function.
hv_obj_t mixer_deinit(hv_obj_t self_in) {
    common_hal_audiomixer_mixer_deinit((audiomixer_mixer_obj_t *)HV_OBJ_TO_PTR(self_in));
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_1(mixer_deinit_obj, mixer_deinit);

hv_obj_t mixer_exit(size_t, const hv_obj_t *args) { return mixer_deinit(args[0]); }
HV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(mixer_exit_obj, 4, 4, mixer_exit);

// The voice of a `voice` argument (its low 8 bits), checked against the voice count.
audiomixer_mixervoice_obj_t *voice_at(audiomixer_mixer_obj_t *self, hv_int_t index) {
    // A negative number wraps to a high one: -1 becomes 255, which is always refused because
    // voice_count is at most 255 and valid indexes end one below it.
    uint8_t v = (uint8_t)index;
    if (v >= self->voice_count) hv_raise_ValueError_varg(HV_ERROR_TEXT("Invalid %q"), HV_QSTR_voice);
    return self->voice[v];
}

hv_obj_t mixer_play(size_t n_args, const hv_obj_t *pos_args, hv_map_t *kw_args) {
    enum { ARG_sample, ARG_voice, ARG_loop };
    static const hv_arg_t allowed[] = {
        {HV_QSTR_sample, HV_ARG_OBJ | HV_ARG_REQUIRED, {.u_obj = HV_OBJ_NULL}},
        {HV_QSTR_voice, HV_ARG_INT | HV_ARG_KW_ONLY, {.u_int = 0}},
        {HV_QSTR_loop, HV_ARG_BOOL | HV_ARG_KW_ONLY, {.u_bool = false}},
    };
    audiomixer_mixer_obj_t *self = checked(pos_args[0]);
    hv_arg_val_t args[HV_ARRAY_SIZE(allowed)];
    hv_arg_parse_all(n_args - 1, pos_args + 1, kw_args, HV_ARRAY_SIZE(allowed), allowed, args);
    // voice_at() runs while the arguments are evaluated, so a bad voice number raises before any
    // voice is changed.
    common_hal_audiomixer_mixervoice_play(
        voice_at(self, args[ARG_voice].u_int), args[ARG_sample].u_obj, args[ARG_loop].u_bool);
    // Hands back the mixer itself, unlike Echo.play(), which returns None.
    return pos_args[0];
}
HV_DEFINE_CONST_FUN_OBJ_KW(mixer_play_obj, 1, mixer_play);

// Here the voice may be given by position or by keyword, while play() takes it by keyword only.
// Without an argument voice 0 is stopped.
hv_obj_t mixer_stop_voice(size_t n_args, const hv_obj_t *pos_args, hv_map_t *kw_args) {
    enum { ARG_voice };
    static const hv_arg_t allowed[] = {
        {HV_QSTR_voice, HV_ARG_INT, {.u_int = 0}},
    };
    audiomixer_mixer_obj_t *self = checked(pos_args[0]);
    hv_arg_val_t args[HV_ARRAY_SIZE(allowed)];
    hv_arg_parse_all(n_args - 1, pos_args + 1, kw_args, HV_ARRAY_SIZE(allowed), allowed, args);
    common_hal_audiomixer_mixervoice_stop(voice_at(self, args[ARG_voice].u_int));
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_KW(mixer_stop_voice_obj, 1, mixer_stop_voice);

hv_obj_t mixer_get_playing(hv_obj_t self_in) {
    return hv_obj_new_bool(common_hal_audiomixer_mixer_get_playing(checked(self_in)));
}
HV_DEFINE_CONST_FUN_OBJ_1(mixer_get_playing_obj, mixer_get_playing);
const hv_obj_property_t mixer_playing_obj = {
    {&hv_type_property}, {HV_ROM_PTR(&mixer_get_playing_obj), hv_const_none, hv_const_none}};

// Returns the tuple built by the constructor, so repeated reads give the same voice objects, and
// Python code cannot swap a voice for another.
hv_obj_t mixer_get_voice(hv_obj_t self_in) { return checked(self_in)->voice_tuple; }
HV_DEFINE_CONST_FUN_OBJ_1(mixer_get_voice_obj, mixer_get_voice);
const hv_obj_property_t mixer_voice_obj = {
    {&hv_type_property}, {HV_ROM_PTR(&mixer_get_voice_obj), hv_const_none, hv_const_none}};

// The shared fields add `__enter__` and the format properties, including the sample_rate setter,
// which changes the mixer's stored rate.
const hv_rom_map_elem_t mixer_locals_table[] = {
    {HV_ROM_QSTR(HV_QSTR_deinit), HV_ROM_PTR(&mixer_deinit_obj)},
    {HV_ROM_QSTR(HV_QSTR___exit__), HV_ROM_PTR(&mixer_exit_obj)},
    {HV_ROM_QSTR(HV_QSTR_play), HV_ROM_PTR(&mixer_play_obj)},
    {HV_ROM_QSTR(HV_QSTR_stop_voice), HV_ROM_PTR(&mixer_stop_voice_obj)},
    {HV_ROM_QSTR(HV_QSTR_playing), HV_ROM_PTR(&mixer_playing_obj)},
    {HV_ROM_QSTR(HV_QSTR_voice), HV_ROM_PTR(&mixer_voice_obj)},
    AUDIOSAMPLE_FIELDS,
};
HV_DEFINE_CONST_DICT(mixer_locals_dict, mixer_locals_table);

// Through this table a mixer counts as a sample itself and can be handed to code that plays one.
const audiosample_p_t mixer_proto = {
    HV_QSTR_protocol_audiosample, audiomixer_mixer_reset_buffer, audiomixer_mixer_get_buffer};

}  // namespace

HV_DEFINE_CONST_OBJ_TYPE(audiomixer_mixer_type, HV_QSTR_Mixer, TYPEFLAG_SPECIAL_ACCESSORS, make_new, mixer_make_new,
    protocol, &mixer_proto, locals_dict, &mixer_locals_dict);
