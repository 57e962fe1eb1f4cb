// The audiodelays module: audio effects built on a delay line. Echo is specified in full; the module's other
// effect classes are not part of this firmware.
#include "py/objmodule.h"
#include "shared-module/audiodelays/Echo.h"

namespace {
const hv_rom_map_elem_t audiodelays_module_globals_table[] = {
    {HV_ROM_QSTR(HV_QSTR___name__), HV_ROM_QSTR(HV_QSTR_audiodelays)},
    {HV_ROM_QSTR(HV_QSTR_Echo), HV_ROM_PTR(&audiodelays_echo_type)},
};
HV_DEFINE_CONST_DICT(audiodelays_module_globals, audiodelays_module_globals_table);
}  // namespace

HV_DEFINE_BUILTIN_MODULE(hv_module_audiodelays, audiodelays_module_globals);
HV_REGISTER_MODULE(audiodelays, hv_module_audiodelays);
