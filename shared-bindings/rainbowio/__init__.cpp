// The rainbowio module: colorwheel(n) answers the 24-bit RGB value of a position on the colour wheel.
#include "py/objfun.h"
#include "py/objint.h"
#include "py/objmodule.h"
#include "py/runtime.h"
#include "shared-module/rainbowio/colorwheel.h"

namespace {

hv_obj_t rainbowio_colorwheel(hv_obj_t n) { return HV_OBJ_NEW_SMALL_INT((hv_int_t)colorwheel(hv_obj_get_float(n))); }
HV_DEFINE_CONST_FUN_OBJ_1(rainbowio_colorwheel_obj, rainbowio_colorwheel);

const hv_rom_map_elem_t rainbowio_module_globals_table[] = {
    {HV_ROM_QSTR(HV_QSTR___name__), HV_ROM_QSTR(HV_QSTR_rainbowio)},
    {HV_ROM_QSTR(HV_QSTR_colorwheel), HV_ROM_PTR(&rainbowio_colorwheel_obj)},
};
HV_DEFINE_CONST_DICT(rainbowio_module_globals, rainbowio_module_globals_table);

}  // namespace

HV_DEFINE_BUILTIN_MODULE(hv_module_rainbowio, rainbowio_module_globals);
HV_REGISTER_MODULE(rainbowio, hv_module_rainbowio);
