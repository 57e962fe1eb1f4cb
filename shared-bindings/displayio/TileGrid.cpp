// displayio.TileGrid: construction with its checks, position, flips and transposition, the shader and
// bitmap, hit testing and tile indices by grid position.
#include "shared-bindings/displayio/TileGrid.h"

#include "py/argcheck.h"
#include "py/objfun.h"
#include "py/objslice.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "shared-bindings/displayio/Bitmap.h"
#include "shared-bindings/displayio/ColorConverter.h"
#include "shared-bindings/displayio/OnDiskBitmap.h"
#include "shared-bindings/displayio/Palette.h"
#include "shared-bindings/tilepalettemapper/TilePaletteMapper.h"
#include "shared-module/displayio/Bitmap.h"
#include "shared-module/displayio/OnDiskBitmap.h"
#include "shared-module/displayio/TileGrid.h"

namespace {

// The native grid of a TileGrid or of an instance of a Python subclass.
displayio_tilegrid_t *native(hv_obj_t self_in) {
    // This finds the built-in part inside the object, so methods accept both a plain TileGrid and
    // an instance of a Python class derived from it.
    hv_obj_t n = hv_obj_cast_to_native_base(self_in, HV_OBJ_FROM_PTR(&displayio_tilegrid_type));
    // Null means the object has no TileGrid among its bases, which can happen when a method is
    // taken from the class and called on something else.
    if (n == HV_OBJ_NULL) {
        hv_raise_ValueError_varg(HV_ERROR_TEXT("Must be a %q subclass."), HV_QSTR_TileGrid);
    }
    // A subclass instance exists before its base constructor has run, so this check has to come
    // before the pointer is handed out and its fields are read.
    hv_obj_assert_native_inited(n);
    return (displayio_tilegrid_t *)HV_OBJ_TO_PTR(n);
}

// Tests for the same two types that checked_bitmap_size accepts, but answers false instead of
// raising. The two lists must stay in step, or the bitmap setter would skip its size check for a
// type that has a size.
bool is_pixel_source(hv_obj_t bitmap) {
    return hv_obj_is_type(bitmap, &displayio_bitmap_type) || hv_obj_is_type(bitmap, &displayio_ondiskbitmap_type);
}

// The size of a Bitmap or OnDiskBitmap; TypeError naming "bitmap" for anything else.
void checked_bitmap_size(hv_obj_t bitmap, uint16_t *width, uint16_t *height) {
    // The type test must come before the cast, because the two bitmap structs are read through
    // different accessors.
    if (hv_obj_is_type(bitmap, &displayio_bitmap_type)) {
        displayio_bitmap_t *b = (displayio_bitmap_t *)HV_OBJ_TO_PTR(bitmap);
        *width = common_hal_displayio_bitmap_get_width(b);
        *height = common_hal_displayio_bitmap_get_height(b);
    } else if (hv_obj_is_type(bitmap, &displayio_ondiskbitmap_type)) {
        displayio_ondiskbitmap_t *b = (displayio_ondiskbitmap_t *)HV_OBJ_TO_PTR(bitmap);
        *width = common_hal_displayio_ondiskbitmap_get_width(b);
        *height = common_hal_displayio_ondiskbitmap_get_height(b);
    } else {
        // On this path width and height are left unwritten. Callers use them straight after the
        // call and rely on the raise not returning.
        hv_raise_TypeError_varg(HV_ERROR_TEXT("unsupported %q type"), HV_QSTR_bitmap);
    }
}

// Hands the shader back unchanged when it is a Palette, ColorConverter or TilePaletteMapper, so
// the check can be written inside the call that stores it. The constructor and the property setter
// share it and so accept the same set.
hv_obj_t checked_shader(hv_obj_t shader) {
    if (!hv_obj_is_type(shader, &displayio_palette_type) && !hv_obj_is_type(shader, &displayio_colorconverter_type)
        && !hv_obj_is_type(shader, &tilepalettemapper_tilepalettemapper_type)) {
        hv_raise_TypeError_varg(HV_ERROR_TEXT("unsupported %q type"), HV_QSTR_pixel_shader);
    }
    return shader;
}

// Parses the arguments, checks bitmap and shader, settles the tile size and only then allocates
// the object. Everything that this function itself rejects is rejected before a half-built grid
// can exist.
hv_obj_t tilegrid_make_new(const hv_obj_type_t *type, size_t n_args, size_t n_kw, const hv_obj_t *all_args) {
    // These values index the parsed results, so their order must match the rows of the table
    // below.
    enum {
        ARG_bitmap,
        ARG_pixel_shader,
        ARG_width,
        ARG_height,
        ARG_tile_width,
        ARG_tile_height,
        ARG_default_tile,
        ARG_x,
        ARG_y
    };
    // Only the bitmap may be passed by position. The grid defaults to one tile by one tile, and a
    // tile size of 0 stands for the full bitmap size, so a call with just bitmap and pixel_shader
    // shows the whole bitmap once.
    static const hv_arg_t allowed[] = {
        {HV_QSTR_bitmap, HV_ARG_REQUIRED | HV_ARG_OBJ, {.u_obj = HV_OBJ_NULL}},
        {HV_QSTR_pixel_shader, HV_ARG_OBJ | HV_ARG_KW_ONLY | HV_ARG_REQUIRED, {.u_obj = HV_OBJ_NULL}},
        {HV_QSTR_width, HV_ARG_INT | HV_ARG_KW_ONLY, {.u_int = 1}},
        {HV_QSTR_height, HV_ARG_INT | HV_ARG_KW_ONLY, {.u_int = 1}},
        {HV_QSTR_tile_width, HV_ARG_INT | HV_ARG_KW_ONLY, {.u_int = 0}},
        {HV_QSTR_tile_height, HV_ARG_INT | HV_ARG_KW_ONLY, {.u_int = 0}},
        {HV_QSTR_default_tile, HV_ARG_INT | HV_ARG_KW_ONLY, {.u_int = 0}},
        {HV_QSTR_x, HV_ARG_INT | HV_ARG_KW_ONLY, {.u_int = 0}},
        {HV_QSTR_y, HV_ARG_INT | HV_ARG_KW_ONLY, {.u_int = 0}},
    };
    hv_arg_val_t args[HV_ARRAY_SIZE(allowed)];
    hv_arg_parse_all_kw_array(n_args, n_kw, all_args, HV_ARRAY_SIZE(allowed), allowed, args);
    hv_obj_t bitmap = args[ARG_bitmap].u_obj;
    uint16_t bitmap_width, bitmap_height;
    // This must run before the tile size is settled, since the defaults and the division checks
    // both need the bitmap size.
    checked_bitmap_size(bitmap, &bitmap_width, &bitmap_height);
    hv_obj_t shader = checked_shader(args[ARG_pixel_shader].u_obj);
    uint16_t tile_width = (uint16_t)args[ARG_tile_width].u_int;
    uint16_t tile_height = (uint16_t)args[ARG_tile_height].u_int;
    // For a bitmap 96 pixels wide, leaving out tile_width gives tiles 96 wide and therefore a
    // single column of tiles in the bitmap.
    if (tile_width == 0) {
        tile_width = bitmap_width;
    }
    if (tile_height == 0) {
        tile_height = bitmap_height;
    }
    // A bitmap without columns or rows has no tile size that divides it.
    if (tile_width == 0 || bitmap_width % tile_width != 0) {
        hv_raise_ValueError(HV_ERROR_TEXT("Tile width must exactly divide bitmap width"));
    }
    // The zero test stands first so that the remainder is never taken with a zero divisor. A
    // height of 64 with tiles of 8 passes, while tiles of 24 leave a remainder of 16 and raise.
    if (tile_height == 0 || bitmap_height % tile_height != 0) {
        hv_raise_ValueError(HV_ERROR_TEXT("Tile height must exactly divide bitmap height"));
    }
    displayio_tilegrid_t *self = hv_obj_malloc(displayio_tilegrid_t, type);
    // The numbers come in pairs with different units: tiles in the bitmap, then after the shader
    // the grid size in tiles, the tile size in pixels, and the position. A 96 x 64 bitmap with 16
    // x 8 tiles passes 6 and 8 first. Swapped arguments would still compile, as they are all plain
    // integers.
    common_hal_displayio_tilegrid_construct(self, bitmap, bitmap_width / tile_width, bitmap_height / tile_height,
        shader, (uint16_t)args[ARG_width].u_int, (uint16_t)args[ARG_height].u_int, tile_width, tile_height,
        (uint16_t)args[ARG_x].u_int, (uint16_t)args[ARG_y].u_int, (uint16_t)args[ARG_default_tile].u_int);
    return HV_OBJ_FROM_PTR(self);
}

// A read/write bool property over a getter and setter of the portable layer.
#define TILEGRID_BOOL_PROPERTY(name) \
    hv_obj_t tilegrid_get_##name(hv_obj_t self_in) { \
        return hv_obj_new_bool(common_hal_displayio_tilegrid_get_##name(native(self_in))); \
    } \
    HV_DEFINE_CONST_FUN_OBJ_1(tilegrid_get_##name##_obj, tilegrid_get_##name); \
    hv_obj_t tilegrid_set_##name(hv_obj_t self_in, hv_obj_t value) { \
        common_hal_displayio_tilegrid_set_##name(native(self_in), hv_obj_is_true(value)); \
        return hv_const_none; \
    } \
    HV_DEFINE_CONST_FUN_OBJ_2(tilegrid_set_##name##_obj, tilegrid_set_##name); \
    const hv_obj_property_t tilegrid_##name##_obj = {{&hv_type_property}, \
        {HV_ROM_PTR(&tilegrid_get_##name##_obj), HV_ROM_PTR(&tilegrid_set_##name##_obj), hv_const_none}};

// Each use pastes the name into the getter, the setter, their function objects and the property,
// so the portable layer must have get and set functions ending in exactly that name. The setter
// goes by truth value, so 0, None and an empty list count as false.
TILEGRID_BOOL_PROPERTY(hidden)
TILEGRID_BOOL_PROPERTY(flip_x)
TILEGRID_BOOL_PROPERTY(flip_y)
TILEGRID_BOOL_PROPERTY(transpose_xy)

hv_obj_t tilegrid_get_x(hv_obj_t self_in) {
    return HV_OBJ_NEW_SMALL_INT(common_hal_displayio_tilegrid_get_x(native(self_in)));
}
HV_DEFINE_CONST_FUN_OBJ_1(tilegrid_get_x_obj, tilegrid_get_x);
// The value is converted to an integer before the portable layer is called, so an object that
// cannot be converted raises and leaves the position as it was.
hv_obj_t tilegrid_set_x(hv_obj_t self_in, hv_obj_t x) {
    common_hal_displayio_tilegrid_set_x(native(self_in), hv_obj_get_int(x));
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_2(tilegrid_set_x_obj, tilegrid_set_x);
// The three entries are getter, setter and deleter; None in the last place means the attribute
// cannot be deleted.
const hv_obj_property_t tilegrid_x_obj = {
    {&hv_type_property}, {HV_ROM_PTR(&tilegrid_get_x_obj), HV_ROM_PTR(&tilegrid_set_x_obj), hv_const_none}};

hv_obj_t tilegrid_get_y(hv_obj_t self_in) {
    return HV_OBJ_NEW_SMALL_INT(common_hal_displayio_tilegrid_get_y(native(self_in)));
}
HV_DEFINE_CONST_FUN_OBJ_1(tilegrid_get_y_obj, tilegrid_get_y);
hv_obj_t tilegrid_set_y(hv_obj_t self_in, hv_obj_t y) {
    common_hal_displayio_tilegrid_set_y(native(self_in), hv_obj_get_int(y));
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_2(tilegrid_set_y_obj, tilegrid_set_y);
const hv_obj_property_t tilegrid_y_obj = {
    {&hv_type_property}, {HV_ROM_PTR(&tilegrid_get_y_obj), HV_ROM_PTR(&tilegrid_set_y_obj), hv_const_none}};

// A read-only int property.
#define TILEGRID_SIZE_PROPERTY(name, getter) \
    hv_obj_t tilegrid_get_##name(hv_obj_t self_in) { return HV_OBJ_NEW_SMALL_INT(getter(native(self_in))); } \
    HV_DEFINE_CONST_FUN_OBJ_1(tilegrid_get_##name##_obj, tilegrid_get_##name); \
    const hv_obj_property_t tilegrid_##name##_obj = { \
        {&hv_type_property}, {HV_ROM_PTR(&tilegrid_get_##name##_obj), hv_const_none, hv_const_none}};

// With None in the setter place these can be read but not assigned. Here the getter is passed by
// its full name, unlike in the bool macro. Grid width and height count tiles, while the tile sizes
// are in pixels.
TILEGRID_SIZE_PROPERTY(width, common_hal_displayio_tilegrid_get_width)
TILEGRID_SIZE_PROPERTY(height, common_hal_displayio_tilegrid_get_height)
TILEGRID_SIZE_PROPERTY(tile_width, common_hal_displayio_tilegrid_get_tile_width)
TILEGRID_SIZE_PROPERTY(tile_height, common_hal_displayio_tilegrid_get_tile_height)

hv_obj_t tilegrid_contains(hv_obj_t self_in, hv_obj_t touch_tuple) {
    displayio_tilegrid_t *self = native(self_in);
    hv_obj_t *items;
    // The sequence must have exactly three items, though only the first two are used as x and y. A
    // plain (x, y) pair is rejected here.
    hv_obj_get_array_fixed_n(touch_tuple, 3, &items);
    uint16_t x = (uint16_t)hv_obj_get_int(items[0]);
    uint16_t y = (uint16_t)hv_obj_get_int(items[1]);
    return hv_obj_new_bool(common_hal_displayio_tilegrid_contains(self, x, y));
}
HV_DEFINE_CONST_FUN_OBJ_2(tilegrid_contains_obj, tilegrid_contains);

hv_obj_t tilegrid_get_pixel_shader(hv_obj_t self_in) {
    return common_hal_displayio_tilegrid_get_pixel_shader(native(self_in));
}
HV_DEFINE_CONST_FUN_OBJ_1(tilegrid_get_pixel_shader_obj, tilegrid_get_pixel_shader);
// The grid is resolved before the shader is checked, and the shader is checked before it is
// stored, so a wrong type raises and the old shader stays in place.
hv_obj_t tilegrid_set_pixel_shader(hv_obj_t self_in, hv_obj_t shader) {
    displayio_tilegrid_t *self = native(self_in);
    common_hal_displayio_tilegrid_set_pixel_shader(self, checked_shader(shader));
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_2(tilegrid_set_pixel_shader_obj, tilegrid_set_pixel_shader);
const hv_obj_property_t tilegrid_pixel_shader_obj = {{&hv_type_property},
    {HV_ROM_PTR(&tilegrid_get_pixel_shader_obj), HV_ROM_PTR(&tilegrid_set_pixel_shader_obj), hv_const_none}};

hv_obj_t tilegrid_get_bitmap(hv_obj_t self_in) { return common_hal_displayio_tilegrid_get_bitmap(native(self_in)); }
HV_DEFINE_CONST_FUN_OBJ_1(tilegrid_get_bitmap_obj, tilegrid_get_bitmap);
// Swaps the bitmap for one of equal size. The counts of tiles were worked out from the size at
// construction, and an equal size keeps them and the stored tile indices valid.
hv_obj_t tilegrid_set_bitmap(hv_obj_t self_in, hv_obj_t bitmap) {
    displayio_tilegrid_t *self = native(self_in);
    uint16_t width, height;
    checked_bitmap_size(bitmap, &width, &height);
    hv_obj_t old = common_hal_displayio_tilegrid_get_bitmap(self);
    // The bitmap now held is tested first because checked_bitmap_size would raise a TypeError
    // about it, although the new bitmap is the one being assigned. If it is neither type, there is
    // no size to compare and the new one is accepted.
    if (is_pixel_source(old)) {
        uint16_t old_width, old_height;
        checked_bitmap_size(old, &old_width, &old_height);
        // Both sides must match: replacing 96 x 64 with 64 x 96 raises even though the number of
        // pixels is the same.
        if (old_width != width || old_height != height) {
            hv_raise_ValueError(HV_ERROR_TEXT("New bitmap must be same size as old bitmap"));
        }
    }
    common_hal_displayio_tilegrid_set_bitmap(self, bitmap);
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_2(tilegrid_set_bitmap_obj, tilegrid_set_bitmap);
const hv_obj_property_t tilegrid_bitmap_obj = {
    {&hv_type_property}, {HV_ROM_PTR(&tilegrid_get_bitmap_obj), HV_ROM_PTR(&tilegrid_set_bitmap_obj), hv_const_none}};

// One function serves loading, storing and deleting. The value tells them apart: null for a
// deletion, the sentinel for a load, and otherwise the object to store.
hv_obj_t tilegrid_subscr(hv_obj_t self_in, hv_obj_t index, hv_obj_t value) {
    displayio_tilegrid_t *self = native(self_in);
    // Slices are turned away first, as the position helper would otherwise try to read one as a
    // sequence of two integers.
    if (hv_obj_is_type(index, &hv_type_slice)) {
        hv_raise_NotImplementedError(HV_ERROR_TEXT("Slices not supported"));
    }
    if (value == HV_OBJ_NULL) {
        return HV_OBJ_NULL;  // the runtime's unsupported-deletion error
    }
    uint16_t x, y;
    // Bounds are checked here for loads and stores alike, so the tile calls below receive a
    // position inside the grid.
    displayio_tile_position_from_index(index, self->width_in_tiles, self->height_in_tiles, &x, &y);
    if (value == HV_OBJ_SENTINEL) {
        return HV_OBJ_NEW_SMALL_INT(common_hal_displayio_tilegrid_get_tile(self, x, y));
    }
    // Tile indices start at 0, so a bitmap cut into 48 tiles accepts 0 to 47. The check is made on
    // the full integer before it is narrowed to 16 bits; otherwise 65536 would pass as tile 0.
    hv_int_t tile = hv_arg_validate_int_range(hv_obj_get_int(value), 0, self->tiles_in_bitmap - 1, HV_QSTR_tile);
    common_hal_displayio_tilegrid_set_tile(self, x, y, (uint16_t)tile);
    return hv_const_none;
}

// Properties and methods share this table. An accessor defined above becomes reachable from Python
// only through its row here.
const hv_rom_map_elem_t tilegrid_locals_table[] = {
    {HV_ROM_QSTR(HV_QSTR_hidden), HV_ROM_PTR(&tilegrid_hidden_obj)},
    {HV_ROM_QSTR(HV_QSTR_x), HV_ROM_PTR(&tilegrid_x_obj)},
    {HV_ROM_QSTR(HV_QSTR_y), HV_ROM_PTR(&tilegrid_y_obj)},
    {HV_ROM_QSTR(HV_QSTR_width), HV_ROM_PTR(&tilegrid_width_obj)},
    {HV_ROM_QSTR(HV_QSTR_height), HV_ROM_PTR(&tilegrid_height_obj)},
    {HV_ROM_QSTR(HV_QSTR_tile_width), HV_ROM_PTR(&tilegrid_tile_width_obj)},
    {HV_ROM_QSTR(HV_QSTR_tile_height), HV_ROM_PTR(&tilegrid_tile_height_obj)},
    {HV_ROM_QSTR(HV_QSTR_flip_x), HV_ROM_PTR(&tilegrid_flip_x_obj)},
    {HV_ROM_QSTR(HV_QSTR_flip_y), HV_ROM_PTR(&tilegrid_flip_y_obj)},
    {HV_ROM_QSTR(HV_QSTR_transpose_xy), HV_ROM_PTR(&tilegrid_transpose_xy_obj)},
    {HV_ROM_QSTR(HV_QSTR_contains), HV_ROM_PTR(&tilegrid_contains_obj)},
    {HV_ROM_QSTR(HV_QSTR_pixel_shader), HV_ROM_PTR(&tilegrid_pixel_shader_obj)},
    {HV_ROM_QSTR(HV_QSTR_bitmap), HV_ROM_PTR(&tilegrid_bitmap_obj)},
};
HV_DEFINE_CONST_DICT(tilegrid_locals_dict, tilegrid_locals_table);

}  // namespace

// Both forms of index end in one bounds check. Starting from (0, 0) matters for a grid of width 0:
// the division is skipped, and 0 >= 0 then raises the IndexError.
void displayio_tile_position_from_index(hv_obj_t index, uint16_t width, uint16_t height, uint16_t *x, uint16_t *y) {
    *x = 0;
    *y = 0;
    if (hv_obj_is_small_int(index)) {
        // Tiles are numbered row by row. With 5 columns and 4 rows, index 13 gives x = 3 and y =
        // 2, and index 20 gives y = 4, which is out of bounds. Index -1 leaves a remainder of -1,
        // which becomes 65535 as uint16 and is rejected, so it does not count from the end.
        hv_int_t i = hv_obj_small_int_value(index);
        if (width != 0) {
            *x = (uint16_t)(i % width);
            *y = (uint16_t)(i / width);
        }
    } else {
        hv_obj_t *items;
        // Anything but exactly two items raises here, before either coordinate is written.
        hv_obj_get_array_fixed_n(index, 2, &items);
        *x = (uint16_t)hv_obj_get_int(items[0]);
        *y = (uint16_t)hv_obj_get_int(items[1]);
    }
    // One comparison per axis is enough because the unsigned coordinates cannot be below zero.
    if (*x >= width || *y >= height) {
        hv_raise_IndexError(HV_ERROR_TEXT("Tile index out of bounds"));
    }
}

// The subscr slot is what makes grid[i] and grid[x, y] work, and the locals table supplies the
// properties and contains().
HV_DEFINE_CONST_OBJ_TYPE(displayio_tilegrid_type, HV_QSTR_TileGrid, TYPEFLAG_SPECIAL_ACCESSORS, make_new,
    tilegrid_make_new, subscr, tilegrid_subscr, locals_dict, &tilegrid_locals_dict);
