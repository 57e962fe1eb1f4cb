// busdisplay.BusDisplay: construction in the display slot, refresh pacing, fill_row and the properties.
// Every member works on the native BusDisplay of the object and requires it to be initialised.
#include "shared-bindings/busdisplay/BusDisplay.h"

#include "py/argcheck.h"
#include "py/objfun.h"
#include "py/objmodule.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "shared-bindings/displayio/Group.h"
#include "shared-bindings/fourwire/FourWire.h"
#include "shared-bindings/i2cdisplaybus/I2CDisplayBus.h"
#include "shared-bindings/microcontroller/Pin.h"
#include "shared-module/displayio/__init__.h"

namespace {
// Turns Python calls on a display into checked calls of the portable common_hal_busdisplay layer.
// The constructor validates its arguments, claims a display slot and builds the object inside it.
// The members that work on an existing display first go through native(), which finds the
// BusDisplay beneath the Python object, so an instance of a subclass works too, and which insists
// that it was initialised. Where the layer answers false to a setter, that becomes an exception.
// Getters and properties come from macros that paste names together, and the locals table gathers
// the results for the type.
busdisplay_busdisplay_obj_t *native(hv_obj_t self_in) {
    hv_obj_t n = hv_obj_cast_to_native_base(self_in, HV_OBJ_FROM_PTR(&busdisplay_busdisplay_type));
    hv_obj_assert_native_inited(n);
    return (busdisplay_busdisplay_obj_t *)HV_OBJ_TO_PTR(n);
}

hv_obj_t busdisplay_make_new(const hv_obj_type_t *, size_t n_args, size_t n_kw, const hv_obj_t *all_args) {
    // These names index args after parsing, so they must stay in the same order as the allowed
    // table below. An entry added to one and not the other would shift each later argument onto
    // its neighbour's value.
    enum {
        ARG_display_bus,
        ARG_init_sequence,
        ARG_width,
        ARG_height,
        ARG_colstart,
        ARG_rowstart,
        ARG_rotation,
        ARG_color_depth,
        ARG_grayscale,
        ARG_pixels_in_byte_share_row,
        ARG_bytes_per_cell,
        ARG_reverse_pixels_in_byte,
        ARG_reverse_bytes_in_word,
        ARG_set_column_command,
        ARG_set_row_command,
        ARG_write_ram_command,
        ARG_backlight_pin,
        ARG_brightness_command,
        ARG_brightness,
        ARG_single_byte_bounds,
        ARG_data_as_commands,
        ARG_auto_refresh,
        ARG_native_frames_per_second,
        ARG_backlight_on_high,
        ARG_SH1107_addressing,
        ARG_backlight_pwm_frequency
    };
    // Only the bus and the init sequence can be given by position. Width and height are
    // keyword-only but still required, so their 0 is a placeholder and not a usable default; the
    // remaining keywords may be left out.
    static const hv_arg_t allowed[] = {
        {HV_QSTR_display_bus, HV_ARG_REQUIRED | HV_ARG_OBJ, {.u_obj = HV_OBJ_NULL}},
        {HV_QSTR_init_sequence, HV_ARG_REQUIRED | HV_ARG_OBJ, {.u_obj = HV_OBJ_NULL}},
        {HV_QSTR_width, HV_ARG_INT | HV_ARG_KW_ONLY | HV_ARG_REQUIRED, {.u_int = 0}},
        {HV_QSTR_height, HV_ARG_INT | HV_ARG_KW_ONLY | HV_ARG_REQUIRED, {.u_int = 0}},
        {HV_QSTR_colstart, HV_ARG_INT | HV_ARG_KW_ONLY, {.u_int = 0}},
        {HV_QSTR_rowstart, HV_ARG_INT | HV_ARG_KW_ONLY, {.u_int = 0}},
        {HV_QSTR_rotation, HV_ARG_INT | HV_ARG_KW_ONLY, {.u_int = 0}},
        {HV_QSTR_color_depth, HV_ARG_INT | HV_ARG_KW_ONLY, {.u_int = 16}},
        {HV_QSTR_grayscale, HV_ARG_BOOL | HV_ARG_KW_ONLY, {.u_bool = false}},
        {HV_QSTR_pixels_in_byte_share_row, HV_ARG_BOOL | HV_ARG_KW_ONLY, {.u_bool = true}},
        {HV_QSTR_bytes_per_cell, HV_ARG_INT | HV_ARG_KW_ONLY, {.u_int = 1}},
        {HV_QSTR_reverse_pixels_in_byte, HV_ARG_BOOL | HV_ARG_KW_ONLY, {.u_bool = false}},
        {HV_QSTR_reverse_bytes_in_word, HV_ARG_BOOL | HV_ARG_KW_ONLY, {.u_bool = true}},
        {HV_QSTR_set_column_command, HV_ARG_INT | HV_ARG_KW_ONLY, {.u_int = 0x2A}},
        {HV_QSTR_set_row_command, HV_ARG_INT | HV_ARG_KW_ONLY, {.u_int = 0x2B}},
        {HV_QSTR_write_ram_command, HV_ARG_INT | HV_ARG_KW_ONLY, {.u_int = 0x2C}},
        {HV_QSTR_backlight_pin, HV_ARG_OBJ | HV_ARG_KW_ONLY, {.u_rom_obj = hv_const_none}},
        {HV_QSTR_brightness_command, HV_ARG_INT | HV_ARG_KW_ONLY, {.u_int = NO_COMMAND}},
        {HV_QSTR_brightness, HV_ARG_OBJ | HV_ARG_KW_ONLY, {.u_obj = HV_OBJ_NEW_SMALL_INT(1)}},
        {HV_QSTR_single_byte_bounds, HV_ARG_BOOL | HV_ARG_KW_ONLY, {.u_bool = false}},
        {HV_QSTR_data_as_commands, HV_ARG_BOOL | HV_ARG_KW_ONLY, {.u_bool = false}},
        {HV_QSTR_auto_refresh, HV_ARG_BOOL | HV_ARG_KW_ONLY, {.u_bool = true}},
        {HV_QSTR_native_frames_per_second, HV_ARG_INT | HV_ARG_KW_ONLY, {.u_int = 60}},
        {HV_QSTR_backlight_on_high, HV_ARG_BOOL | HV_ARG_KW_ONLY, {.u_bool = true}},
        {HV_QSTR_SH1107_addressing, HV_ARG_BOOL | HV_ARG_KW_ONLY, {.u_bool = false}},
        {HV_QSTR_backlight_pwm_frequency, HV_ARG_INT | HV_ARG_KW_ONLY, {.u_int = 50000}},
    };
    hv_arg_val_t args[HV_ARRAY_SIZE(allowed)];
    hv_arg_parse_all_kw_array(n_args, n_kw, all_args, HV_ARRAY_SIZE(allowed), allowed, args);
    hv_buffer_info_t init;
    // Read access is enough, so a bytes object serves as well as a bytearray; an object without a
    // buffer raises here.
    hv_get_buffer_raise(args[ARG_init_sequence].u_obj, &init, HV_BUFFER_READ);
    // None yields a null pointer, which tells the layer that there is no backlight pin; a pin
    // already in use raises.
    const mcu_pin_obj_t *backlight =
        validate_obj_is_free_pin_or_none(args[ARG_backlight_pin].u_obj, HV_QSTR_backlight_pin);
    hv_int_t rotation = args[ARG_rotation].u_int;
    // The remainder is also 0 for negative multiples, so -90 and 450 pass and are folded into
    // 0-359 at the construct call, while 45 raises.
    if (rotation % 90 != 0) hv_raise_ValueError(HV_ERROR_TEXT("Display rotation must be in 90 degree increments"));
    // The default depth is 16, so a caller who sets SH1107_addressing must also pass color_depth=1
    // explicitly.
    if (args[ARG_SH1107_addressing].u_bool && args[ARG_color_depth].u_int != 1) {
        hv_raise_ValueError_varg(
            HV_ERROR_TEXT("%q must be 1 when %q is True"), HV_QSTR_color_depth, HV_QSTR_SH1107_addressing);
    }
    // Sizes and depths the refresh can work with: a width or height of 0, or a depth that is not one of the
    // native formats, would divide by zero or overrun a band.
    hv_int_t width = hv_arg_validate_int_range(args[ARG_width].u_int, 1, 32767, HV_QSTR_width);
    // 32767 also fits a signed 16-bit value, so the narrowing to uint16_t at the construct call
    // cannot change a size that passed.
    hv_int_t height = hv_arg_validate_int_range(args[ARG_height].u_int, 1, 32767, HV_QSTR_height);
    hv_int_t depth = args[ARG_color_depth].u_int;
    if (depth != 1 && depth != 2 && depth != 4 && depth != 8 && depth != 16 && depth != 24 && depth != 32) {
        hv_raise_ValueError_varg(HV_ERROR_TEXT("Invalid %q"), HV_QSTR_color_depth);
    }
    // The limits match uint8_t without the 0, so the cast further down keeps the value exactly.
    hv_int_t bytes_per_cell = hv_arg_validate_int_range(args[ARG_bytes_per_cell].u_int, 1, 255, HV_QSTR_bytes_per_cell);
    // The ceiling of 1000 keeps a frame at one millisecond or longer, and refusing 0 keeps the
    // rate usable as a divisor.
    hv_int_t fps =
        hv_arg_validate_int_range(args[ARG_native_frames_per_second].u_int, 1, 1000, HV_QSTR_native_frames_per_second);
    // Accepts an integer as well as a float, which the default relies on: it is the small integer
    // 1 and becomes 1.0 here. The conversion can raise, so it too belongs before the slot is
    // claimed.
    hv_float_t brightness = hv_obj_get_float(args[ARG_brightness].u_obj);
    hv_obj_t bus = args[ARG_display_bus].u_obj;
    // The bus is handed on as a plain object, so this is where a wrong one is caught. Support for
    // a further bus type has to be added to this test.
    if (!hv_obj_is_type(bus, &fourwire_fourwire_type) && !hv_obj_is_type(bus, &i2cdisplaybus_i2cdisplaybus_type)) {
        hv_raise_ValueError(HV_ERROR_TEXT("Unsupported display bus type"));
    }
    // Claimed only after the argument checks, so that a rejected argument does not use up a slot.
    // This call itself raises when no slot can be had.
    primary_display_t *slot = allocate_display_or_raise();
    busdisplay_busdisplay_obj_t *self = &slot->busdisplay;
    // The object lives inside the slot and does not come from an object allocator here, so its
    // type pointer has to be set by hand before it is returned to Python.
    self->base.type = &busdisplay_busdisplay_type;
    // Many neighbouring parameters share a type, so two swapped arguments would compile without
    // complaint; keep the order of the declaration in the header. The rotation is folded on the
    // way: -90 gives -90 + 360 = 270, and 450 gives 90 + 360 = 450, then 90.
    common_hal_busdisplay_busdisplay_construct(self, bus, (uint16_t)width, (uint16_t)height,
        (int16_t)args[ARG_colstart].u_int, (int16_t)args[ARG_rowstart].u_int, (uint16_t)((rotation % 360 + 360) % 360),
        (uint16_t)depth, args[ARG_grayscale].u_bool, args[ARG_pixels_in_byte_share_row].u_bool, (uint8_t)bytes_per_cell,
        args[ARG_reverse_pixels_in_byte].u_bool, args[ARG_reverse_bytes_in_word].u_bool,
        (uint8_t)args[ARG_set_column_command].u_int, (uint8_t)args[ARG_set_row_command].u_int,
        (uint8_t)args[ARG_write_ram_command].u_int, (const uint8_t *)init.buf, (uint16_t)init.len, backlight,
        (uint16_t)args[ARG_brightness_command].u_int, brightness, args[ARG_single_byte_bounds].u_bool,
        args[ARG_data_as_commands].u_bool, args[ARG_auto_refresh].u_bool, (uint16_t)fps,
        args[ARG_backlight_on_high].u_bool, args[ARG_SH1107_addressing].u_bool);
    return HV_OBJ_FROM_PTR(self);
}

// Keeps the name show on the type so that a call is told to use root_group instead of failing as
// an unknown attribute. It raises without looking at either argument.
hv_obj_t busdisplay_show(hv_obj_t, hv_obj_t) {
    hv_raise_msg(&hv_type_AttributeError, HV_ERROR_TEXT(".show(x) removed. Use .root_group = x"));
}
HV_DEFINE_CONST_FUN_OBJ_2(busdisplay_show_obj, busdisplay_show);

// Converts frame rates into the millisecond limits of the paced refresh and returns its answer,
// which is False when the caller missed its frame. Both rates are keyword-only; leaving out both
// gives a refresh with no target and no minimum.
hv_obj_t busdisplay_refresh(size_t n_args, const hv_obj_t *pos_args, hv_map_t *kw_args) {
    enum { ARG_target_frames_per_second, ARG_minimum_frames_per_second };
    static const hv_arg_t allowed[] = {
        {HV_QSTR_target_frames_per_second, HV_ARG_OBJ | HV_ARG_KW_ONLY, {.u_rom_obj = hv_const_none}},
        {HV_QSTR_minimum_frames_per_second, HV_ARG_INT | HV_ARG_KW_ONLY, {.u_int = 0}},
    };
    hv_arg_val_t args[HV_ARRAY_SIZE(allowed)];
    // pos_args[0] is the display itself, so parsing starts one further on with one argument fewer.
    hv_arg_parse_all(n_args - 1, pos_args + 1, kw_args, HV_ARRAY_SIZE(allowed), allowed, args);
    busdisplay_busdisplay_obj_t *self = native(pos_args[0]);
    // All bits set is the layer's mark for no target, and it stays when the argument is None.
    uint32_t target = (uint32_t)-1;
    if (args[ARG_target_frames_per_second].u_obj != hv_const_none) {
        hv_int_t fps = hv_arg_validate_int_min(
            hv_obj_get_int(args[ARG_target_frames_per_second].u_obj), 1, HV_QSTR_target_frames_per_second);
        // Integer division rounds down: 60 frames per second becomes 16 ms. Above 1000 it would
        // give 0, so 2000 is raised to the shortest target, 1 ms.
        target = (uint32_t)(1000 / fps);
        if (target == 0) target = 1;
    }
    // Again all bits set means no limit. The default of 0 and negative rates leave it so, which
    // also keeps 0 away from the division; a minimum of 10 frames per second allows 100 ms per
    // real frame.
    uint32_t maximum = (uint32_t)-1;
    if (args[ARG_minimum_frames_per_second].u_int > 0) {
        maximum = (uint32_t)(1000 / args[ARG_minimum_frames_per_second].u_int);
    }
    return hv_obj_new_bool(common_hal_busdisplay_busdisplay_refresh(self, target, maximum));
}
HV_DEFINE_CONST_FUN_OBJ_KW(busdisplay_refresh_obj, 1, busdisplay_refresh);

// Renders one row into the caller's buffer and returns that same buffer object, so the call can be
// used directly as an expression.
hv_obj_t busdisplay_fill_row(size_t n_args, const hv_obj_t *pos_args, hv_map_t *kw_args) {
    enum { ARG_y, ARG_buffer };
    static const hv_arg_t allowed[] = {
        {HV_QSTR_y, HV_ARG_INT | HV_ARG_REQUIRED, {.u_int = 0}},
        {HV_QSTR_buffer, HV_ARG_OBJ | HV_ARG_REQUIRED, {.u_obj = HV_OBJ_NULL}},
    };
    hv_arg_val_t args[HV_ARRAY_SIZE(allowed)];
    hv_arg_parse_all(n_args - 1, pos_args + 1, kw_args, HV_ARRAY_SIZE(allowed), allowed, args);
    busdisplay_busdisplay_obj_t *self = native(pos_args[0]);
    // The size calculation below packs two pixels into each 32-bit word, which holds only for
    // 16-bit pixels.
    if (self->core.colorspace.depth != 16) {
        hv_raise_ValueError(HV_ERROR_TEXT("Display must have a 16 bit colorspace."));
    }
    // Rows count from 0, so on a display 240 high the last valid y is 239.
    hv_int_t y = hv_arg_validate_int_range(args[ARG_y].u_int, 0, self->core.height - 1, HV_QSTR_y);
    hv_buffer_info_t bufinfo;
    // Write access is asked for because the row is stored into it; a read-only object such as
    // bytes is refused.
    hv_get_buffer_raise(args[ARG_buffer].u_obj, &bufinfo, HV_BUFFER_WRITE);
    // Rounds up so that an odd width still has room for its last pixel: 240 pixels need 120 words
    // or 480 bytes, and 135 need 68 words or 272 bytes.
    size_t words = (self->core.width + 1) / 2;
    // The buffer is filled through a uint32_t pointer, so it must start on a 4-byte boundary as
    // well as hold whole words. A slice that starts at an odd offset can fail here despite its
    // length.
    if (bufinfo.len < 4 * words || ((uintptr_t)bufinfo.buf & 3) != 0) {
        hv_raise_ValueError(HV_ERROR_TEXT("Buffer too small"));
    }
    common_hal_busdisplay_busdisplay_fill_row(self, (uint16_t)y, (uint32_t *)bufinfo.buf, words);
    return args[ARG_buffer].u_obj;
}
HV_DEFINE_CONST_FUN_OBJ_KW(busdisplay_fill_row_obj, 1, busdisplay_fill_row);

// Defines the getter and its function object in one go. The expression is pasted in after self is
// set, so it may use that name, and native() runs before it. The generated
// busdisplay_get_<name>_obj is what the property macros below look for.
#define GETTER(name, expr) \
    hv_obj_t busdisplay_get_##name(hv_obj_t self_in) { \
        busdisplay_busdisplay_obj_t *self = native(self_in); \
        return expr; \
    } \
    HV_DEFINE_CONST_FUN_OBJ_1(busdisplay_get_##name##_obj, busdisplay_get_##name);

GETTER(auto_refresh, hv_obj_new_bool(common_hal_busdisplay_busdisplay_get_auto_refresh(self)))
GETTER(brightness, hv_obj_new_float(common_hal_busdisplay_busdisplay_get_brightness(self)))
GETTER(width, HV_OBJ_NEW_SMALL_INT(common_hal_busdisplay_busdisplay_get_width(self)))
GETTER(height, HV_OBJ_NEW_SMALL_INT(common_hal_busdisplay_busdisplay_get_height(self)))
GETTER(rotation, HV_OBJ_NEW_SMALL_INT(common_hal_busdisplay_busdisplay_get_rotation(self)))
GETTER(bus, common_hal_busdisplay_busdisplay_get_bus(self))
GETTER(root_group, common_hal_busdisplay_busdisplay_get_root_group(self))

hv_obj_t busdisplay_set_auto_refresh(hv_obj_t self_in, hv_obj_t value) {
    // The value is taken by its truth, so 0 or None switches automatic refresh off just as False
    // does.
    common_hal_busdisplay_busdisplay_set_auto_refresh(native(self_in), hv_obj_is_true(value));
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_2(busdisplay_set_auto_refresh_obj, busdisplay_set_auto_refresh);

// Checks the range first and then lets the layer try the level. A number outside 0 to 1 is thus an
// argument error, while a display that cannot apply a valid level gives a RuntimeError.
hv_obj_t busdisplay_set_brightness(hv_obj_t self_in, hv_obj_t value) {
    busdisplay_busdisplay_obj_t *self = native(self_in);
    hv_float_t brightness = hv_arg_validate_obj_float_range(value, 0, 1, HV_QSTR_brightness);
    if (!common_hal_busdisplay_busdisplay_set_brightness(self, brightness)) {
        hv_raise_RuntimeError(HV_ERROR_TEXT("Brightness not adjustable"));
    }
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_2(busdisplay_set_brightness_obj, busdisplay_set_brightness);

hv_obj_t busdisplay_set_rotation(hv_obj_t self_in, hv_obj_t value) {
    // A negative rotation turns the other way: -90 is 270, so the stored degrees stay 0-359.
    hv_int_t rotation = hv_obj_get_int(value) % 360;
    // After the first remainder the value lies between -359 and 359, so adding 360 once is enough
    // to make it positive, and the second remainder brings it back below 360: -450 becomes -90,
    // then 270.
    common_hal_busdisplay_busdisplay_set_rotation(native(self_in), (int)((rotation + 360) % 360));
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_2(busdisplay_set_rotation_obj, busdisplay_set_rotation);

hv_obj_t busdisplay_set_root_group(hv_obj_t self_in, hv_obj_t group_in) {
    busdisplay_busdisplay_obj_t *self = native(self_in);
    // A null group is how None reaches the layer.
    displayio_group_t *group = nullptr;
    if (group_in != hv_const_none) {
        // Looks beneath a Python subclass for the native group, so a class derived from Group is
        // accepted; null means that there is none, and the error names the type that was passed.
        hv_obj_t n = hv_obj_cast_to_native_base(group_in, HV_OBJ_FROM_PTR(&displayio_group_type));
        if (n == HV_OBJ_NULL) {
            hv_raise_TypeError_varg(HV_ERROR_TEXT("%q must be of type %q or %q, not %q"), HV_QSTR_root_group,
                HV_QSTR_Group, HV_QSTR_None, (qstr)hv_obj_get_type(group_in)->name);
        }
        group = (displayio_group_t *)HV_OBJ_TO_PTR(n);
    }
    // A group can be shown in one place at a time: the layer refuses one that is on another
    // display or inside another group.
    if (!common_hal_busdisplay_busdisplay_set_root_group(self, group)) {
        hv_raise_ValueError(HV_ERROR_TEXT("Group already used"));
    }
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_2(busdisplay_set_root_group_obj, busdisplay_set_root_group);

// The three entries are getter, setter and deleter; none in the last two leaves the attribute
// readable only.
#define RO_PROPERTY(name) \
    const hv_obj_property_t busdisplay_##name##_obj = { \
        {&hv_type_property}, {HV_ROM_PTR(&busdisplay_get_##name##_obj), hv_const_none, hv_const_none}};
// Needs a hand-written busdisplay_set_<name>_obj besides the generated getter, and fails to
// compile if either is absent.
#define RW_PROPERTY(name) \
    const hv_obj_property_t busdisplay_##name##_obj = {{&hv_type_property}, \
        {HV_ROM_PTR(&busdisplay_get_##name##_obj), HV_ROM_PTR(&busdisplay_set_##name##_obj), hv_const_none}};

// These must follow the getters and setters, whose objects they point to, and precede the table,
// which points to them.
RW_PROPERTY(auto_refresh)
RW_PROPERTY(brightness)
RO_PROPERTY(width)
RO_PROPERTY(height)
RW_PROPERTY(rotation)
RO_PROPERTY(bus)
RW_PROPERTY(root_group)

const hv_rom_map_elem_t busdisplay_locals_table[] = {
    {HV_ROM_QSTR(HV_QSTR_show), HV_ROM_PTR(&busdisplay_show_obj)},
    {HV_ROM_QSTR(HV_QSTR_refresh), HV_ROM_PTR(&busdisplay_refresh_obj)},
    {HV_ROM_QSTR(HV_QSTR_fill_row), HV_ROM_PTR(&busdisplay_fill_row_obj)},
    {HV_ROM_QSTR(HV_QSTR_auto_refresh), HV_ROM_PTR(&busdisplay_auto_refresh_obj)},
    {HV_ROM_QSTR(HV_QSTR_brightness), HV_ROM_PTR(&busdisplay_brightness_obj)},
    {HV_ROM_QSTR(HV_QSTR_width), HV_ROM_PTR(&busdisplay_width_obj)},
    {HV_ROM_QSTR(HV_QSTR_height), HV_ROM_PTR(&busdisplay_height_obj)},
    {HV_ROM_QSTR(HV_QSTR_rotation), HV_ROM_PTR(&busdisplay_rotation_obj)},
    {HV_ROM_QSTR(HV_QSTR_bus), HV_ROM_PTR(&busdisplay_bus_obj)},
    {HV_ROM_QSTR(HV_QSTR_root_group), HV_ROM_PTR(&busdisplay_root_group_obj)},
};
HV_DEFINE_CONST_DICT(busdisplay_locals_dict, busdisplay_locals_table);
}  // namespace

// The special accessors flag goes with the property objects in the locals table; the type would
// need no flag if it held only methods.
HV_DEFINE_CONST_OBJ_TYPE(busdisplay_busdisplay_type, HV_QSTR_BusDisplay, TYPEFLAG_SPECIAL_ACCESSORS, make_new,
    busdisplay_make_new, locals_dict, &busdisplay_locals_dict);

namespace {
const hv_rom_map_elem_t busdisplay_module_globals_table[] = {
    {HV_ROM_QSTR(HV_QSTR___name__), HV_ROM_QSTR(HV_QSTR_busdisplay)},
    {HV_ROM_QSTR(HV_QSTR_BusDisplay), HV_ROM_PTR(&busdisplay_busdisplay_type)},
};
HV_DEFINE_CONST_DICT(busdisplay_module_globals, busdisplay_module_globals_table);
}  // namespace

HV_DEFINE_BUILTIN_MODULE(hv_module_busdisplay, busdisplay_module_globals);
// Ties the module to the name busdisplay, under which Python code imports it.
HV_REGISTER_MODULE(busdisplay, hv_module_busdisplay);
