// _bleio.Attribute: the security modes of attributes, as class constants.
#include "py/objfun.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "shared-bindings/_bleio/Attribute.h"

namespace {
// Mode byte: the security mode in the high nibble, the level in the low one.
const hv_rom_map_elem_t attribute_locals_table[] = {
    {HV_ROM_QSTR(HV_QSTR_NO_ACCESS), HV_ROM_INT(0x00)},
    {HV_ROM_QSTR(HV_QSTR_OPEN), HV_ROM_INT(0x11)},
    {HV_ROM_QSTR(HV_QSTR_ENCRYPT_NO_MITM), HV_ROM_INT(0x21)},
    {HV_ROM_QSTR(HV_QSTR_ENCRYPT_WITH_MITM), HV_ROM_INT(0x31)},
    {HV_ROM_QSTR(HV_QSTR_LESC_ENCRYPT_WITH_MITM), HV_ROM_INT(0x41)},
    {HV_ROM_QSTR(HV_QSTR_SIGNED_NO_MITM), HV_ROM_INT(0x12)},
    {HV_ROM_QSTR(HV_QSTR_SIGNED_WITH_MITM), HV_ROM_INT(0x22)},
};
HV_DEFINE_CONST_DICT(attribute_locals_dict, attribute_locals_table);
}  // namespace

HV_DEFINE_CONST_OBJ_TYPE(bleio_attribute_type, HV_QSTR_Attribute, 0, locals_dict, &attribute_locals_dict);
