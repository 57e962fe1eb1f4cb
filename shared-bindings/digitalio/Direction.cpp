// digitalio.Direction: INPUT, OUTPUT.
#include "shared-bindings/digitalio/Direction.h"

#include "py/argcheck.h"
#include "py/objdict.h"
#include "py/objfun.h"

namespace {
void direction_print(const hv_print_t *print, hv_obj_t self_in, hv_print_kind_t kind) {
    ondrel_enum_obj_print_helper(HV_QSTR_digitalio, print, self_in, kind);
}

const ondrel_enum_obj_t direction_input = {{&digitalio_direction_type}, DIRECTION_INPUT, HV_QSTR_INPUT};
const ondrel_enum_obj_t direction_output = {{&digitalio_direction_type}, DIRECTION_OUTPUT, HV_QSTR_OUTPUT};

const hv_rom_map_elem_t direction_locals_table[] = {
    {HV_ROM_QSTR(HV_QSTR_INPUT), HV_ROM_PTR(&direction_input)},
    {HV_ROM_QSTR(HV_QSTR_OUTPUT), HV_ROM_PTR(&direction_output)},
};
HV_DEFINE_CONST_DICT(direction_locals_dict, direction_locals_table);
}  // namespace

HV_DEFINE_CONST_OBJ_TYPE(
    digitalio_direction_type, HV_QSTR_Direction, 0, print, direction_print, locals_dict, &direction_locals_dict);
