// bitmaptools.BlendMode and bitmaptools.DitherAlgorithm, printed as bitmaptools.<Type>.<member>.
#include "py/argcheck.h"
#include "py/objdict.h"
#include "py/objfun.h"
#include "shared-bindings/bitmaptools/__init__.h"
#include "shared-module/bitmaptools/__init__.h"

namespace {

// Exposes two C++ enumerations to Python as constant objects. Each member object pairs the C++
// value, narrowed to int16_t, with the name it prints; a locals dict makes it an attribute of its
// type, and the type carries that dict and the printer both types share. Members, tables and types
// are const, so nothing is built at run time.
void enum_print(const hv_print_t *print, hv_obj_t self_in, hv_print_kind_t kind) {
    ondrel_enum_obj_print_helper(HV_QSTR_bitmaptools, print, self_in, kind);
}

const ondrel_enum_obj_t blendmode_members[] = {
    {{&bitmaptools_blendmode_type}, (int16_t)bitmaptools_blendmode_t::Normal, HV_QSTR_Normal},
    {{&bitmaptools_blendmode_type}, (int16_t)bitmaptools_blendmode_t::Screen, HV_QSTR_Screen},
};
// Entries reach the member array by index, so reordering the members means renumbering here;
// otherwise Screen could hand out Normal.
const hv_rom_map_elem_t blendmode_locals_table[] = {
    {HV_ROM_QSTR(HV_QSTR_Normal), HV_ROM_PTR(&blendmode_members[0])},
    {HV_ROM_QSTR(HV_QSTR_Screen), HV_ROM_PTR(&blendmode_members[1])},
};
HV_DEFINE_CONST_DICT(blendmode_locals_dict, blendmode_locals_table);

const ondrel_enum_obj_t dither_algorithm_members[] = {
    {{&bitmaptools_dither_algorithm_type}, (int16_t)bitmaptools_dither_algorithm_t::Atkinson, HV_QSTR_Atkinson},
    {{&bitmaptools_dither_algorithm_type}, (int16_t)bitmaptools_dither_algorithm_t::FloydStenberg,
        HV_QSTR_FloydStenberg},
};
const hv_rom_map_elem_t dither_algorithm_locals_table[] = {
    {HV_ROM_QSTR(HV_QSTR_Atkinson), HV_ROM_PTR(&dither_algorithm_members[0])},
    {HV_ROM_QSTR(HV_QSTR_FloydStenberg), HV_ROM_PTR(&dither_algorithm_members[1])},
};
HV_DEFINE_CONST_DICT(dither_algorithm_locals_dict, dither_algorithm_locals_table);

}  // namespace

// The members above already point at this type through its extern declaration in the header, which
// closes the loop from type to dict to member and back.
HV_DEFINE_CONST_OBJ_TYPE(
    bitmaptools_blendmode_type, HV_QSTR_BlendMode, 0, print, enum_print, locals_dict, &blendmode_locals_dict);
HV_DEFINE_CONST_OBJ_TYPE(bitmaptools_dither_algorithm_type, HV_QSTR_DitherAlgorithm, 0, print, enum_print, locals_dict,
    &dither_algorithm_locals_dict);
