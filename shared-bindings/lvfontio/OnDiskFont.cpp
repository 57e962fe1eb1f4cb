// lvfontio.OnDiskFont(file_path, max_glyphs=100): the font file is opened and its tables read at once;
// glyphs are read when the terminal first shows them.
#include "shared-bindings/lvfontio/OnDiskFont.h"

#include "py/argcheck.h"
#include "py/objfun.h"
#include "py/objstr.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "shared-module/lvfontio/OnDiskFont.h"

namespace {

// Exposes a font file to scripts as an object with a bitmap property, a bounding box and deinit().
// The constructor checks the path and the glyph limit, allocates the object and lets the
// common-hal code open the file. Both read accessors go through open_font, which raises once the
// font has been deinited, so they never reach the common-hal getters with a closed font. deinit()
// goes straight to the common-hal call without that check.
lvfontio_ondiskfont_t *open_font(hv_obj_t self_in) {
    lvfontio_ondiskfont_t *self = (lvfontio_ondiskfont_t *)HV_OBJ_TO_PTR(self_in);
    if (common_hal_lvfontio_ondiskfont_deinited(self)) {
        raise_deinited_error();
    }
    return self;
}

hv_obj_t ondiskfont_make_new(const hv_obj_type_t *type, size_t n_args, size_t n_kw, const hv_obj_t *all_args) {
    enum { ARG_file_path, ARG_max_glyphs };
    static const hv_arg_t allowed[] = {
        {HV_QSTR_file_path, HV_ARG_OBJ | HV_ARG_REQUIRED, {.u_obj = HV_OBJ_NULL}},
        {HV_QSTR_max_glyphs, HV_ARG_INT, {.u_int = 100}},
    };
    hv_arg_val_t args[HV_ARRAY_SIZE(allowed)];
    hv_arg_parse_all_kw_array(n_args, n_kw, all_args, HV_ARRAY_SIZE(allowed), allowed, args);
    hv_obj_t path = args[ARG_file_path].u_obj;
    // Only a str is taken as the path; the TypeError names the type that was passed instead.
    if (!hv_obj_is_str(path)) {
        hv_raise_TypeError_varg(HV_ERROR_TEXT("%q must be of type %q, not %q"), HV_QSTR_file_path, HV_QSTR_str,
            (qstr)hv_obj_get_type(path)->name);
    }
    // The limits match the uint16_t the value is narrowed to below: 0 and 65536 both raise, and
    // 65535 passes unchanged.
    hv_int_t max_glyphs = hv_arg_validate_int_range(args[ARG_max_glyphs].u_int, 1, UINT16_MAX, HV_QSTR_max_glyphs);
    // Allocation waits until both arguments have passed, so a bad argument costs no object.
    lvfontio_ondiskfont_t *self = hv_obj_malloc(lvfontio_ondiskfont_t, type);
    common_hal_lvfontio_ondiskfont_construct(self, hv_obj_str_get_str(path), (uint16_t)max_glyphs, true);
    // The field is set only once construct has returned, so construct itself must work from the C
    // string it is given.
    self->file_path = path;
    return HV_OBJ_FROM_PTR(self);
}

hv_obj_t ondiskfont_get_bitmap(hv_obj_t self_in) {
    return common_hal_lvfontio_ondiskfont_get_bitmap(open_font(self_in));
}
HV_DEFINE_CONST_FUN_OBJ_1(ondiskfont_get_bitmap_obj, ondiskfont_get_bitmap);
// The three entries are getter, setter and deleter; None in the last two makes bitmap read-only.
const hv_obj_property_t ondiskfont_bitmap_obj = {
    {&hv_type_property}, {HV_ROM_PTR(&ondiskfont_get_bitmap_obj), hv_const_none, hv_const_none}};

hv_obj_t ondiskfont_get_bounding_box(hv_obj_t self_in) {
    uint16_t width, height;
    common_hal_lvfontio_ondiskfont_get_dimensions(open_font(self_in), &width, &height);
    // The order is width, then height. Both are 16-bit values, so they fit small integers without
    // a range check.
    hv_obj_t box[2] = {HV_OBJ_NEW_SMALL_INT(width), HV_OBJ_NEW_SMALL_INT(height)};
    return hv_obj_new_tuple(2, box);
}
HV_DEFINE_CONST_FUN_OBJ_1(ondiskfont_get_bounding_box_obj, ondiskfont_get_bounding_box);

hv_obj_t ondiskfont_deinit(hv_obj_t self_in) {
    // Because open_font is not used here, a second deinit() does not raise the deinited error from
    // this function but reaches the common-hal call again.
    common_hal_lvfontio_ondiskfont_deinit((lvfontio_ondiskfont_t *)HV_OBJ_TO_PTR(self_in));
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_1(ondiskfont_deinit_obj, ondiskfont_deinit);

const hv_rom_map_elem_t ondiskfont_locals_table[] = {
    {HV_ROM_QSTR(HV_QSTR_bitmap), HV_ROM_PTR(&ondiskfont_bitmap_obj)},
    {HV_ROM_QSTR(HV_QSTR_get_bounding_box), HV_ROM_PTR(&ondiskfont_get_bounding_box_obj)},
    {HV_ROM_QSTR(HV_QSTR_deinit), HV_ROM_PTR(&ondiskfont_deinit_obj)},
};
HV_DEFINE_CONST_DICT(ondiskfont_locals_dict, ondiskfont_locals_table);

}  // namespace

HV_DEFINE_CONST_OBJ_TYPE(lvfontio_ondiskfont_type, HV_QSTR_OnDiskFont, TYPEFLAG_SPECIAL_ACCESSORS, make_new,
    ondiskfont_make_new, locals_dict, &ondiskfont_locals_dict);
