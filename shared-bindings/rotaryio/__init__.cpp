// The rotaryio module: IncrementalEncoder.
#include "py/objfun.h"
#include "py/objmodule.h"
#include "shared-bindings/rotaryio/IncrementalEncoder.h"

namespace {
// Builds the rotaryio module's constant globals, which hold its name and the IncrementalEncoder
// type, and registers the module so that Python can import it.
const hv_rom_map_elem_t rotaryio_module_globals_table[] = {
    {HV_ROM_QSTR(HV_QSTR___name__), HV_ROM_QSTR(HV_QSTR_rotaryio)},
    {HV_ROM_QSTR(HV_QSTR_IncrementalEncoder), HV_ROM_PTR(&rotaryio_incrementalencoder_type)},
};
HV_DEFINE_CONST_DICT(rotaryio_module_globals, rotaryio_module_globals_table);
}  // namespace

HV_DEFINE_BUILTIN_MODULE(hv_module_rotaryio, rotaryio_module_globals);
HV_REGISTER_MODULE(rotaryio, hv_module_rotaryio);
