// displayio.ColorConverter: conversion of single values to RGB565, one transparent colour, dither.
#include "shared-bindings/displayio/ColorConverter.h"

#include "py/argcheck.h"
#include "py/objfun.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "shared-bindings/displayio/Colorspace.h"
#include "shared-module/displayio/ColorConverter.h"

namespace {

// Wraps a native colour converter for Python: the constructor picks an input colour space and a
// dither setting, and convert then runs one value at a time through the shared-module code. Dither
// can be changed later through a property, and a colour can be made transparent or opaque again,
// all on the same native object. This cast does no checking of its own, so it relies on being
// handed a converter object.
displayio_colorconverter_t *self_of(hv_obj_t self_in) { return (displayio_colorconverter_t *)HV_OBJ_TO_PTR(self_in); }

hv_obj_t colorconverter_make_new(const hv_obj_type_t *type, size_t n_args, size_t n_kw, const hv_obj_t *all_args) {
    enum { ARG_input_colorspace, ARG_dither };
    // Both arguments are optional and keyword-only. A null default for input_colorspace tells an
    // omitted argument apart from any object the caller passes, including None.
    static const hv_arg_t allowed[] = {
        {HV_QSTR_input_colorspace, HV_ARG_KW_ONLY | HV_ARG_OBJ, {.u_obj = HV_OBJ_NULL}},
        {HV_QSTR_dither, HV_ARG_KW_ONLY | HV_ARG_BOOL, {.u_bool = false}},
    };
    hv_arg_val_t args[HV_ARRAY_SIZE(allowed)];
    hv_arg_parse_all_kw_array(n_args, n_kw, all_args, HV_ARRAY_SIZE(allowed), allowed, args);
    // Used as it stands when no colour space is given, so a plain ColorConverter() reads its input
    // as RGB888.
    displayio_colorspace_t input = displayio_colorspace_t::RGB888;
    if (args[ARG_input_colorspace].u_obj != HV_OBJ_NULL) {
        // Turns the Python enumeration member into its native value. This happens before the
        // allocation below, so an argument that is refused leaves no converter behind.
        input = (displayio_colorspace_t)ondrel_enum_value(
            &displayio_colorspace_type, args[ARG_input_colorspace].u_obj, HV_QSTR_input_colorspace);
    }
    displayio_colorconverter_t *self = hv_obj_malloc(displayio_colorconverter_t, type);
    common_hal_displayio_colorconverter_construct(self, args[ARG_dither].u_bool, input);
    return HV_OBJ_FROM_PTR(self);
}

hv_obj_t colorconverter_convert(hv_obj_t self_in, hv_obj_t color) {
    displayio_colorconverter_t *self = self_of(self_in);
    uint32_t input = (uint32_t)hv_arg_validate_type_int(color, HV_QSTR_color);
    uint32_t output;
    // The target format is the converter's own output_colorspace, not an argument from Python. The
    // result comes back through the last parameter.
    common_hal_displayio_colorconverter_convert(self, &self->output_colorspace, input, &output);
    // Built from an unsigned number, so a result with the top bit set does not turn negative.
    return hv_obj_new_int_from_uint(output);
}
HV_DEFINE_CONST_FUN_OBJ_2(colorconverter_convert_obj, colorconverter_convert);

hv_obj_t colorconverter_make_transparent(hv_obj_t self_in, hv_obj_t color) {
    // The argument must be an int object; it is then handed on as a raw 32-bit value, without
    // conversion by this function.
    uint32_t c = (uint32_t)hv_arg_validate_type_int(color, HV_QSTR_color);
    common_hal_displayio_colorconverter_make_transparent(self_of(self_in), c);
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_2(colorconverter_make_transparent_obj, colorconverter_make_transparent);

hv_obj_t colorconverter_make_opaque(hv_obj_t self_in, hv_obj_t color) {
    // Takes the colour as well, in the same form as make_transparent, so the shared routine knows
    // which colour the request is about.
    uint32_t c = (uint32_t)hv_arg_validate_type_int(color, HV_QSTR_color);
    common_hal_displayio_colorconverter_make_opaque(self_of(self_in), c);
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_2(colorconverter_make_opaque_obj, colorconverter_make_opaque);

hv_obj_t colorconverter_get_dither(hv_obj_t self_in) {
    return hv_obj_new_bool(common_hal_displayio_colorconverter_get_dither(self_of(self_in)));
}
HV_DEFINE_CONST_FUN_OBJ_1(colorconverter_get_dither_obj, colorconverter_get_dither);

hv_obj_t colorconverter_set_dither(hv_obj_t self_in, hv_obj_t dither) {
    // Any Python object is accepted and judged by its truth value, so 0 and an empty list both
    // turn dither off.
    common_hal_displayio_colorconverter_set_dither(self_of(self_in), hv_obj_is_true(dither));
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_2(colorconverter_set_dither_obj, colorconverter_set_dither);

// Getter and setter are filled in and the third slot, for deletion, is left as none.
const hv_obj_property_t colorconverter_dither_obj = {{&hv_type_property},
    {HV_ROM_PTR(&colorconverter_get_dither_obj), HV_ROM_PTR(&colorconverter_set_dither_obj), hv_const_none}};

// The dither entry is a property object, while the others are function objects called as methods.
const hv_rom_map_elem_t colorconverter_locals_table[] = {
    {HV_ROM_QSTR(HV_QSTR_convert), HV_ROM_PTR(&colorconverter_convert_obj)},
    {HV_ROM_QSTR(HV_QSTR_dither), HV_ROM_PTR(&colorconverter_dither_obj)},
    {HV_ROM_QSTR(HV_QSTR_make_transparent), HV_ROM_PTR(&colorconverter_make_transparent_obj)},
    {HV_ROM_QSTR(HV_QSTR_make_opaque), HV_ROM_PTR(&colorconverter_make_opaque_obj)},
};
HV_DEFINE_CONST_DICT(colorconverter_locals_dict, colorconverter_locals_table);

}  // namespace

HV_DEFINE_CONST_OBJ_TYPE(displayio_colorconverter_type, HV_QSTR_ColorConverter, TYPEFLAG_SPECIAL_ACCESSORS, make_new,
    colorconverter_make_new, locals_dict, &colorconverter_locals_dict);
