// The audiomixer module: Mixer and its voices.
#include "py/objfun.h"
#include "py/objmodule.h"
#include "shared-bindings/audiomixer/Mixer.h"

namespace {
// Publishes the mixer and voice types under the module's name, so that Python code can import
// them; the table is wrapped in a constant dict, which becomes the globals of the registered
// module.
const hv_rom_map_elem_t audiomixer_module_globals_table[] = {
    {HV_ROM_QSTR(HV_QSTR___name__), HV_ROM_QSTR(HV_QSTR_audiomixer)},
    {HV_ROM_QSTR(HV_QSTR_Mixer), HV_ROM_PTR(&audiomixer_mixer_type)},
    {HV_ROM_QSTR(HV_QSTR_MixerVoice), HV_ROM_PTR(&audiomixer_mixervoice_type)},
};
HV_DEFINE_CONST_DICT(audiomixer_module_globals, audiomixer_module_globals_table);
}  // namespace

HV_DEFINE_BUILTIN_MODULE(hv_module_audiomixer, audiomixer_module_globals);
HV_REGISTER_MODULE(audiomixer, hv_module_audiomixer);
