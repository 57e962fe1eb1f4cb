// audiobusio.I2SOut: the output object's Python members.
#include "shared-bindings/audiobusio/I2SOut.h"

#include "py/argcheck.h"
#include "py/objfun.h"
#include "py/objmodule.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "shared-bindings/audiocore/__init__.h"
#include "shared-bindings/microcontroller/Pin.h"

namespace {

audiobusio_i2sout_obj_t *self_of(hv_obj_t self_in) { return (audiobusio_i2sout_obj_t *)HV_OBJ_TO_PTR(self_in); }

audiobusio_i2sout_obj_t *checked(hv_obj_t self_in) {
    audiobusio_i2sout_obj_t *self = self_of(self_in);
    if (common_hal_audiobusio_i2sout_deinited(self)) raise_deinited_error();
    return self;
}

// The output is not built from pins: the device tree fixes them.
hv_obj_t i2sout_make_new(const hv_obj_type_t *, size_t n_args, size_t n_kw, const hv_obj_t *all_args) {
    enum { ARG_bit_clock, ARG_word_select, ARG_data, ARG_main_clock, ARG_left_justified };
    static const hv_arg_t allowed[] = {
        {HV_QSTR_bit_clock, HV_ARG_OBJ | HV_ARG_REQUIRED, {.u_obj = HV_OBJ_NULL}},
        {HV_QSTR_word_select, HV_ARG_OBJ | HV_ARG_REQUIRED, {.u_obj = HV_OBJ_NULL}},
        {HV_QSTR_data, HV_ARG_OBJ | HV_ARG_REQUIRED, {.u_obj = HV_OBJ_NULL}},
        {HV_QSTR_main_clock, HV_ARG_OBJ | HV_ARG_KW_ONLY, {.u_obj = hv_const_none}},
        {HV_QSTR_left_justified, HV_ARG_BOOL | HV_ARG_KW_ONLY, {.u_bool = false}},
    };
    hv_arg_val_t args[HV_ARRAY_SIZE(allowed)];
    hv_arg_parse_all_kw_array(n_args, n_kw, all_args, HV_ARRAY_SIZE(allowed), allowed, args);
    validate_obj_is_free_pin(args[ARG_bit_clock].u_obj, HV_QSTR_bit_clock);
    validate_obj_is_free_pin(args[ARG_word_select].u_obj, HV_QSTR_word_select);
    validate_obj_is_free_pin(args[ARG_data].u_obj, HV_QSTR_data);
    validate_obj_is_free_pin_or_none(args[ARG_main_clock].u_obj, HV_QSTR_main_clock);
    hv_raise_NotImplementedError_varg(HV_ERROR_TEXT("Use device tree to define %q devices"), HV_QSTR_I2S);
}

hv_obj_t i2sout_deinit(hv_obj_t self_in) {
    common_hal_audiobusio_i2sout_deinit(self_of(self_in));
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_1(i2sout_deinit_obj, i2sout_deinit);

hv_obj_t i2sout_enter(hv_obj_t self_in) {
    checked(self_in);
    return self_in;
}
HV_DEFINE_CONST_FUN_OBJ_1(i2sout_enter_obj, i2sout_enter);

hv_obj_t i2sout_exit(size_t, const hv_obj_t *args) { return i2sout_deinit(args[0]); }
HV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(i2sout_exit_obj, 4, 4, i2sout_exit);

hv_obj_t i2sout_play(size_t n_args, const hv_obj_t *pos_args, hv_map_t *kw_args) {
    enum { ARG_sample, ARG_loop };
    static const hv_arg_t allowed[] = {
        {HV_QSTR_sample, HV_ARG_OBJ | HV_ARG_REQUIRED, {.u_obj = HV_OBJ_NULL}},
        {HV_QSTR_loop, HV_ARG_BOOL | HV_ARG_KW_ONLY, {.u_bool = false}},
    };
    audiobusio_i2sout_obj_t *self = checked(pos_args[0]);
    hv_arg_val_t args[HV_ARRAY_SIZE(allowed)];
    hv_arg_parse_all(n_args - 1, pos_args + 1, kw_args, HV_ARRAY_SIZE(allowed), allowed, args);
    hv_obj_t sample = args[ARG_sample].u_obj;
    audiosample_protocol_raise(sample);
    // A deinitialised source has no data left to hand out.
    audiosample_check_for_deinit(audiosample_base(sample));
    common_hal_audiobusio_i2sout_play(self, sample, args[ARG_loop].u_bool);
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_KW(i2sout_play_obj, 1, i2sout_play);

hv_obj_t i2sout_stop(hv_obj_t self_in) {
    common_hal_audiobusio_i2sout_stop(checked(self_in));
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_1(i2sout_stop_obj, i2sout_stop);

hv_obj_t i2sout_pause(hv_obj_t self_in) {
    audiobusio_i2sout_obj_t *self = checked(self_in);
    if (!common_hal_audiobusio_i2sout_get_playing(self)) hv_raise_RuntimeError(HV_ERROR_TEXT("Not playing"));
    common_hal_audiobusio_i2sout_pause(self);
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_1(i2sout_pause_obj, i2sout_pause);

hv_obj_t i2sout_resume(hv_obj_t self_in) {
    common_hal_audiobusio_i2sout_resume(checked(self_in));
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_1(i2sout_resume_obj, i2sout_resume);

hv_obj_t i2sout_get_playing(hv_obj_t self_in) {
    return hv_obj_new_bool(common_hal_audiobusio_i2sout_get_playing(checked(self_in)));
}
HV_DEFINE_CONST_FUN_OBJ_1(i2sout_get_playing_obj, i2sout_get_playing);
const hv_obj_property_t i2sout_playing_obj = {
    {&hv_type_property}, {HV_ROM_PTR(&i2sout_get_playing_obj), hv_const_none, hv_const_none}};

hv_obj_t i2sout_get_paused(hv_obj_t self_in) {
    return hv_obj_new_bool(common_hal_audiobusio_i2sout_get_paused(checked(self_in)));
}
HV_DEFINE_CONST_FUN_OBJ_1(i2sout_get_paused_obj, i2sout_get_paused);
const hv_obj_property_t i2sout_paused_obj = {
    {&hv_type_property}, {HV_ROM_PTR(&i2sout_get_paused_obj), hv_const_none, hv_const_none}};

const hv_rom_map_elem_t i2sout_locals_table[] = {
    {HV_ROM_QSTR(HV_QSTR_deinit), HV_ROM_PTR(&i2sout_deinit_obj)},
    {HV_ROM_QSTR(HV_QSTR___del__), HV_ROM_PTR(&i2sout_deinit_obj)},
    {HV_ROM_QSTR(HV_QSTR___enter__), HV_ROM_PTR(&i2sout_enter_obj)},
    {HV_ROM_QSTR(HV_QSTR___exit__), HV_ROM_PTR(&i2sout_exit_obj)},
    {HV_ROM_QSTR(HV_QSTR_play), HV_ROM_PTR(&i2sout_play_obj)},
    {HV_ROM_QSTR(HV_QSTR_stop), HV_ROM_PTR(&i2sout_stop_obj)},
    {HV_ROM_QSTR(HV_QSTR_pause), HV_ROM_PTR(&i2sout_pause_obj)},
    {HV_ROM_QSTR(HV_QSTR_resume), HV_ROM_PTR(&i2sout_resume_obj)},
    {HV_ROM_QSTR(HV_QSTR_playing), HV_ROM_PTR(&i2sout_playing_obj)},
    {HV_ROM_QSTR(HV_QSTR_paused), HV_ROM_PTR(&i2sout_paused_obj)},
};
HV_DEFINE_CONST_DICT(i2sout_locals_dict, i2sout_locals_table);

}  // namespace

HV_DEFINE_CONST_OBJ_TYPE(audiobusio_i2sout_type, HV_QSTR_I2SOut, TYPEFLAG_SPECIAL_ACCESSORS, make_new, i2sout_make_new,
    locals_dict, &i2sout_locals_dict);
