// The lvfontio module: fonts in the LVGL font converter's binary format, read from the drive.
#include "py/objfun.h"
#include "py/objmodule.h"
#include "shared-bindings/lvfontio/OnDiskFont.h"

namespace {

const hv_rom_map_elem_t lvfontio_module_globals_table[] = {
    {HV_ROM_QSTR(HV_QSTR___name__), HV_ROM_QSTR(HV_QSTR_lvfontio)},
    {HV_ROM_QSTR(HV_QSTR_OnDiskFont), HV_ROM_PTR(&lvfontio_ondiskfont_type)},
};
HV_DEFINE_CONST_DICT(lvfontio_module_globals, lvfontio_module_globals_table);

}  // namespace

HV_DEFINE_BUILTIN_MODULE(hv_module_lvfontio, lvfontio_module_globals);
HV_REGISTER_MODULE(lvfontio, hv_module_lvfontio);
