// displayio.Colorspace: the input colour spaces of ColorConverter, printed as displayio.Colorspace.NAME.
#include "shared-bindings/displayio/Colorspace.h"

#include "py/argcheck.h"
#include "py/objdict.h"
#include "py/objfun.h"
#include "shared-module/displayio/colorspace.h"

namespace {

// Defines an enumeration as constant data: a table of member objects, each pairing a native
// colour-space value with its name, and a dictionary that publishes them as class attributes.
// Printing is left to the shared enumeration helper, which is given the module name. Native code
// goes the other way, from value to member object, through the lookup at the end.
void colorspace_print(const hv_print_t *print, hv_obj_t self_in, hv_print_kind_t kind) {
    ondrel_enum_obj_print_helper(HV_QSTR_displayio, print, self_in, kind);
}

// The cast is spelled out to get the 16-bit integer stored in each member, and constexpr lets it
// be used in constant initialisers.
constexpr int16_t value(displayio_colorspace_t c) { return (int16_t)c; }

// In the order the enumeration lists them.
const ondrel_enum_obj_t colorspace_members[] = {
    {{&displayio_colorspace_type}, value(displayio_colorspace_t::RGB888), HV_QSTR_RGB888},
    {{&displayio_colorspace_type}, value(displayio_colorspace_t::RGB565), HV_QSTR_RGB565},
    {{&displayio_colorspace_type}, value(displayio_colorspace_t::RGB565_SWAPPED), HV_QSTR_RGB565_SWAPPED},
    {{&displayio_colorspace_type}, value(displayio_colorspace_t::RGB555), HV_QSTR_RGB555},
    {{&displayio_colorspace_type}, value(displayio_colorspace_t::RGB555_SWAPPED), HV_QSTR_RGB555_SWAPPED},
    {{&displayio_colorspace_type}, value(displayio_colorspace_t::BGR565), HV_QSTR_BGR565},
    {{&displayio_colorspace_type}, value(displayio_colorspace_t::BGR565_SWAPPED), HV_QSTR_BGR565_SWAPPED},
    {{&displayio_colorspace_type}, value(displayio_colorspace_t::BGR555), HV_QSTR_BGR555},
    {{&displayio_colorspace_type}, value(displayio_colorspace_t::BGR555_SWAPPED), HV_QSTR_BGR555_SWAPPED},
    {{&displayio_colorspace_type}, value(displayio_colorspace_t::L8), HV_QSTR_L8},
};

// Entries point into colorspace_members by position, so the two tables must stay in step: L8 is
// element 9 because it is the tenth in the array. Inserting a member in the middle means
// renumbering each entry after it, or names would lead to the wrong values.
const hv_rom_map_elem_t colorspace_locals_table[] = {
    {HV_ROM_QSTR(HV_QSTR_RGB888), HV_ROM_PTR(&colorspace_members[0])},
    {HV_ROM_QSTR(HV_QSTR_RGB565), HV_ROM_PTR(&colorspace_members[1])},
    {HV_ROM_QSTR(HV_QSTR_RGB565_SWAPPED), HV_ROM_PTR(&colorspace_members[2])},
    {HV_ROM_QSTR(HV_QSTR_RGB555), HV_ROM_PTR(&colorspace_members[3])},
    {HV_ROM_QSTR(HV_QSTR_RGB555_SWAPPED), HV_ROM_PTR(&colorspace_members[4])},
    {HV_ROM_QSTR(HV_QSTR_BGR565), HV_ROM_PTR(&colorspace_members[5])},
    {HV_ROM_QSTR(HV_QSTR_BGR565_SWAPPED), HV_ROM_PTR(&colorspace_members[6])},
    {HV_ROM_QSTR(HV_QSTR_BGR555), HV_ROM_PTR(&colorspace_members[7])},
    {HV_ROM_QSTR(HV_QSTR_BGR555_SWAPPED), HV_ROM_PTR(&colorspace_members[8])},
    {HV_ROM_QSTR(HV_QSTR_L8), HV_ROM_PTR(&colorspace_members[9])},
};
HV_DEFINE_CONST_DICT(colorspace_locals_dict, colorspace_locals_table);

}  // namespace

// There is no make_new slot here; the members come from the constant table above.
HV_DEFINE_CONST_OBJ_TYPE(
    displayio_colorspace_type, HV_QSTR_Colorspace, 0, print, colorspace_print, locals_dict, &colorspace_locals_dict);

// Searches by stored value, not by position in the table, so reordering the members would not
// change the result.
hv_obj_t displayio_colorspace_member(uint8_t v) { return ondrel_enum_find(&displayio_colorspace_type, v); }
