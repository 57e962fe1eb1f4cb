// The sdcardio module: SD cards over SPI.
#include "py/objfun.h"
#include "py/objmodule.h"
#include "shared-bindings/sdcardio/SDCard.h"

namespace {

// Builds the sdcardio module's constant globals, which hold its name and the SDCard type, and
// registers the module so that Python can import it.
const hv_rom_map_elem_t sdcardio_module_globals_table[] = {
    {HV_ROM_QSTR(HV_QSTR___name__), HV_ROM_QSTR(HV_QSTR_sdcardio)},
    {HV_ROM_QSTR(HV_QSTR_SDCard), HV_ROM_PTR(&sdcardio_SDCard_type)},
};
HV_DEFINE_CONST_DICT(sdcardio_module_globals, sdcardio_module_globals_table);

}  // namespace

HV_DEFINE_BUILTIN_MODULE(hv_module_sdcardio, sdcardio_module_globals);
HV_REGISTER_MODULE(sdcardio, hv_module_sdcardio);
