// tilepalettemapper.TilePaletteMapper: construction, the bound grid's size, and each tile's mapping by
// position.
#include "shared-bindings/tilepalettemapper/TilePaletteMapper.h"

#include "py/argcheck.h"
#include "py/objfun.h"
#include "py/objslice.h"
#include "py/objtuple.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "shared-bindings/displayio/ColorConverter.h"
#include "shared-bindings/displayio/Palette.h"
#include "shared-bindings/displayio/TileGrid.h"
#include "shared-module/displayio/Palette.h"
#include "shared-module/tilepalettemapper/TilePaletteMapper.h"

namespace {

tilepalettemapper_tilepalettemapper_t *self_of(hv_obj_t self_in) {
    return (tilepalettemapper_tilepalettemapper_t *)HV_OBJ_TO_PTR(self_in);
}

// The shader must be a palette or a colour converter, the two kinds max_mapping_value knows how to
// bound. The check runs before the allocation. The tile grid is not an argument here; it can only
// be read back later through the tilegrid property.
hv_obj_t tilepalettemapper_make_new(const hv_obj_type_t *type, size_t n_args, size_t n_kw, const hv_obj_t *all_args) {
    enum { ARG_pixel_shader, ARG_input_color_count };
    static const hv_arg_t allowed[] = {
        {HV_QSTR_pixel_shader, HV_ARG_OBJ | HV_ARG_REQUIRED, {.u_obj = HV_OBJ_NULL}},
        {HV_QSTR_input_color_count, HV_ARG_INT | HV_ARG_REQUIRED, {.u_int = 0}},
    };
    hv_arg_val_t args[HV_ARRAY_SIZE(allowed)];
    hv_arg_parse_all_kw_array(n_args, n_kw, all_args, HV_ARRAY_SIZE(allowed), allowed, args);
    hv_obj_t shader = args[ARG_pixel_shader].u_obj;
    if (!hv_obj_is_type(shader, &displayio_palette_type) && !hv_obj_is_type(shader, &displayio_colorconverter_type)) {
        hv_raise_TypeError_varg(HV_ERROR_TEXT("unsupported %q type"), HV_QSTR_pixel_shader);
    }
    tilepalettemapper_tilepalettemapper_t *self = hv_obj_malloc(tilepalettemapper_tilepalettemapper_t, type);
    common_hal_tilepalettemapper_tilepalettemapper_construct(self, shader, (uint16_t)args[ARG_input_color_count].u_int);
    return HV_OBJ_FROM_PTR(self);
}

hv_obj_t tilepalettemapper_get_width(hv_obj_t self_in) {
    return HV_OBJ_NEW_SMALL_INT(common_hal_tilepalettemapper_tilepalettemapper_get_width(self_of(self_in)));
}
HV_DEFINE_CONST_FUN_OBJ_1(tilepalettemapper_get_width_obj, tilepalettemapper_get_width);
// Size, shader and grid are all read only from Python; the mapping entries, reached by subscript,
// are what a script can change.
const hv_obj_property_t tilepalettemapper_width_obj = {
    {&hv_type_property}, {HV_ROM_PTR(&tilepalettemapper_get_width_obj), hv_const_none, hv_const_none}};

hv_obj_t tilepalettemapper_get_height(hv_obj_t self_in) {
    return HV_OBJ_NEW_SMALL_INT(common_hal_tilepalettemapper_tilepalettemapper_get_height(self_of(self_in)));
}
HV_DEFINE_CONST_FUN_OBJ_1(tilepalettemapper_get_height_obj, tilepalettemapper_get_height);
const hv_obj_property_t tilepalettemapper_height_obj = {
    {&hv_type_property}, {HV_ROM_PTR(&tilepalettemapper_get_height_obj), hv_const_none, hv_const_none}};

hv_obj_t tilepalettemapper_get_pixel_shader(hv_obj_t self_in) {
    return common_hal_tilepalettemapper_tilepalettemapper_get_pixel_shader(self_of(self_in));
}
HV_DEFINE_CONST_FUN_OBJ_1(tilepalettemapper_get_pixel_shader_obj, tilepalettemapper_get_pixel_shader);
const hv_obj_property_t tilepalettemapper_pixel_shader_obj = {
    {&hv_type_property}, {HV_ROM_PTR(&tilepalettemapper_get_pixel_shader_obj), hv_const_none, hv_const_none}};

hv_obj_t tilepalettemapper_get_tilegrid(hv_obj_t self_in) {
    return common_hal_tilepalettemapper_tilepalettemapper_get_tilegrid(self_of(self_in));
}
HV_DEFINE_CONST_FUN_OBJ_1(tilepalettemapper_get_tilegrid_obj, tilepalettemapper_get_tilegrid);
const hv_obj_property_t tilepalettemapper_tilegrid_obj = {
    {&hv_type_property}, {HV_ROM_PTR(&tilepalettemapper_get_tilegrid_obj), hv_const_none, hv_const_none}};

// The largest output value a mapping entry may hold: a palette index, or an RGB888 colour for a converter.
hv_int_t max_mapping_value(tilepalettemapper_tilepalettemapper_t *self) {
    // The limit is looked up at each store, so it follows the palette's present length: a palette
    // of 4 colours allows 0 to 3, while a converter allows 0 to 16777215.
    if (hv_obj_is_type(self->pixel_shader, &displayio_palette_type)) {
        return (hv_int_t)common_hal_displayio_palette_get_len((displayio_palette_t *)HV_OBJ_TO_PTR(self->pixel_shader))
               - 1;
    }
    return 0xFFFFFF;
}

// One function serves all three subscript forms, told apart by value: HV_OBJ_NULL is a deletion,
// HV_OBJ_SENTINEL a read, and anything else the sequence to store.
hv_obj_t tilepalettemapper_subscr(hv_obj_t self_in, hv_obj_t index, hv_obj_t value) {
    tilepalettemapper_tilepalettemapper_t *self = self_of(self_in);
    // Slices are refused first, so reading, storing and deleting one all give the same error.
    if (hv_obj_is_type(index, &hv_type_slice)) {
        hv_raise_NotImplementedError(HV_ERROR_TEXT("Slices not supported"));
    }
    if (value == HV_OBJ_NULL) {
        return HV_OBJ_NULL;  // the runtime's unsupported-deletion error
    }
    uint16_t x, y;
    // Reads and stores share this step, so both accept the same index forms and the same bounds.
    // The mapping pointer then addresses the tile's own run of input_color_count entries, which
    // are modified in place.
    displayio_tile_position_from_index(index, self->width_in_tiles, self->height_in_tiles, &x, &y);
    uint32_t *mapping = common_hal_tilepalettemapper_tilepalettemapper_get_mapping(self, x, y);
    if (value == HV_OBJ_SENTINEL) {
        // The tuple is created without items and filled from the mapping. It always has
        // input_color_count entries, however few were last assigned, and it is a snapshot: later
        // stores do not alter it.
        hv_obj_tuple_t *t = (hv_obj_tuple_t *)HV_OBJ_TO_PTR(hv_obj_new_tuple(self->input_color_count, nullptr));
        for (size_t i = 0; i < self->input_color_count; i++) {
            t->items[i] = hv_obj_new_int_from_uint(mapping[i]);
        }
        return HV_OBJ_FROM_PTR(t);
    }
    size_t len;
    hv_obj_t *items;
    hv_obj_get_array(value, &len, &items);
    // A sequence shorter than the colour count is allowed and changes only the leading entries.
    // With a count of 4, storing (5, 6) sets entries 0 and 1 and leaves 2 and 3 as they were. Five
    // values would raise.
    hv_arg_validate_int_range((hv_int_t)len, 0, self->input_color_count, HV_QSTR_mapping_length);
    hv_int_t max = max_mapping_value(self);
    // Every entry is checked before any is stored, so a bad list changes nothing.
    for (size_t i = 0; i < len; i++) {
        hv_arg_validate_int_range(
            hv_arg_validate_type_int(items[i], HV_QSTR_mapping_value), 0, max, HV_QSTR_mapping_value);
    }
    for (size_t i = 0; i < len; i++) {
        // The first loop has already confined each value to 0 to max, so the conversion to
        // unsigned loses nothing.
        mapping[i] = (uint32_t)hv_obj_get_int(items[i]);
    }
    // The entries were written straight through the pointer, so the mapper has to be told which
    // tile changed. The call follows the stores so that the new values are in place by then. An
    // empty sequence gets here too.
    tilepalettemapper_tilepalettemapper_mapping_changed(self, x, y);
    return hv_const_none;
}

const hv_rom_map_elem_t tilepalettemapper_locals_table[] = {
    {HV_ROM_QSTR(HV_QSTR_width), HV_ROM_PTR(&tilepalettemapper_width_obj)},
    {HV_ROM_QSTR(HV_QSTR_height), HV_ROM_PTR(&tilepalettemapper_height_obj)},
    {HV_ROM_QSTR(HV_QSTR_pixel_shader), HV_ROM_PTR(&tilepalettemapper_pixel_shader_obj)},
    {HV_ROM_QSTR(HV_QSTR_tilegrid), HV_ROM_PTR(&tilepalettemapper_tilegrid_obj)},
};
HV_DEFINE_CONST_DICT(tilepalettemapper_locals_dict, tilepalettemapper_locals_table);

}  // namespace

// The subscr slot is what makes mapper[index] work; the locals hold nothing but properties.
HV_DEFINE_CONST_OBJ_TYPE(tilepalettemapper_tilepalettemapper_type, HV_QSTR_TilePaletteMapper,
    TYPEFLAG_SPECIAL_ACCESSORS, make_new, tilepalettemapper_make_new, subscr, tilepalettemapper_subscr, locals_dict,
    &tilepalettemapper_locals_dict);
