// microcontroller.RunMode: UF2, NORMAL, SAFE_MODE, BOOTLOADER.
#include "shared-bindings/microcontroller/RunMode.h"

#include "py/argcheck.h"
#include "py/objdict.h"
#include "py/objfun.h"

namespace {
// Holds the run modes as constant enum objects that scripts pass to microcontroller.on_next_reset.
// Each member pairs a value of mcu_runmode_t with its name, and the shared enum helper prints it.
void runmode_print(const hv_print_t *print, hv_obj_t self_in, hv_print_kind_t kind) {
    ondrel_enum_obj_print_helper(HV_QSTR_microcontroller, print, self_in, kind);
}

const ondrel_enum_obj_t runmode_members[] = {
    {{&mcu_runmode_type}, RUNMODE_UF2, HV_QSTR_UF2},
    {{&mcu_runmode_type}, RUNMODE_NORMAL, HV_QSTR_NORMAL},
    {{&mcu_runmode_type}, RUNMODE_SAFE_MODE, HV_QSTR_SAFE_MODE},
    {{&mcu_runmode_type}, RUNMODE_BOOTLOADER, HV_QSTR_BOOTLOADER},
};

// Members are picked by array position, which here equals the enum value, 0 to 3; reordering the
// array means changing these indexes too.
const hv_rom_map_elem_t runmode_locals_table[] = {
    {HV_ROM_QSTR(HV_QSTR_UF2), HV_ROM_PTR(&runmode_members[0])},
    {HV_ROM_QSTR(HV_QSTR_NORMAL), HV_ROM_PTR(&runmode_members[1])},
    {HV_ROM_QSTR(HV_QSTR_SAFE_MODE), HV_ROM_PTR(&runmode_members[2])},
    {HV_ROM_QSTR(HV_QSTR_BOOTLOADER), HV_ROM_PTR(&runmode_members[3])},
};
HV_DEFINE_CONST_DICT(runmode_locals_dict, runmode_locals_table);
}  // namespace

HV_DEFINE_CONST_OBJ_TYPE(mcu_runmode_type, HV_QSTR_RunMode, 0, print, runmode_print, locals_dict, &runmode_locals_dict);
