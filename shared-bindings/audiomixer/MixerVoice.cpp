// audiomixer.MixerVoice: one voice of a mixer (the mixer makes its voices; a voice made alone has no mixer
// and cannot play).
#include "py/argcheck.h"
#include "py/runtime.h"
#include "shared-bindings/audiocore/__init__.h"
#include "shared-bindings/audiomixer/Mixer.h"
#include "shared-bindings/synthio/block_property.h"

namespace {

// Lets Python code play, stop and end one mixer voice, and exposes its level, panning, loop and
// playing state as properties. The methods turn the Python object into the voice struct and pass
// the work to the common_hal functions, or read the struct directly. Two fields carry the state
// between calls: parent ties the voice to its mixer and must be set before play is accepted, and
// sample tells whether something is playing.
audiomixer_mixervoice_obj_t *self_of(hv_obj_t self_in) { return (audiomixer_mixervoice_obj_t *)HV_OBJ_TO_PTR(self_in); }

// Accepts no arguments at all; a positional or keyword argument raises before the object is
// allocated.
hv_obj_t voice_make_new(const hv_obj_type_t *type, size_t n_args, size_t n_kw, const hv_obj_t *) {
    hv_arg_check_num(n_args, n_kw, 0, 0, false);
    audiomixer_mixervoice_obj_t *self = hv_obj_malloc(audiomixer_mixervoice_obj_t, type);
    common_hal_audiomixer_mixervoice_construct(self);
    // Set after the construct call, so the voice has no mixer whatever that call stored.
    // voice_play tests this field.
    self->parent = nullptr;
    return HV_OBJ_FROM_PTR(self);
}

hv_obj_t voice_play(size_t n_args, const hv_obj_t *pos_args, hv_map_t *kw_args) {
    enum { ARG_sample, ARG_loop };
    static const hv_arg_t allowed[] = {
        {HV_QSTR_sample, HV_ARG_OBJ | HV_ARG_REQUIRED, {.u_obj = HV_OBJ_NULL}},
        {HV_QSTR_loop, HV_ARG_BOOL | HV_ARG_KW_ONLY, {.u_bool = false}},
    };
    audiomixer_mixervoice_obj_t *self = self_of(pos_args[0]);
    hv_arg_val_t args[HV_ARRAY_SIZE(allowed)];
    // pos_args[0] is the voice itself, so parsing starts one entry later with one argument fewer.
    hv_arg_parse_all(n_args - 1, pos_args + 1, kw_args, HV_ARRAY_SIZE(allowed), allowed, args);
    // Must come before the deinit check, which reaches through parent to the mixer's base.
    if (self->parent == nullptr) hv_raise_ValueError_varg(HV_ERROR_TEXT("Invalid %q"), HV_QSTR_voice);
    audiosample_check_for_deinit(&self->parent->base);
    common_hal_audiomixer_mixervoice_play(self, args[ARG_sample].u_obj, args[ARG_loop].u_bool);
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_KW(voice_play_obj, 1, voice_play);

// The argument is accepted and ignored.
hv_obj_t voice_stop(size_t n_args, const hv_obj_t *pos_args, hv_map_t *kw_args) {
    static const hv_arg_t allowed[] = {
        {HV_QSTR_voice, HV_ARG_OBJ, {.u_obj = HV_OBJ_NEW_SMALL_INT(0)}},
    };
    hv_arg_val_t args[HV_ARRAY_SIZE(allowed)];
    hv_arg_parse_all(n_args - 1, pos_args + 1, kw_args, HV_ARRAY_SIZE(allowed), allowed, args);
    common_hal_audiomixer_mixervoice_stop(self_of(pos_args[0]));
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_KW(voice_stop_obj, 1, voice_stop);

hv_obj_t voice_end(hv_obj_t self_in) {
    common_hal_audiomixer_mixervoice_end(self_of(self_in));
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_1(voice_end_obj, voice_end);

// A voice counts as playing for as long as it holds a sample; the mixer is not consulted.
hv_obj_t get_playing(hv_obj_t self_in) { return hv_obj_new_bool(self_of(self_in)->sample != HV_OBJ_NULL); }
HV_DEFINE_CONST_FUN_OBJ_1(get_playing_obj, get_playing);
// Only the getter slot is filled. None in the other two leaves the property read-only.
const hv_obj_property_t playing_obj = {
    {&hv_type_property}, {HV_ROM_PTR(&get_playing_obj), hv_const_none, hv_const_none}};

// The property macros must stay above the locals table, which refers to the objects they define.
SYNTHIO_BLOCK_PROPERTY(audiomixer_mixervoice_obj_t, level, self->level)
SYNTHIO_BLOCK_PROPERTY(audiomixer_mixervoice_obj_t, panning, self->panning)

SYNTHIO_BOOL_PROPERTY(audiomixer_mixervoice_obj_t, loop, loop)

const hv_rom_map_elem_t voice_locals_table[] = {
    {HV_ROM_QSTR(HV_QSTR_play), HV_ROM_PTR(&voice_play_obj)},
    {HV_ROM_QSTR(HV_QSTR_stop), HV_ROM_PTR(&voice_stop_obj)},
    {HV_ROM_QSTR(HV_QSTR_end), HV_ROM_PTR(&voice_end_obj)},
    {HV_ROM_QSTR(HV_QSTR_playing), HV_ROM_PTR(&playing_obj)},
    {HV_ROM_QSTR(HV_QSTR_level), HV_ROM_PTR(&level_obj)},
    {HV_ROM_QSTR(HV_QSTR_panning), HV_ROM_PTR(&panning_obj)},
    {HV_ROM_QSTR(HV_QSTR_loop), HV_ROM_PTR(&loop_obj)},
};
HV_DEFINE_CONST_DICT(voice_locals_dict, voice_locals_table);

}  // namespace

HV_DEFINE_CONST_OBJ_TYPE(audiomixer_mixervoice_type, HV_QSTR_MixerVoice, TYPEFLAG_SPECIAL_ACCESSORS, make_new,
    voice_make_new, locals_dict, &voice_locals_dict);
