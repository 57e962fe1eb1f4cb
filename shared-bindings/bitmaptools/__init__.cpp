// The bitmaptools module: argument checks of the drawing, copying, loading, blending and dithering
// functions over displayio bitmaps. Every check raises before anything is written.
#include "shared-bindings/bitmaptools/__init__.h"

#include "py/argcheck.h"
#include "py/binary.h"
#include "py/objfun.h"
#include "py/objmodule.h"
#include "py/runtime.h"
#include "py/stream.h"
#include "shared-bindings/displayio/Bitmap.h"
#include "shared-bindings/displayio/Colorspace.h"
#include "shared-module/bitmaptools/__init__.h"

namespace {

// Turns Python arguments into checked bitmaps, values, areas and options, then hands them to the
// common_hal_bitmaptools functions, which do the pixel work. Each Python function parses its
// arguments against a table, passes its bitmaps through bitmap_arg, and uses the small helpers for
// stored values, spans, clip corners, skip indexes and colorspaces. The order matters: a bitmap
// has to be checked before its width, height or bits_per_value can serve as the limit for other
// arguments. The helpers raise a Python exception on bad input and so do not return to their
// caller. No state is kept between calls.
displayio_bitmap_t *bitmap_arg(hv_obj_t obj, qstr name) {
    hv_arg_validate_type(obj, &displayio_bitmap_type, name);
    displayio_bitmap_t *b = (displayio_bitmap_t *)HV_OBJ_TO_PTR(obj);
    if (common_hal_displayio_bitmap_deinited(b)) {
        raise_deinited_error();
    }
    return b;
}

// True when no bit of the value lies above the bitmap's depth. The 32-bit case is tested first
// because shifting a uint32_t by 32 is undefined in C++. With 4 bits per value, 15 >> 4 is 0 and
// fits, while 16 >> 4 is 1 and does not. A negative value turns into a large unsigned one, so -1
// fails at any depth below 32 and is accepted at 32.
bool fits(const displayio_bitmap_t *b, hv_int_t value) {
    return b->bits_per_value == 32 || ((uint32_t)value >> b->bits_per_value) == 0;
}

// A value to store: ValueError `message` unless it is below 2 ** bits_per_value.
uint32_t value_arg(const displayio_bitmap_t *b, hv_int_t value, hv_rom_error_text_t message) {
    if (!fits(b, value)) {
        hv_raise_ValueError(message);
    }
    return (uint32_t)value;
}

// The shared wording for the drawing functions; boundary_fill calls value_arg directly because it
// words its two errors differently.
uint32_t target_value(const displayio_bitmap_t *b, hv_int_t value) {
    return value_arg(b, value, HV_ERROR_TEXT("out of range of target"));
}

// Keeps "no skip index" apart from "skip index 0": None gives {false, 0} and 0 gives {true, 0}.
// Without the flag, index 0 could not be told from an omitted argument. The index is not compared
// with a bitmap's depth here.
bitmaptools_skip_t skip_arg(hv_obj_t obj) {
    if (obj == hv_const_none) {
        return {false, 0};
    }
    return {true, (uint32_t)hv_obj_get_int(obj)};
}

// The coordinate rule: `lo` in 0 .. limit, `hi` (None: limit) in lo .. limit.
void span_arg(hv_int_t lo, hv_obj_t hi, uint16_t limit, qstr lo_name, qstr hi_name, int16_t *a, int16_t *b) {
    *a = (int16_t)hv_arg_validate_int_range(lo, 0, limit, lo_name);
    *b = hi == hv_const_none ? (int16_t)limit
                             : (int16_t)hv_arg_validate_int_range(hv_obj_get_int(hi), *a, limit, hi_name);
}

// A clip corner: None leaves `dflt`; otherwise a 2-item tuple or list of ints.
void clip_point_arg(hv_obj_t obj, int32_t dflt_x, int32_t dflt_y, int32_t *x, int32_t *y) {
    // The default is taken as it stands and skips the checks below, so callers pass corners that
    // already suit the bitmap.
    if (obj == hv_const_none) {
        *x = dflt_x;
        *y = dflt_y;
        return;
    }
    size_t len = 0;
    hv_obj_t *items;
    // The type is checked first so that other objects get the clip point message rather than
    // whatever error hv_obj_get_array would give.
    if (!hv_obj_is_type(obj, &hv_type_tuple) && !hv_obj_is_type(obj, &hv_type_list)) {
        hv_raise_ValueError(HV_ERROR_TEXT("clip point must be (x,y) tuple"));
    }
    hv_obj_get_array(obj, &len, &items);
    // The length has to be known to be 2 before items[0] and items[1] are read.
    if (len != 2) {
        hv_raise_ValueError(HV_ERROR_TEXT("clip point must be (x,y) tuple"));
    }
    *x = hv_obj_get_int(items[0]);
    *y = hv_obj_get_int(items[1]);
}

// The rectangle of two corners, in order and clamped to a w x h bitmap.
displayio_area_t clip_area(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint16_t w, uint16_t h) {
    // Limits a coordinate to 0 .. hi, with hi itself allowed because the upper corner is an end
    // position and not a pixel. The limits come from uint16_t sizes, and the narrowing to int16_t
    // happens after the clamp.
    auto clamp = [](int32_t v, int32_t hi) { return (int16_t)(v < 0 ? 0 : v > hi ? hi : v); };
    // Taking the smaller and larger coordinate per axis lets the caller give the corners in either
    // order. For a 40 x 30 bitmap, corners (50, 10) and (-5, 200) sort to x -5 .. 50 and y 10 ..
    // 200, then clamp to x 0 .. 40 and y 10 .. 30. Corners wholly outside on one side collapse to
    // an empty area: x 50 .. 60 becomes 40 .. 40.
    return {clamp(x0 < x1 ? x0 : x1, w), clamp(y0 < y1 ? y0 : y1, h), clamp(x0 < x1 ? x1 : x0, w),
        clamp(y0 < y1 ? y1 : y0, h), nullptr};
}

// Compares depths and not the pixels themselves: an 8-bit source is refused for a 4-bit
// destination even if its pixels hold only small values. Equal depths pass.
void check_source_fits(const displayio_bitmap_t *dest, const displayio_bitmap_t *source) {
    if (source->bits_per_value > dest->bits_per_value) {
        hv_raise_ValueError(HV_ERROR_TEXT("source palette too large"));
    }
}

// Defined by exclusion, so a colorspace added to the enum counts as 16-bit here, and is accepted
// by alphablend and dither, unless it is excluded too.
bool is_rgb16(displayio_colorspace_t cs) {
    return cs != displayio_colorspace_t::RGB888 && cs != displayio_colorspace_t::L8;
}

// The enum lookup works on the Python object and is given the argument's name for its error; the
// cast then turns the number it returns into the C++ enum.
displayio_colorspace_t colorspace_arg(hv_obj_t obj, qstr name) {
    return (displayio_colorspace_t)ondrel_enum_value(&displayio_colorspace_type, obj, name);
}

// fill_region and draw_line take the same arguments: dest_bitmap, x1, y1, x2, y2, value (all required).
hv_obj_t corners_and_value(size_t n_args, const hv_obj_t *pos_args, hv_map_t *kw_args,
    void (*draw)(displayio_bitmap_t *, hv_int_t, hv_int_t, hv_int_t, hv_int_t, uint32_t)) {
    // The enumerators index both the table and the parsed args, so their order must match the rows
    // below. The same holds for the other functions in this module that parse by table.
    enum { ARG_dest_bitmap, ARG_x1, ARG_y1, ARG_x2, ARG_y2, ARG_value };
    static const hv_arg_t allowed[] = {
        {HV_QSTR_dest_bitmap, HV_ARG_OBJ | HV_ARG_REQUIRED, {.u_obj = HV_OBJ_NULL}},
        {HV_QSTR_x1, HV_ARG_INT | HV_ARG_REQUIRED, {.u_int = 0}},
        {HV_QSTR_y1, HV_ARG_INT | HV_ARG_REQUIRED, {.u_int = 0}},
        {HV_QSTR_x2, HV_ARG_INT | HV_ARG_REQUIRED, {.u_int = 0}},
        {HV_QSTR_y2, HV_ARG_INT | HV_ARG_REQUIRED, {.u_int = 0}},
        {HV_QSTR_value, HV_ARG_INT | HV_ARG_REQUIRED, {.u_int = 0}},
    };
    hv_arg_val_t args[HV_ARRAY_SIZE(allowed)];
    hv_arg_parse_all(n_args, pos_args, kw_args, HV_ARRAY_SIZE(allowed), allowed, args);
    displayio_bitmap_t *dest = bitmap_arg(args[ARG_dest_bitmap].u_obj, HV_QSTR_dest_bitmap);
    // Needs the checked bitmap, since its bits_per_value sets the limit for the value.
    uint32_t value = target_value(dest, args[ARG_value].u_int);
    // The corners are passed on as given, with no range check or sorting at this level.
    draw(dest, args[ARG_x1].u_int, args[ARG_y1].u_int, args[ARG_x2].u_int, args[ARG_y2].u_int, value);
    return hv_const_none;
}

// Differs from draw_line only in the function pointer it passes, so a change to the shared parser
// affects both.
hv_obj_t fill_region(size_t n_args, const hv_obj_t *pos_args, hv_map_t *kw_args) {
    return corners_and_value(n_args, pos_args, kw_args, common_hal_bitmaptools_fill_region);
}
HV_DEFINE_CONST_FUN_OBJ_KW(fill_region_obj, 0, fill_region);

hv_obj_t draw_line(size_t n_args, const hv_obj_t *pos_args, hv_map_t *kw_args) {
    return corners_and_value(n_args, pos_args, kw_args, common_hal_bitmaptools_draw_line);
}
HV_DEFINE_CONST_FUN_OBJ_KW(draw_line_obj, 0, draw_line);

// Draws through points given as two parallel buffers, one of x and one of y coordinates. The
// buffers are passed on without copying, along with their element size and point count, so both
// must agree on these two numbers.
hv_obj_t draw_polygon(size_t n_args, const hv_obj_t *pos_args, hv_map_t *kw_args) {
    enum { ARG_dest_bitmap, ARG_xs, ARG_ys, ARG_value, ARG_close };
    static const hv_arg_t allowed[] = {
        {HV_QSTR_dest_bitmap, HV_ARG_OBJ | HV_ARG_REQUIRED, {.u_obj = HV_OBJ_NULL}},
        {HV_QSTR_xs, HV_ARG_OBJ | HV_ARG_REQUIRED, {.u_obj = HV_OBJ_NULL}},
        {HV_QSTR_ys, HV_ARG_OBJ | HV_ARG_REQUIRED, {.u_obj = HV_OBJ_NULL}},
        {HV_QSTR_value, HV_ARG_INT | HV_ARG_REQUIRED, {.u_int = 0}},
        {HV_QSTR_close, HV_ARG_BOOL, {.u_bool = true}},
    };
    hv_arg_val_t args[HV_ARRAY_SIZE(allowed)];
    hv_arg_parse_all(n_args, pos_args, kw_args, HV_ARRAY_SIZE(allowed), allowed, args);
    displayio_bitmap_t *dest = bitmap_arg(args[ARG_dest_bitmap].u_obj, HV_QSTR_dest_bitmap);
    uint32_t value = target_value(dest, args[ARG_value].u_int);
    hv_buffer_info_t xs, ys;
    hv_get_buffer_raise(args[ARG_xs].u_obj, &xs, HV_BUFFER_READ);
    hv_get_buffer_raise(args[ARG_ys].u_obj, &ys, HV_BUFFER_READ);
    // The element size comes from the buffer's typecode at native size ('@'), since the buffer's
    // len counts bytes and not points.
    size_t size = hv_binary_get_size('@', (char)xs.typecode, nullptr);
    // Only the sizes are compared, not the typecodes: signed and unsigned 16-bit arrays can be
    // mixed, while 8-bit with 16-bit raises. One size is then enough to describe both buffers.
    if (hv_binary_get_size('@', (char)ys.typecode, nullptr) != size) {
        hv_raise_ValueError(HV_ERROR_TEXT("Coordinate arrays types have different sizes"));
    }
    // Lengths are compared in elements: 12 bytes of 2-byte items make 6 points. An incomplete item
    // at the end is dropped by the division.
    if (xs.len / size != ys.len / size) {
        hv_raise_ValueError(HV_ERROR_TEXT("Coordinate arrays have different lengths"));
    }
    // Leaves just the three element widths that the drawing call is given; 8-byte items are
    // refused here. As both sizes are equal by now, testing the one from xs covers ys as well.
    if (size != 1 && size != 2 && size != 4) {
        hv_arg_error_invalid(HV_QSTR_xs);
    }
    common_hal_bitmaptools_draw_polygon(dest, xs.buf, ys.buf, size, xs.len / size, value, args[ARG_close].u_bool);
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_KW(draw_polygon_obj, 0, draw_polygon);

// Checks the centre against the bitmap but gives the radius only a lower limit of 0, so a circle
// reaching past the edges is a valid request.
hv_obj_t draw_circle(size_t n_args, const hv_obj_t *pos_args, hv_map_t *kw_args) {
    enum { ARG_dest_bitmap, ARG_x, ARG_y, ARG_radius, ARG_value };
    static const hv_arg_t allowed[] = {
        {HV_QSTR_dest_bitmap, HV_ARG_OBJ | HV_ARG_REQUIRED, {.u_obj = HV_OBJ_NULL}},
        {HV_QSTR_x, HV_ARG_INT | HV_ARG_REQUIRED, {.u_int = 0}},
        {HV_QSTR_y, HV_ARG_INT | HV_ARG_REQUIRED, {.u_int = 0}},
        {HV_QSTR_radius, HV_ARG_INT | HV_ARG_REQUIRED, {.u_int = 0}},
        {HV_QSTR_value, HV_ARG_INT | HV_ARG_REQUIRED, {.u_int = 0}},
    };
    hv_arg_val_t args[HV_ARRAY_SIZE(allowed)];
    hv_arg_parse_all(n_args, pos_args, kw_args, HV_ARRAY_SIZE(allowed), allowed, args);
    displayio_bitmap_t *dest = bitmap_arg(args[ARG_dest_bitmap].u_obj, HV_QSTR_dest_bitmap);
    uint32_t value = target_value(dest, args[ARG_value].u_int);
    // The upper limit is the width itself, not width - 1, so the centre may lie one step past the
    // last column; the same goes for y and height.
    hv_int_t x = hv_arg_validate_int_range(args[ARG_x].u_int, 0, dest->width, HV_QSTR_x);
    hv_int_t y = hv_arg_validate_int_range(args[ARG_y].u_int, 0, dest->height, HV_QSTR_y);
    hv_int_t radius = hv_arg_validate_int_min(args[ARG_radius].u_int, 0, HV_QSTR_radius);
    common_hal_bitmaptools_draw_circle(dest, x, y, radius, value);
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_KW(draw_circle_obj, 0, draw_circle);

// Fills from a start pixel. The colour to be replaced can be given, or left out, in which case the
// BITMAPTOOLS_REPLACE_FOUND marker is passed on in its place.
hv_obj_t boundary_fill(size_t n_args, const hv_obj_t *pos_args, hv_map_t *kw_args) {
    enum { ARG_dest_bitmap, ARG_x, ARG_y, ARG_fill_color_value, ARG_replaced_color_value };
    static const hv_arg_t allowed[] = {
        {HV_QSTR_dest_bitmap, HV_ARG_OBJ | HV_ARG_REQUIRED, {.u_obj = HV_OBJ_NULL}},
        {HV_QSTR_x, HV_ARG_INT | HV_ARG_REQUIRED, {.u_int = 0}},
        {HV_QSTR_y, HV_ARG_INT | HV_ARG_REQUIRED, {.u_int = 0}},
        {HV_QSTR_fill_color_value, HV_ARG_INT | HV_ARG_REQUIRED, {.u_int = 0}},
        {HV_QSTR_replaced_color_value, HV_ARG_INT, {.u_int = (hv_int_t)BITMAPTOOLS_REPLACE_FOUND}},
    };
    hv_arg_val_t args[HV_ARRAY_SIZE(allowed)];
    hv_arg_parse_all(n_args, pos_args, kw_args, HV_ARRAY_SIZE(allowed), allowed, args);
    displayio_bitmap_t *dest = bitmap_arg(args[ARG_dest_bitmap].u_obj, HV_QSTR_dest_bitmap);
    hv_int_t x = args[ARG_x].u_int, y = args[ARG_y].u_int;
    // Stricter than draw_circle, because the start must be a real pixel: in a bitmap 10 wide, x =
    // 9 passes and x = 10 raises. This also makes an empty bitmap raise for every start position.
    if (x < 0 || x >= dest->width || y < 0 || y >= dest->height) {
        hv_raise_ValueError(HV_ERROR_TEXT("out of range of target"));
    }
    uint32_t fill = value_arg(dest, args[ARG_fill_color_value].u_int, HV_ERROR_TEXT("value out of range of target"));
    hv_int_t replaced = args[ARG_replaced_color_value].u_int;
    // The marker is exempt from the depth check, as it stands for an omitted argument and not for
    // a colour to store. Both sides use the same hv_int_t cast as the table's default, so the
    // comparison holds whatever the width of that type.
    if (replaced != (hv_int_t)BITMAPTOOLS_REPLACE_FOUND) {
        // Called only for its exception; the returned value is not needed.
        value_arg(dest, replaced, HV_ERROR_TEXT("background value out of range of target"));
    }
    common_hal_bitmaptools_boundary_fill(dest, (int16_t)x, (int16_t)y, fill, (uint32_t)replaced);
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_KW(boundary_fill_obj, 0, boundary_fill);

// Takes exactly three positional arguments, so it needs no argument table.
hv_obj_t replace_color(hv_obj_t bitmap_in, hv_obj_t old_in, hv_obj_t new_in) {
    displayio_bitmap_t *bitmap = bitmap_arg(bitmap_in, HV_QSTR_bitmap);
    hv_int_t old_color = hv_obj_get_int(old_in), new_color = hv_obj_get_int(new_in);
    // Both colours must fit the bitmap's depth, including the one being searched for. fits is used
    // directly because this message is built from a name, which value_arg does not support.
    if (!fits(bitmap, old_color) || !fits(bitmap, new_color)) {
        hv_raise_ValueError_varg(HV_ERROR_TEXT("%q out of range"), HV_QSTR_color);
    }
    common_hal_bitmaptools_replace_color(bitmap, (uint32_t)old_color, (uint32_t)new_color);
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_3(replace_color_obj, replace_color);

// Copies a rectangle of the source to a position in the destination. x and y are checked against
// the destination, while x1, y1, x2 and y2 are checked against the source.
hv_obj_t blit(size_t n_args, const hv_obj_t *pos_args, hv_map_t *kw_args) {
    // x2 and y2 are parsed as objects because their default, the source's far edge, is not known
    // until the source bitmap has been checked; None stands for it until then.
    enum { ARG_dest, ARG_source, ARG_x, ARG_y, ARG_x1, ARG_y1, ARG_x2, ARG_y2, ARG_skip_source, ARG_skip_dest };
    static const hv_arg_t allowed[] = {
        {HV_QSTR_dest_bitmap, HV_ARG_OBJ | HV_ARG_REQUIRED, {.u_obj = HV_OBJ_NULL}},
        {HV_QSTR_source_bitmap, HV_ARG_OBJ | HV_ARG_REQUIRED, {.u_obj = HV_OBJ_NULL}},
        {HV_QSTR_x, HV_ARG_INT | HV_ARG_REQUIRED, {.u_int = 0}},
        {HV_QSTR_y, HV_ARG_INT | HV_ARG_REQUIRED, {.u_int = 0}},
        {HV_QSTR_x1, HV_ARG_INT, {.u_int = 0}},
        {HV_QSTR_y1, HV_ARG_INT, {.u_int = 0}},
        {HV_QSTR_x2, HV_ARG_OBJ, {.u_rom_obj = hv_const_none}},
        {HV_QSTR_y2, HV_ARG_OBJ, {.u_rom_obj = hv_const_none}},
        {HV_QSTR_skip_source_index, HV_ARG_OBJ | HV_ARG_KW_ONLY, {.u_rom_obj = hv_const_none}},
        {HV_QSTR_skip_dest_index, HV_ARG_OBJ | HV_ARG_KW_ONLY, {.u_rom_obj = hv_const_none}},
    };
    hv_arg_val_t args[HV_ARRAY_SIZE(allowed)];
    hv_arg_parse_all(n_args, pos_args, kw_args, HV_ARRAY_SIZE(allowed), allowed, args);
    displayio_bitmap_t *dest = bitmap_arg(args[ARG_dest].u_obj, HV_QSTR_dest_bitmap);
    displayio_bitmap_t *source = bitmap_arg(args[ARG_source].u_obj, HV_QSTR_source_bitmap);
    check_source_fits(dest, source);
    // Only the top left corner is limited here. The rectangle's size is not compared with the room
    // left in the destination, so the request may extend past its right or bottom edge.
    hv_int_t x = hv_arg_validate_int_range(args[ARG_x].u_int, 0, dest->width, HV_QSTR_x);
    hv_int_t y = hv_arg_validate_int_range(args[ARG_y].u_int, 0, dest->height, HV_QSTR_y);
    displayio_area_t rect = {0, 0, 0, 0, nullptr};
    // For a source 20 wide, x1 = 5 with x2 omitted gives the span 5 .. 20, and x2 = 5 gives an
    // empty one. x2 = 4 raises, since the end may not lie before the start.
    span_arg(args[ARG_x1].u_int, args[ARG_x2].u_obj, source->width, HV_QSTR_x1, HV_QSTR_x2, &rect.x1, &rect.x2);
    span_arg(args[ARG_y1].u_int, args[ARG_y2].u_obj, source->height, HV_QSTR_y1, HV_QSTR_y2, &rect.y1, &rect.y2);
    bitmaptools_skip_t skip_source = skip_arg(args[ARG_skip_source].u_obj);
    bitmaptools_skip_t skip_dest = skip_arg(args[ARG_skip_dest].u_obj);
    common_hal_bitmaptools_blit(dest, source, (int16_t)x, (int16_t)y, &rect, skip_source, skip_dest);
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_KW(blit_obj, 0, blit);

// Gathers the placement, clipping, angle and scale for a rotated and scaled copy. Apart from the
// two bitmaps, the arguments are keyword-only and default to None, because many defaults depend on
// the bitmap sizes.
hv_obj_t rotozoom(size_t n_args, const hv_obj_t *pos_args, hv_map_t *kw_args) {
    enum {
        ARG_dest,
        ARG_source,
        ARG_ox,
        ARG_oy,
        ARG_dest_clip0,
        ARG_dest_clip1,
        ARG_px,
        ARG_py,
        ARG_source_clip0,
        ARG_source_clip1,
        ARG_angle,
        ARG_scale,
        ARG_skip_index,
    };
    static const hv_arg_t allowed[] = {
        {HV_QSTR_dest_bitmap, HV_ARG_OBJ | HV_ARG_REQUIRED, {.u_obj = HV_OBJ_NULL}},
        {HV_QSTR_source_bitmap, HV_ARG_OBJ | HV_ARG_REQUIRED, {.u_obj = HV_OBJ_NULL}},
        {HV_QSTR_ox, HV_ARG_OBJ | HV_ARG_KW_ONLY, {.u_rom_obj = hv_const_none}},
        {HV_QSTR_oy, HV_ARG_OBJ | HV_ARG_KW_ONLY, {.u_rom_obj = hv_const_none}},
        {HV_QSTR_dest_clip0, HV_ARG_OBJ | HV_ARG_KW_ONLY, {.u_rom_obj = hv_const_none}},
        {HV_QSTR_dest_clip1, HV_ARG_OBJ | HV_ARG_KW_ONLY, {.u_rom_obj = hv_const_none}},
        {HV_QSTR_px, HV_ARG_OBJ | HV_ARG_KW_ONLY, {.u_rom_obj = hv_const_none}},
        {HV_QSTR_py, HV_ARG_OBJ | HV_ARG_KW_ONLY, {.u_rom_obj = hv_const_none}},
        {HV_QSTR_source_clip0, HV_ARG_OBJ | HV_ARG_KW_ONLY, {.u_rom_obj = hv_const_none}},
        {HV_QSTR_source_clip1, HV_ARG_OBJ | HV_ARG_KW_ONLY, {.u_rom_obj = hv_const_none}},
        {HV_QSTR_angle, HV_ARG_OBJ | HV_ARG_KW_ONLY, {.u_rom_obj = hv_const_none}},
        {HV_QSTR_scale, HV_ARG_OBJ | HV_ARG_KW_ONLY, {.u_rom_obj = hv_const_none}},
        {HV_QSTR_skip_index, HV_ARG_OBJ | HV_ARG_KW_ONLY, {.u_rom_obj = hv_const_none}},
    };
    hv_arg_val_t args[HV_ARRAY_SIZE(allowed)];
    hv_arg_parse_all(n_args, pos_args, kw_args, HV_ARRAY_SIZE(allowed), allowed, args);
    displayio_bitmap_t *dest = bitmap_arg(args[ARG_dest].u_obj, HV_QSTR_dest_bitmap);
    displayio_bitmap_t *source = bitmap_arg(args[ARG_source].u_obj, HV_QSTR_source_bitmap);
    // The two lambdas replace None by a default and convert anything else, so an explicit None
    // from Python means the same as leaving the argument out.
    auto int_or = [&](int arg, int32_t dflt) {
        return args[arg].u_obj == hv_const_none ? dflt : (int32_t)hv_obj_get_int(args[arg].u_obj);
    };
    auto float_or = [&](int arg, hv_float_t dflt) {
        return args[arg].u_obj == hv_const_none ? dflt : hv_obj_get_float(args[arg].u_obj);
    };
    // Both reference points default to the middle of their bitmap, rounded down: a width of 5
    // gives 2. Values given by the caller are not limited to the bitmap.
    int32_t ox = int_or(ARG_ox, dest->width / 2), oy = int_or(ARG_oy, dest->height / 2);
    int32_t px = int_or(ARG_px, source->width / 2), py = int_or(ARG_py, source->height / 2);
    int32_t x0, y0, x1, y1;
    // Without clip arguments the two corners are (0, 0) and (width, height), so the whole bitmap
    // is used. Giving just one corner keeps the default for the other.
    clip_point_arg(args[ARG_dest_clip0].u_obj, 0, 0, &x0, &y0);
    clip_point_arg(args[ARG_dest_clip1].u_obj, dest->width, dest->height, &x1, &y1);
    displayio_area_t dest_clip = clip_area(x0, y0, x1, y1, dest->width, dest->height);
    // The four corner variables are reused for the source, which is possible because dest_clip has
    // already been built from their earlier values.
    clip_point_arg(args[ARG_source_clip0].u_obj, 0, 0, &x0, &y0);
    clip_point_arg(args[ARG_source_clip1].u_obj, source->width, source->height, &x1, &y1);
    displayio_area_t source_clip = clip_area(x0, y0, x1, y1, source->width, source->height);
    // The defaults, angle 0 and scale 1, mean no rotation and no change of size.
    hv_float_t angle = float_or(ARG_angle, 0.0f), scale = float_or(ARG_scale, 1.0f);
    bitmaptools_skip_t skip = skip_arg(args[ARG_skip_index].u_obj);
    check_source_fits(dest, source);
    common_hal_bitmaptools_rotozoom(dest, ox, oy, &dest_clip, source, px, py, &source_clip, angle, scale, skip);
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_KW(rotozoom_obj, 0, rotozoom);

// Copies items from a buffer into a rectangle of the bitmap. The rectangle is settled first,
// because its area decides how many items the buffer must hold.
hv_obj_t arrayblit(size_t n_args, const hv_obj_t *pos_args, hv_map_t *kw_args) {
    enum { ARG_bitmap, ARG_data, ARG_x1, ARG_y1, ARG_x2, ARG_y2, ARG_skip_index };
    static const hv_arg_t allowed[] = {
        {HV_QSTR_bitmap, HV_ARG_OBJ | HV_ARG_REQUIRED, {.u_obj = HV_OBJ_NULL}},
        {HV_QSTR_data, HV_ARG_OBJ | HV_ARG_REQUIRED, {.u_obj = HV_OBJ_NULL}},
        {HV_QSTR_x1, HV_ARG_INT, {.u_int = 0}},
        {HV_QSTR_y1, HV_ARG_INT, {.u_int = 0}},
        {HV_QSTR_x2, HV_ARG_OBJ, {.u_rom_obj = hv_const_none}},
        {HV_QSTR_y2, HV_ARG_OBJ, {.u_rom_obj = hv_const_none}},
        {HV_QSTR_skip_index, HV_ARG_OBJ, {.u_rom_obj = hv_const_none}},
    };
    hv_arg_val_t args[HV_ARRAY_SIZE(allowed)];
    hv_arg_parse_all(n_args, pos_args, kw_args, HV_ARRAY_SIZE(allowed), allowed, args);
    displayio_bitmap_t *bitmap = bitmap_arg(args[ARG_bitmap].u_obj, HV_QSTR_bitmap);
    hv_buffer_info_t data;
    hv_get_buffer_raise(args[ARG_data].u_obj, &data, HV_BUFFER_READ);
    displayio_area_t rect = {0, 0, 0, 0, nullptr};
    span_arg(args[ARG_x1].u_int, args[ARG_x2].u_obj, bitmap->width, HV_QSTR_x1, HV_QSTR_x2, &rect.x1, &rect.x2);
    span_arg(args[ARG_y1].u_int, args[ARG_y2].u_obj, bitmap->height, HV_QSTR_y1, HV_QSTR_y2, &rect.y1, &rect.y2);
    bitmaptools_skip_t skip = skip_arg(args[ARG_skip_index].u_obj);
    size_t size = hv_binary_get_size('@', (char)data.typecode, nullptr);
    // Has to precede the division below, so that the item count is worked out only for an accepted
    // width.
    if (size != 1 && size != 2 && size != 4) {
        hv_arg_error_invalid(HV_QSTR_data);
    }
    // Counts items and not bytes: a 4 x 3 rectangle needs 12 items, which is 24 bytes at 2 bytes
    // each. A longer buffer is accepted, and an empty rectangle accepts an empty buffer.
    if (data.len / size < (size_t)displayio_area_size(&rect)) {
        hv_raise_IndexError(HV_ERROR_TEXT("index out of range"));
    }
    common_hal_bitmaptools_arrayblit(bitmap, data.buf, size, &rect, skip);
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_KW(arrayblit_obj, 0, arrayblit);

// Checks the pixel format before the stream, so a bad format is reported before the file is looked
// at. The three flags for pixel, byte and row order are passed on unchanged.
hv_obj_t readinto(size_t n_args, const hv_obj_t *pos_args, hv_map_t *kw_args) {
    enum { ARG_bitmap, ARG_file, ARG_bits_per_pixel, ARG_element_size, ARG_reverse_pixels, ARG_swap, ARG_reverse_rows };
    static const hv_arg_t allowed[] = {
        {HV_QSTR_bitmap, HV_ARG_OBJ | HV_ARG_REQUIRED, {.u_obj = HV_OBJ_NULL}},
        {HV_QSTR_file, HV_ARG_OBJ | HV_ARG_REQUIRED, {.u_obj = HV_OBJ_NULL}},
        {HV_QSTR_bits_per_pixel, HV_ARG_INT | HV_ARG_REQUIRED, {.u_int = 0}},
        {HV_QSTR_element_size, HV_ARG_INT, {.u_int = 1}},
        {HV_QSTR_reverse_pixels_in_element, HV_ARG_BOOL, {.u_bool = false}},
        {HV_QSTR_swap_bytes_in_element, HV_ARG_BOOL, {.u_bool = false}},
        {HV_QSTR_reverse_rows, HV_ARG_BOOL, {.u_bool = false}},
    };
    hv_arg_val_t args[HV_ARRAY_SIZE(allowed)];
    hv_arg_parse_all(n_args, pos_args, kw_args, HV_ARRAY_SIZE(allowed), allowed, args);
    displayio_bitmap_t *bitmap = bitmap_arg(args[ARG_bitmap].u_obj, HV_QSTR_bitmap);
    hv_int_t element_size = args[ARG_element_size].u_int;
    if (element_size != 1 && element_size != 2 && element_size != 4) {
        hv_raise_ValueError_varg(HV_ERROR_TEXT("invalid element_size %d, must be, 1, 2, or 4"), (int)element_size);
    }
    hv_int_t bpp = args[ARG_bits_per_pixel].u_int;
    // The accepted depths leave the switch and go on; anything else raises with the number given.
    switch (bpp) {
        case 1:
        case 2:
        case 4:
        case 8:
        case 16:
        case 24:
        case 32:
            break;
        default:
            hv_raise_ValueError_varg(
                HV_ERROR_TEXT("invalid bits_per_pixel %d, must be, 1, 2, 4, 8, 16, 24, or 32"), (int)bpp);
    }
    // A 24-bit pixel takes 3 bytes, which does not divide evenly into elements of 2 or 4 bytes, so
    // only single-byte elements are allowed with it.
    if (bpp == 24 && element_size != 1) {
        hv_raise_ValueError_varg(
            HV_ERROR_TEXT("invalid element size %d for bits_per_pixel %d\r\n"), (int)element_size, (int)bpp);
    }
    hv_obj_t file = args[ARG_file].u_obj;
    // Called for its check alone: it raises unless the object is a stream that supports reading.
    hv_get_stream_raise(file, HV_STREAM_OP_READ);
    common_hal_bitmaptools_readinto(bitmap, file, (int)bpp, (int)element_size, args[ARG_reverse_pixels].u_bool,
        args[ARG_swap].u_bool, args[ARG_reverse_rows].u_bool);
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_KW(readinto_obj, 0, readinto);

// Blends two bitmaps into a third, with an optional mask. The bitmaps must agree in size and
// depth, and that depth must suit the colorspace.
hv_obj_t alphablend(size_t n_args, const hv_obj_t *pos_args, hv_map_t *kw_args) {
    enum {
        ARG_dest,
        ARG_source1,
        ARG_source2,
        ARG_colorspace,
        ARG_factor_1,
        ARG_factor_2,
        ARG_blendmode,
        ARG_skip1,
        ARG_skip2,
        ARG_mask,
    };
    static const hv_arg_t allowed[] = {
        {HV_QSTR_dest_bitmap, HV_ARG_OBJ | HV_ARG_REQUIRED, {.u_obj = HV_OBJ_NULL}},
        {HV_QSTR_source_bitmap_1, HV_ARG_OBJ | HV_ARG_REQUIRED, {.u_obj = HV_OBJ_NULL}},
        {HV_QSTR_source_bitmap_2, HV_ARG_OBJ | HV_ARG_REQUIRED, {.u_obj = HV_OBJ_NULL}},
        {HV_QSTR_colorspace, HV_ARG_OBJ | HV_ARG_REQUIRED, {.u_obj = HV_OBJ_NULL}},
        {HV_QSTR_factor_1, HV_ARG_OBJ, {.u_rom_obj = hv_const_none}},
        {HV_QSTR_factor_2, HV_ARG_OBJ, {.u_rom_obj = hv_const_none}},
        {HV_QSTR_blendmode, HV_ARG_OBJ | HV_ARG_KW_ONLY, {.u_obj = HV_OBJ_NULL}},
        {HV_QSTR_skip_source1_index, HV_ARG_OBJ | HV_ARG_KW_ONLY, {.u_rom_obj = hv_const_none}},
        {HV_QSTR_skip_source2_index, HV_ARG_OBJ | HV_ARG_KW_ONLY, {.u_rom_obj = hv_const_none}},
        {HV_QSTR_mask, HV_ARG_OBJ | HV_ARG_KW_ONLY, {.u_rom_obj = hv_const_none}},
    };
    hv_arg_val_t args[HV_ARRAY_SIZE(allowed)];
    hv_arg_parse_all(n_args, pos_args, kw_args, HV_ARRAY_SIZE(allowed), allowed, args);
    displayio_bitmap_t *dest = bitmap_arg(args[ARG_dest].u_obj, HV_QSTR_dest_bitmap);
    displayio_bitmap_t *source1 = bitmap_arg(args[ARG_source1].u_obj, HV_QSTR_source_bitmap_1);
    displayio_bitmap_t *source2 = bitmap_arg(args[ARG_source2].u_obj, HV_QSTR_source_bitmap_2);
    // Comparing each source with the destination also makes the sources match each other. Depth
    // must be equal here, unlike in blit, where a shallower source is accepted.
    for (const displayio_bitmap_t *s : {source1, source2}) {
        if (s->width != dest->width || s->height != dest->height || s->bits_per_value != dest->bits_per_value) {
            hv_raise_ValueError(HV_ERROR_TEXT("Bitmap size and bits per value must match"));
        }
    }
    displayio_colorspace_t colorspace = colorspace_arg(args[ARG_colorspace].u_obj, HV_QSTR_colorspace);
    // As the depths already match, testing the destination covers the sources too. L8 needs 8
    // bits, the 16-bit colorspaces need 16, and RGB888 ends in the last branch and raises.
    if (colorspace == displayio_colorspace_t::L8) {
        if (dest->bits_per_value != 8) {
            hv_raise_ValueError(HV_ERROR_TEXT("For L8 colorspace, input bitmap must have 8 bits per pixel"));
        }
    } else if (is_rgb16(colorspace)) {
        if (dest->bits_per_value != 16) {
            hv_raise_ValueError(HV_ERROR_TEXT("For RGB colorspaces, input bitmap must have 16 bits per pixel"));
        }
    } else {
        hv_raise_ValueError(HV_ERROR_TEXT("Unsupported colorspace"));
    }
    // Stays null when no mask is given, which is how the blend call is told that there is none.
    displayio_bitmap_t *mask = nullptr;
    if (args[ARG_mask].u_obj != hv_const_none) {
        mask = bitmap_arg(args[ARG_mask].u_obj, HV_QSTR_mask);
        if (mask->bits_per_value != 8) {
            hv_raise_ValueError(HV_ERROR_TEXT("Mask bitmap must have 8 bits per pixel"));
        }
        if (mask->width != dest->width || mask->height != dest->height) {
            hv_raise_ValueError(HV_ERROR_TEXT("Mask bitmap size must match the other bitmaps"));
        }
    }
    // With neither factor given, both are 0.5.
    hv_float_t factor1 = args[ARG_factor_1].u_obj == hv_const_none
                             ? 0.5f
                             : hv_arg_validate_type_float(args[ARG_factor_1].u_obj, HV_QSTR_factor_1);
    // Defaults to the complement of factor1, so the two add up to 1: factor_1 = 0.25 gives 0.75.
    // The reverse does not hold: with only factor_2 given, factor1 stays at 0.5. This is why
    // factor1 has to be worked out first.
    hv_float_t factor2 = args[ARG_factor_2].u_obj == hv_const_none
                             ? 1.0f - factor1
                             : hv_arg_validate_type_float(args[ARG_factor_2].u_obj, HV_QSTR_factor_2);
    // The default is HV_OBJ_NULL and not None, so only an omitted argument selects Normal; an
    // explicit None goes to the enum lookup like any other object.
    bitmaptools_blendmode_t mode = args[ARG_blendmode].u_obj == HV_OBJ_NULL
                                       ? bitmaptools_blendmode_t::Normal
                                       : (bitmaptools_blendmode_t)ondrel_enum_value(
                                           &bitmaptools_blendmode_type, args[ARG_blendmode].u_obj, HV_QSTR_blendmode);
    bitmaptools_skip_t skip1 = skip_arg(args[ARG_skip1].u_obj);
    bitmaptools_skip_t skip2 = skip_arg(args[ARG_skip2].u_obj);
    common_hal_bitmaptools_alphablend(dest, source1, source2, colorspace, factor1, factor2, mode, skip1, skip2, mask);
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_KW(alphablend_obj, 0, alphablend);

// Converts a source bitmap in a given colorspace to a destination of the same size, with Atkinson
// as the algorithm when none is named. The two depths are checked separately, because they may
// differ.
hv_obj_t dither(size_t n_args, const hv_obj_t *pos_args, hv_map_t *kw_args) {
    enum { ARG_dest, ARG_source, ARG_source_colorspace, ARG_algorithm };
    static const hv_arg_t allowed[] = {
        {HV_QSTR_dest_bitmap, HV_ARG_OBJ | HV_ARG_REQUIRED, {.u_obj = HV_OBJ_NULL}},
        {HV_QSTR_source_bitmap, HV_ARG_OBJ | HV_ARG_REQUIRED, {.u_obj = HV_OBJ_NULL}},
        {HV_QSTR_source_colorspace, HV_ARG_OBJ | HV_ARG_REQUIRED, {.u_obj = HV_OBJ_NULL}},
        {HV_QSTR_algorithm, HV_ARG_OBJ, {.u_obj = HV_OBJ_NULL}},
    };
    hv_arg_val_t args[HV_ARRAY_SIZE(allowed)];
    hv_arg_parse_all(n_args, pos_args, kw_args, HV_ARRAY_SIZE(allowed), allowed, args);
    displayio_bitmap_t *dest = bitmap_arg(args[ARG_dest].u_obj, HV_QSTR_dest_bitmap);
    displayio_bitmap_t *source = bitmap_arg(args[ARG_source].u_obj, HV_QSTR_source_bitmap);
    displayio_colorspace_t colorspace = colorspace_arg(args[ARG_source_colorspace].u_obj, HV_QSTR_source_colorspace);
    bitmaptools_dither_algorithm_t algorithm =
        args[ARG_algorithm].u_obj == HV_OBJ_NULL
            ? bitmaptools_dither_algorithm_t::Atkinson
            : (bitmaptools_dither_algorithm_t)ondrel_enum_value(
                &bitmaptools_dither_algorithm_type, args[ARG_algorithm].u_obj, HV_QSTR_algorithm);
    if (source->width != dest->width || source->height != dest->height) {
        hv_raise_ValueError(HV_ERROR_TEXT("bitmap sizes must match"));
    }
    // The destination holds either two colours (1 bit) or 16-bit pixels; other depths are refused
    // whatever the source.
    if (dest->bits_per_value != 1 && dest->bits_per_value != 16) {
        hv_raise_ValueError(HV_ERROR_TEXT("source_bitmap must have value_count of 2 or 65536"));
    }
    // The colorspace describes the source alone, so only the source's depth is tested against it:
    // 8 bits for L8, 16 for the RGB ones. RGB888 raises in the last branch.
    if (colorspace == displayio_colorspace_t::L8) {
        if (source->bits_per_value != 8) {
            hv_raise_ValueError(HV_ERROR_TEXT("source_bitmap must have value_count of 8"));
        }
    } else if (is_rgb16(colorspace)) {
        if (source->bits_per_value != 16) {
            hv_raise_ValueError(HV_ERROR_TEXT("source_bitmap must have value_count of 65536"));
        }
    } else {
        hv_raise_ValueError(HV_ERROR_TEXT("unsupported colorspace for dither"));
    }
    common_hal_bitmaptools_dither(dest, source, colorspace, algorithm);
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_KW(dither_obj, 0, dither);

// Besides the functions, the table publishes the two enum types whose members alphablend and
// dither accept. A new function needs a row here to be reachable from Python.
const hv_rom_map_elem_t bitmaptools_module_globals_table[] = {
    {HV_ROM_QSTR(HV_QSTR___name__), HV_ROM_QSTR(HV_QSTR_bitmaptools)},
    {HV_ROM_QSTR(HV_QSTR_fill_region), HV_ROM_PTR(&fill_region_obj)},
    {HV_ROM_QSTR(HV_QSTR_draw_line), HV_ROM_PTR(&draw_line_obj)},
    {HV_ROM_QSTR(HV_QSTR_draw_polygon), HV_ROM_PTR(&draw_polygon_obj)},
    {HV_ROM_QSTR(HV_QSTR_draw_circle), HV_ROM_PTR(&draw_circle_obj)},
    {HV_ROM_QSTR(HV_QSTR_boundary_fill), HV_ROM_PTR(&boundary_fill_obj)},
    {HV_ROM_QSTR(HV_QSTR_replace_color), HV_ROM_PTR(&replace_color_obj)},
    {HV_ROM_QSTR(HV_QSTR_blit), HV_ROM_PTR(&blit_obj)},
    {HV_ROM_QSTR(HV_QSTR_rotozoom), HV_ROM_PTR(&rotozoom_obj)},
    {HV_ROM_QSTR(HV_QSTR_arrayblit), HV_ROM_PTR(&arrayblit_obj)},
    {HV_ROM_QSTR(HV_QSTR_readinto), HV_ROM_PTR(&readinto_obj)},
    {HV_ROM_QSTR(HV_QSTR_alphablend), HV_ROM_PTR(&alphablend_obj)},
    {HV_ROM_QSTR(HV_QSTR_dither), HV_ROM_PTR(&dither_obj)},
    {HV_ROM_QSTR(HV_QSTR_BlendMode), HV_ROM_PTR(&bitmaptools_blendmode_type)},
    {HV_ROM_QSTR(HV_QSTR_DitherAlgorithm), HV_ROM_PTR(&bitmaptools_dither_algorithm_type)},
};
HV_DEFINE_CONST_DICT(bitmaptools_module_globals, bitmaptools_module_globals_table);

}  // namespace

HV_DEFINE_BUILTIN_MODULE(hv_module_bitmaptools, bitmaptools_module_globals);
HV_REGISTER_MODULE(bitmaptools, hv_module_bitmaptools);
