// displayio.Palette: colours by index from ints, buffers, tuples and lists; transparency and dither.
#include "shared-bindings/displayio/Palette.h"

#include "py/argcheck.h"
#include "py/binary.h"
#include "py/objfun.h"
#include "py/objslice.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "shared-module/displayio/Palette.h"

namespace {

// Gives Python a fixed-size table of colours that is read and written by subscript. Stored values
// may be ints, byte buffers, tuples or lists, and they are reduced to one 24-bit number before
// reaching the shared-module palette. Transparency is set per entry, with a stricter index check
// than subscription uses, and dither applies to the palette as a whole. This cast does no type
// check of its own.
displayio_palette_t *self_of(hv_obj_t self_in) { return (displayio_palette_t *)HV_OBJ_TO_PTR(self_in); }

hv_obj_t palette_make_new(const hv_obj_type_t *type, size_t n_args, size_t n_kw, const hv_obj_t *all_args) {
    enum { ARG_color_count, ARG_dither };
    // The colour count must be given, while dither is optional and can be passed by keyword only.
    static const hv_arg_t allowed[] = {
        {HV_QSTR_color_count, HV_ARG_REQUIRED | HV_ARG_INT, {.u_int = 0}},
        {HV_QSTR_dither, HV_ARG_KW_ONLY | HV_ARG_BOOL, {.u_bool = false}},
    };
    hv_arg_val_t args[HV_ARRAY_SIZE(allowed)];
    hv_arg_parse_all_kw_array(n_args, n_kw, all_args, HV_ARRAY_SIZE(allowed), allowed, args);
    // The lower limit of 1 means a palette is never empty, which the index check and the truth
    // value below build on. The upper limit keeps the cast to uint16_t lossless.
    hv_int_t count = hv_arg_validate_int_range(args[ARG_color_count].u_int, 1, 32767, HV_QSTR_color_count);
    displayio_palette_t *self = hv_obj_malloc(displayio_palette_t, type);
    common_hal_displayio_palette_construct(self, (uint16_t)count, args[ARG_dither].u_bool);
    return HV_OBJ_FROM_PTR(self);
}

// An int palette index within the palette.
uint32_t checked_index(displayio_palette_t *self, hv_obj_t index) {
    // The index must be an int and is not counted from the end: with 4 colours, 0 to 3 are valid
    // and -1 is refused, although palette[-1] works as a subscript.
    hv_int_t i = hv_arg_validate_type_int(index, HV_QSTR_palette_index);
    return (uint32_t)hv_arg_validate_int_range(
        i, 0, (hv_int_t)common_hal_displayio_palette_get_len(self) - 1, HV_QSTR_palette_index);
}

// The RGB888 colour a stored value stands for: a buffer of 3 or 4 bytes (a tuple or list made into bytes
// first) or an int. Text is not a colour, though a str offers its bytes.
uint32_t color_from(hv_obj_t value) {
    if (hv_obj_is_str(value)) {
        hv_raise_TypeError(HV_ERROR_TEXT("color buffer must be a buffer, tuple, list, or int"));
    }
    if (hv_obj_is_type(value, &hv_type_tuple) || hv_obj_is_type(value, &hv_type_list)) {
        // After this a sequence takes the same path as a buffer, including the length check: (255,
        // 128, 0) becomes three bytes and then 0xFF8000.
        value = hv_call_function_1(HV_OBJ_FROM_PTR(&hv_type_bytes), value);
    }
    hv_buffer_info_t bufinfo;
    // An object without a readable buffer is not an error yet; it falls through to the int
    // handling below.
    if (hv_get_buffer(value, &bufinfo, HV_BUFFER_READ)) {
        // Only single-byte element types pass, so that the length counts colour components. An
        // array of wider integers could have the right number of bytes but the wrong layout.
        if (bufinfo.typecode != 'B' && bufinfo.typecode != 'b' && bufinfo.typecode != BYTEARRAY_TYPECODE) {
            hv_raise_ValueError(HV_ERROR_TEXT("color buffer must be a bytearray or array of type 'b' or 'B'"));
        }
        if (bufinfo.len != 3 && bufinfo.len != 4) {
            hv_raise_ValueError(HV_ERROR_TEXT("color buffer must be 3 bytes (RGB) or 4 bytes (RGB + pad byte)"));
        }
        // Reading through an unsigned pointer makes signed 'b' elements work too: -1 is read as
        // 255.
        const uint8_t *b = (const uint8_t *)bufinfo.buf;
        // Red comes first and ends up in the top byte, so the bytes 0x12, 0x34, 0x56 give
        // 0x123456. A fourth byte is accepted but not used.
        return ((uint32_t)b[0] << 16) | ((uint32_t)b[1] << 8) | b[2];
    }
    // An int object beyond the small integers is far outside 24 bits, whatever its sign.
    if (hv_obj_is_type(value, &hv_type_int)) {
        hv_raise_TypeError(HV_ERROR_TEXT("color must be between 0x000000 and 0xffffff"));
    }
    hv_int_t i;
    if (hv_obj_get_int_maybe(value, &i)) {
        // One comparison covers both ends, because a small negative number becomes very large when
        // unsigned: -1 turns into 0xFFFFFFFF. The highest colour accepted is 0xFFFFFF.
        if ((uint32_t)i >= 0x1000000) {
            hv_raise_TypeError(HV_ERROR_TEXT("color must be between 0x000000 and 0xffffff"));
        }
        return (uint32_t)i;
    }
    // Reached by objects that are neither a buffer nor convertible to an int, such as None.
    hv_raise_TypeError(HV_ERROR_TEXT("color buffer must be a buffer, tuple, list, or int"));
}

hv_obj_t palette_subscr(hv_obj_t self_in, hv_obj_t index_in, hv_obj_t value) {
    // Deletion and slices are turned away before the palette is touched, as its length is fixed
    // and entries can only be replaced.
    if (value == HV_OBJ_NULL || hv_obj_is_type(index_in, &hv_type_slice)) {
        return HV_OBJ_NULL;  // the runtime's unsupported-subscription errors
    }
    displayio_palette_t *self = self_of(self_in);
    // Negative indexes count from the end here, so palette[-1] is the last colour.
    size_t index = hv_get_index(&displayio_palette_type, common_hal_displayio_palette_get_len(self), index_in, false);
    if (value == HV_OBJ_SENTINEL) {
        return hv_obj_new_int_from_uint(common_hal_displayio_palette_get_color(self, (uint32_t)index));
    }
    // The colour is converted before the setter runs, so a value that is refused leaves the old
    // entry in place.
    common_hal_displayio_palette_set_color(self, (uint32_t)index, color_from(value));
    return hv_const_none;
}

hv_obj_t palette_unary_op(hv_unary_op_t op, hv_obj_t self_in) {
    switch (op) {
        case HV_UNARY_OP_BOOL:
            // Can be constant because the constructor demands at least one colour.
            return hv_const_true;
        case HV_UNARY_OP_LEN:
            return HV_OBJ_NEW_SMALL_INT((hv_int_t)common_hal_displayio_palette_get_len(self_of(self_in)));
        default:
            // A null result tells the runtime that the operator is not supported.
            return HV_OBJ_NULL;
    }
}

hv_obj_t palette_get_dither(hv_obj_t self_in) {
    return hv_obj_new_bool(common_hal_displayio_palette_get_dither(self_of(self_in)));
}
HV_DEFINE_CONST_FUN_OBJ_1(palette_get_dither_obj, palette_get_dither);

hv_obj_t palette_set_dither(hv_obj_t self_in, hv_obj_t dither) {
    // Any object is accepted and judged by its truth value.
    common_hal_displayio_palette_set_dither(self_of(self_in), hv_obj_is_true(dither));
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_2(palette_set_dither_obj, palette_set_dither);

const hv_obj_property_t palette_dither_obj = {
    {&hv_type_property}, {HV_ROM_PTR(&palette_get_dither_obj), HV_ROM_PTR(&palette_set_dither_obj), hv_const_none}};

hv_obj_t palette_make_transparent(hv_obj_t self_in, hv_obj_t palette_index) {
    displayio_palette_t *self = self_of(self_in);
    // The index is checked before the call, so the native code receives only positions that exist.
    // The opaque and query methods below do the same.
    common_hal_displayio_palette_make_transparent(self, checked_index(self, palette_index));
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_2(palette_make_transparent_obj, palette_make_transparent);

hv_obj_t palette_make_opaque(hv_obj_t self_in, hv_obj_t palette_index) {
    displayio_palette_t *self = self_of(self_in);
    common_hal_displayio_palette_make_opaque(self, checked_index(self, palette_index));
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_2(palette_make_opaque_obj, palette_make_opaque);

hv_obj_t palette_is_transparent(hv_obj_t self_in, hv_obj_t palette_index) {
    displayio_palette_t *self = self_of(self_in);
    // Reports the state that make_transparent and make_opaque change for that one entry.
    return hv_obj_new_bool(common_hal_displayio_palette_is_transparent(self, checked_index(self, palette_index)));
}
HV_DEFINE_CONST_FUN_OBJ_2(palette_is_transparent_obj, palette_is_transparent);

const hv_rom_map_elem_t palette_locals_table[] = {
    {HV_ROM_QSTR(HV_QSTR_dither), HV_ROM_PTR(&palette_dither_obj)},
    {HV_ROM_QSTR(HV_QSTR_make_transparent), HV_ROM_PTR(&palette_make_transparent_obj)},
    {HV_ROM_QSTR(HV_QSTR_make_opaque), HV_ROM_PTR(&palette_make_opaque_obj)},
    {HV_ROM_QSTR(HV_QSTR_is_transparent), HV_ROM_PTR(&palette_is_transparent_obj)},
};
HV_DEFINE_CONST_DICT(palette_locals_dict, palette_locals_table);

}  // namespace

// There is no iter slot; access to the colours is through the subscript and length handlers named
// here.
HV_DEFINE_CONST_OBJ_TYPE(displayio_palette_type, HV_QSTR_Palette, TYPEFLAG_SPECIAL_ACCESSORS, make_new,
    palette_make_new, unary_op, palette_unary_op, subscr, palette_subscr, locals_dict, &palette_locals_dict);
