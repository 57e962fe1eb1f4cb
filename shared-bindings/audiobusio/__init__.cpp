// The audiobusio module: the board's I2S audio output.
#include "py/objfun.h"
#include "py/objmodule.h"
#include "shared-bindings/audiobusio/I2SOut.h"

namespace {
// Publishes the output type under the module's name, so Python code can import it and test objects
// against it, although calling it to build an output raises an error.
const hv_rom_map_elem_t audiobusio_module_globals_table[] = {
    {HV_ROM_QSTR(HV_QSTR___name__), HV_ROM_QSTR(HV_QSTR_audiobusio)},
    {HV_ROM_QSTR(HV_QSTR_I2SOut), HV_ROM_PTR(&audiobusio_i2sout_type)},
};
HV_DEFINE_CONST_DICT(audiobusio_module_globals, audiobusio_module_globals_table);
}  // namespace

HV_DEFINE_BUILTIN_MODULE(hv_module_audiobusio, audiobusio_module_globals);
HV_REGISTER_MODULE(audiobusio, hv_module_audiobusio);
