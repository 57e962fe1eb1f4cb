// digitalio.Pull: UP, DOWN (no pull is None).
#include "shared-bindings/digitalio/Pull.h"

#include "py/argcheck.h"
#include "py/objdict.h"
#include "py/objfun.h"

namespace {
void pull_print(const hv_print_t *print, hv_obj_t self_in, hv_print_kind_t kind) {
    ondrel_enum_obj_print_helper(HV_QSTR_digitalio, print, self_in, kind);
}

const ondrel_enum_obj_t pull_up = {{&digitalio_pull_type}, PULL_UP, HV_QSTR_UP};
const ondrel_enum_obj_t pull_down = {{&digitalio_pull_type}, PULL_DOWN, HV_QSTR_DOWN};

const hv_rom_map_elem_t pull_locals_table[] = {
    {HV_ROM_QSTR(HV_QSTR_UP), HV_ROM_PTR(&pull_up)},
    {HV_ROM_QSTR(HV_QSTR_DOWN), HV_ROM_PTR(&pull_down)},
};
HV_DEFINE_CONST_DICT(pull_locals_dict, pull_locals_table);
}  // namespace

hv_obj_t digitalio_pull_to_obj(digitalio_pull_t pull) { return ondrel_enum_find(&digitalio_pull_type, (int)pull); }

HV_DEFINE_CONST_OBJ_TYPE(digitalio_pull_type, HV_QSTR_Pull, 0, print, pull_print, locals_dict, &pull_locals_dict);
