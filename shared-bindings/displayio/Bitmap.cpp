// displayio.Bitmap: construction from a value count, pixel access by index or (x, y), fill, dirty marking,
// deinit and the buffer protocol.
#include "shared-bindings/displayio/Bitmap.h"

#include "py/argcheck.h"
#include "py/objfun.h"
#include "py/objslice.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "shared-module/displayio/Bitmap.h"

namespace {

// Lets Python code create a pixel array and read, write, fill and release it, turning Python
// objects into range-checked integers before the shared-module routines see them. The constructor
// reduces the requested number of values to a bit width, and that width later bounds each value
// written through fill or subscription. Entry points other than the constructor and deinit come
// through this helper, which raises once the bitmap has been deinited, so they work on a live
// bitmap.
displayio_bitmap_t *checked(hv_obj_t self_in) {
    displayio_bitmap_t *self = (displayio_bitmap_t *)HV_OBJ_TO_PTR(self_in);
    if (common_hal_displayio_bitmap_deinited(self)) {
        raise_deinited_error();
    }
    return self;
}

// The largest value a pixel of the bitmap holds.
hv_int_t max_value(const displayio_bitmap_t *self) {
    // For example 4 bits give 15 and 16 bits give 65535. Widths of 31 and above are capped at
    // INT32_MAX, because shifting 1u by 32 is undefined and the result has to be a positive signed
    // number.
    return self->bits_per_value < 31 ? (hv_int_t)((1u << self->bits_per_value) - 1) : INT32_MAX;
}

// Bits per value for `value_count` values: 1, 2, 4, 8, then steps of 8.
uint32_t bits_for(uint32_t value_count) {
    // Needs value_count to be at least 1, since 0 would wrap in the subtraction; the constructor's
    // range check ensures it. The test uses the highest value, not the count: 256 values have a
    // highest of 255 and fit in 8 bits, while 257 need 16. A count of 1 still gets 1 bit.
    uint32_t bits = 1;
    while (((value_count - 1) >> bits) != 0) {
        // For 5 values the highest is 4, so 1 and 2 bits are too few and the loop stops at 4.
        bits = bits < 8 ? bits * 2 : bits + 8;
    }
    return bits;
}

hv_obj_t bitmap_make_new(const hv_obj_type_t *type, size_t n_args, size_t n_kw, const hv_obj_t *args) {
    // Exactly three positional arguments are taken, with no keywords.
    hv_arg_check_num(n_args, n_kw, 3, 3, false);
    uint32_t width = (uint32_t)hv_arg_validate_int_range(hv_obj_get_int(args[0]), 0, 32767, HV_QSTR_width);
    uint32_t height = (uint32_t)hv_arg_validate_int_range(hv_obj_get_int(args[1]), 0, 32767, HV_QSTR_height);
    // The cap of 65536 keeps the result of bits_for at 16 or less. Zero is allowed for width and
    // height but not here.
    uint32_t value_count = (uint32_t)hv_arg_validate_int_range(hv_obj_get_int(args[2]), 1, 65536, HV_QSTR_value_count);
    // Allocation comes after the checks, so a bad argument raises before there is an object to
    // build.
    displayio_bitmap_t *self = hv_obj_malloc(displayio_bitmap_t, type);
    // Only the bit width is passed on and the count itself is dropped. A bitmap asked for with 5
    // values gets 4 bits and then accepts values up to 15.
    common_hal_displayio_bitmap_construct(self, width, height, bits_for(value_count));
    return HV_OBJ_FROM_PTR(self);
}

hv_obj_t bitmap_get_width(hv_obj_t self_in) {
    return HV_OBJ_NEW_SMALL_INT(common_hal_displayio_bitmap_get_width(checked(self_in)));
}
HV_DEFINE_CONST_FUN_OBJ_1(bitmap_get_width_obj, bitmap_get_width);
// The two hv_const_none slots stand where a setter and deleter would go, so the property is
// read-only; height and bits_per_value follow the same pattern.
const hv_obj_property_t bitmap_width_obj = {
    {&hv_type_property}, {HV_ROM_PTR(&bitmap_get_width_obj), hv_const_none, hv_const_none}};

hv_obj_t bitmap_get_height(hv_obj_t self_in) {
    return HV_OBJ_NEW_SMALL_INT(common_hal_displayio_bitmap_get_height(checked(self_in)));
}
HV_DEFINE_CONST_FUN_OBJ_1(bitmap_get_height_obj, bitmap_get_height);
const hv_obj_property_t bitmap_height_obj = {
    {&hv_type_property}, {HV_ROM_PTR(&bitmap_get_height_obj), hv_const_none, hv_const_none}};

hv_obj_t bitmap_get_bits_per_value(hv_obj_t self_in) {
    return HV_OBJ_NEW_SMALL_INT(common_hal_displayio_bitmap_get_bits_per_value(checked(self_in)));
}
HV_DEFINE_CONST_FUN_OBJ_1(bitmap_get_bits_per_value_obj, bitmap_get_bits_per_value);
const hv_obj_property_t bitmap_bits_per_value_obj = {
    {&hv_type_property}, {HV_ROM_PTR(&bitmap_get_bits_per_value_obj), hv_const_none, hv_const_none}};

hv_obj_t bitmap_fill(hv_obj_t self_in, hv_obj_t value) {
    displayio_bitmap_t *self = checked(self_in);
    // The limit comes from the bit width, not from the value count given at construction. Refusing
    // negatives here keeps the cast to uint32_t below lossless.
    hv_int_t v = hv_arg_validate_int_range(hv_obj_get_int(value), 0, max_value(self), HV_QSTR_value);
    common_hal_displayio_bitmap_fill(self, (uint32_t)v);
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_2(bitmap_fill_obj, bitmap_fill);

hv_obj_t bitmap_dirty(size_t n_args, const hv_obj_t *pos_args, hv_map_t *kw_args) {
    enum { ARG_x1, ARG_y1, ARG_x2, ARG_y2 };
    // The defaults of -1 for x2 and y2 mean "up to the edge", so calling dirty() with no arguments
    // marks the whole bitmap.
    static const hv_arg_t allowed[] = {
        {HV_QSTR_x1, HV_ARG_INT, {.u_int = 0}},
        {HV_QSTR_y1, HV_ARG_INT, {.u_int = 0}},
        {HV_QSTR_x2, HV_ARG_INT, {.u_int = -1}},
        {HV_QSTR_y2, HV_ARG_INT, {.u_int = -1}},
    };
    displayio_bitmap_t *self = checked(pos_args[0]);
    hv_arg_val_t args[HV_ARRAY_SIZE(allowed)];
    // The first positional argument is the bitmap itself, so parsing starts one further on.
    hv_arg_parse_all(n_args - 1, pos_args + 1, kw_args, HV_ARRAY_SIZE(allowed), allowed, args);
    // The -1 marker is replaced by the real width or height. With a 10 by 8 bitmap, dirty(2, 3)
    // gives the area from (2, 3) to (10, 8).
    displayio_area_t area = {(int16_t)args[ARG_x1].u_int, (int16_t)args[ARG_y1].u_int,
        (int16_t)(args[ARG_x2].u_int == -1 ? self->width : args[ARG_x2].u_int),
        (int16_t)(args[ARG_y2].u_int == -1 ? self->height : args[ARG_y2].u_int), nullptr};
    displayio_bitmap_set_dirty_area(self, &area);
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_KW(bitmap_dirty_obj, 1, bitmap_dirty);

hv_obj_t bitmap_deinit(hv_obj_t self_in) {
    // Skips the checked helper on purpose of behaviour: a bitmap that is already deinited does not
    // raise at this point.
    common_hal_displayio_bitmap_deinit((displayio_bitmap_t *)HV_OBJ_TO_PTR(self_in));
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_1(bitmap_deinit_obj, bitmap_deinit);

// The bound is inclusive, so callers pass the size minus one: a width of 10 reports "x must be
// 0-9". It does not return, which is why callers carry on without an else.
[[noreturn]] void raise_range(qstr name, hv_int_t max) {
    hv_raise_IndexError_varg(HV_ERROR_TEXT("%q must be %d-%d"), name, 0, (int)max);
}

hv_obj_t bitmap_subscr(hv_obj_t self_in, hv_obj_t index, hv_obj_t value) {
    displayio_bitmap_t *self = checked(self_in);
    // One function serves reading, writing and deleting. A null value marks a deletion and is
    // refused before the index is looked at.
    if (value == HV_OBJ_NULL) {
        hv_raise_AttributeError(HV_ERROR_TEXT("Cannot delete values"));
    }
    if (hv_obj_is_type(index, &hv_type_slice)) {
        hv_raise_NotImplementedError(HV_ERROR_TEXT("Slices not supported"));
    }
    hv_int_t x, y;
    if (hv_obj_is_small_int(index)) {
        hv_int_t i = hv_obj_small_int_value(index);
        // Widening before the multiplication keeps the product in hv_int_t. The largest bitmap has
        // 32767 * 32767 = 1073676289 pixels, which fits in 32 bits.
        hv_int_t pixels = (hv_int_t)self->width * self->height;
        // Negative indexes are refused, not counted from the end. With a width of 0 there are no
        // pixels, so this test also raises before the division by width.
        if (i < 0 || i >= pixels) {
            raise_range(HV_QSTR_index, pixels - 1);
        }
        // Pixels are numbered row by row: with a width of 10, index 23 is x = 3, y = 2.
        x = i % self->width;
        y = i / self->width;
    } else {
        hv_obj_t *items;
        // Anything other than a small int must be a sequence of exactly two items, x then y.
        hv_obj_get_array_fixed_n(index, 2, &items);
        x = hv_obj_get_int(items[0]);
        y = hv_obj_get_int(items[1]);
        if (x < 0 || x >= self->width) {
            raise_range(HV_QSTR_x, self->width - 1);
        }
        if (y < 0 || y >= self->height) {
            raise_range(HV_QSTR_y, self->height - 1);
        }
    }
    // The sentinel marks a read. By now both forms of index have become an x and y inside the
    // bitmap, so the casts to int16_t lose nothing.
    if (value == HV_OBJ_SENTINEL) {
        return hv_obj_new_int_from_uint(common_hal_displayio_bitmap_get_pixel(self, (int16_t)x, (int16_t)y));
    }
    // The value is checked after the position, so a bad index is reported first when both are
    // wrong.
    hv_int_t v = hv_arg_validate_int_range(hv_obj_get_int(value), 0, max_value(self), HV_QSTR_value);
    common_hal_displayio_bitmap_set_pixel(self, (int16_t)x, (int16_t)y, (uint32_t)v);
    return hv_const_none;
}

hv_int_t bitmap_get_buffer(hv_obj_t self_in, hv_buffer_info_t *bufinfo, hv_uint_t flags) {
    // The deinit check runs before the buffer request is passed on, so a released bitmap raises
    // instead of handing out its storage.
    return common_hal_displayio_bitmap_get_buffer(checked(self_in), bufinfo, flags);
}

const hv_rom_map_elem_t bitmap_locals_table[] = {
    {HV_ROM_QSTR(HV_QSTR_width), HV_ROM_PTR(&bitmap_width_obj)},
    {HV_ROM_QSTR(HV_QSTR_height), HV_ROM_PTR(&bitmap_height_obj)},
    {HV_ROM_QSTR(HV_QSTR_bits_per_value), HV_ROM_PTR(&bitmap_bits_per_value_obj)},
    {HV_ROM_QSTR(HV_QSTR_fill), HV_ROM_PTR(&bitmap_fill_obj)},
    {HV_ROM_QSTR(HV_QSTR_dirty), HV_ROM_PTR(&bitmap_dirty_obj)},
    {HV_ROM_QSTR(HV_QSTR_deinit), HV_ROM_PTR(&bitmap_deinit_obj)},
};
HV_DEFINE_CONST_DICT(bitmap_locals_dict, bitmap_locals_table);

}  // namespace

HV_DEFINE_CONST_OBJ_TYPE(displayio_bitmap_type, HV_QSTR_Bitmap, TYPEFLAG_SPECIAL_ACCESSORS, make_new, bitmap_make_new,
    subscr, bitmap_subscr, buffer, bitmap_get_buffer, locals_dict, &bitmap_locals_dict);
