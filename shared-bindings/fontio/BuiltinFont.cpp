// fontio.BuiltinFont: the font's bitmap, its cell size and its glyphs by code point.
#include "shared-bindings/fontio/BuiltinFont.h"

#include "py/argcheck.h"
#include "py/objfun.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "shared-module/fontio/BuiltinFont.h"

namespace {

// Exposes a built-in font to Python as a thin layer: each accessor turns the object into the
// native font through this cast and passes the call on to the portable layer. The font is handled
// as const throughout, so nothing here changes it. The cast makes no type check of its own.
const fontio_builtinfont_t *self_of(hv_obj_t self_in) { return (const fontio_builtinfont_t *)HV_OBJ_TO_PTR(self_in); }

hv_obj_t builtinfont_get_bitmap(hv_obj_t self_in) { return common_hal_fontio_builtinfont_get_bitmap(self_of(self_in)); }
HV_DEFINE_CONST_FUN_OBJ_1(builtinfont_get_bitmap_obj, builtinfont_get_bitmap);
const hv_obj_property_t builtinfont_bitmap_obj = {
    {&hv_type_property}, {HV_ROM_PTR(&builtinfont_get_bitmap_obj), hv_const_none, hv_const_none}};

hv_obj_t builtinfont_get_bounding_box(hv_obj_t self_in) {
    return common_hal_fontio_builtinfont_get_bounding_box(self_of(self_in));
}
HV_DEFINE_CONST_FUN_OBJ_1(builtinfont_get_bounding_box_obj, builtinfont_get_bounding_box);

hv_obj_t builtinfont_get_glyph(hv_obj_t self_in, hv_obj_t codepoint) {
    // A value that is not an integer raises here, with the argument named in the error.
    hv_int_t c = hv_arg_validate_type_int(codepoint, HV_QSTR_codepoint);
    // No font has a glyph for a negative code point.
    if (c < 0) return hv_const_none;
    // The cast to unsigned relies on the test above; without it, -1 would turn into a huge code
    // point.
    return common_hal_fontio_builtinfont_get_glyph(self_of(self_in), (hv_uint_t)c);
}
HV_DEFINE_CONST_FUN_OBJ_2(builtinfont_get_glyph_obj, builtinfont_get_glyph);

const hv_rom_map_elem_t builtinfont_locals_table[] = {
    {HV_ROM_QSTR(HV_QSTR_bitmap), HV_ROM_PTR(&builtinfont_bitmap_obj)},
    {HV_ROM_QSTR(HV_QSTR_get_bounding_box), HV_ROM_PTR(&builtinfont_get_bounding_box_obj)},
    {HV_ROM_QSTR(HV_QSTR_get_glyph), HV_ROM_PTR(&builtinfont_get_glyph_obj)},
};
HV_DEFINE_CONST_DICT(builtinfont_locals_dict, builtinfont_locals_table);

}  // namespace

// There is no make_new slot, so Python code cannot construct a font and only uses existing
// instances.
HV_DEFINE_CONST_OBJ_TYPE(
    fontio_builtinfont_type, HV_QSTR_BuiltinFont, TYPEFLAG_SPECIAL_ACCESSORS, locals_dict, &builtinfont_locals_dict);
