// digitalio.DriveMode: PUSH_PULL, OPEN_DRAIN.
#include "shared-bindings/digitalio/DriveMode.h"

#include "py/argcheck.h"
#include "py/objdict.h"
#include "py/objfun.h"

namespace {
void drive_mode_print(const hv_print_t *print, hv_obj_t self_in, hv_print_kind_t kind) {
    ondrel_enum_obj_print_helper(HV_QSTR_digitalio, print, self_in, kind);
}

const ondrel_enum_obj_t drive_mode_push_pull = {{&digitalio_drive_mode_type}, DRIVE_MODE_PUSH_PULL, HV_QSTR_PUSH_PULL};
const ondrel_enum_obj_t drive_mode_open_drain = {
    {&digitalio_drive_mode_type}, DRIVE_MODE_OPEN_DRAIN, HV_QSTR_OPEN_DRAIN};

const hv_rom_map_elem_t drive_mode_locals_table[] = {
    {HV_ROM_QSTR(HV_QSTR_PUSH_PULL), HV_ROM_PTR(&drive_mode_push_pull)},
    {HV_ROM_QSTR(HV_QSTR_OPEN_DRAIN), HV_ROM_PTR(&drive_mode_open_drain)},
};
HV_DEFINE_CONST_DICT(drive_mode_locals_dict, drive_mode_locals_table);
}  // namespace

HV_DEFINE_CONST_OBJ_TYPE(
    digitalio_drive_mode_type, HV_QSTR_DriveMode, 0, print, drive_mode_print, locals_dict, &drive_mode_locals_dict);
