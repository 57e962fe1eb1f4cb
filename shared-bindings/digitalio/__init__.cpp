// The digitalio module: DigitalInOut and its enumerations.
#include "py/objfun.h"
#include "py/objmodule.h"
#include "shared-bindings/digitalio/DigitalInOut.h"

namespace {
const hv_rom_map_elem_t digitalio_module_globals_table[] = {
    {HV_ROM_QSTR(HV_QSTR___name__), HV_ROM_QSTR(HV_QSTR_digitalio)},
    {HV_ROM_QSTR(HV_QSTR_DigitalInOut), HV_ROM_PTR(&digitalio_digitalinout_type)},
    {HV_ROM_QSTR(HV_QSTR_Direction), HV_ROM_PTR(&digitalio_direction_type)},
    {HV_ROM_QSTR(HV_QSTR_DriveMode), HV_ROM_PTR(&digitalio_drive_mode_type)},
    {HV_ROM_QSTR(HV_QSTR_Pull), HV_ROM_PTR(&digitalio_pull_type)},
};
HV_DEFINE_CONST_DICT(digitalio_module_globals, digitalio_module_globals_table);
}  // namespace

HV_DEFINE_BUILTIN_MODULE(hv_module_digitalio, digitalio_module_globals);
HV_REGISTER_MODULE(digitalio, hv_module_digitalio);
