// The audiobusio module: the board's I2S audio output; PDM input is not available on this board.
#include "py/argcheck.h"
#include "py/objfun.h"
#include "py/objmodule.h"
#include "py/runtime.h"
#include "shared-bindings/audiobusio/I2SOut.h"

namespace {
hv_obj_t pdmin_make_new(const hv_obj_type_t *, size_t, size_t, const hv_obj_t *) {
    hv_raise_NotImplementedError_varg(HV_ERROR_TEXT("%q"), HV_QSTR_PDMIn);
}
HV_DEFINE_CONST_OBJ_TYPE(audiobusio_pdmin_type, HV_QSTR_PDMIn, 0, make_new, pdmin_make_new);

const hv_rom_map_elem_t audiobusio_module_globals_table[] = {
    {HV_ROM_QSTR(HV_QSTR___name__), HV_ROM_QSTR(HV_QSTR_audiobusio)},
    {HV_ROM_QSTR(HV_QSTR_I2SOut), HV_ROM_PTR(&audiobusio_i2sout_type)},
    {HV_ROM_QSTR(HV_QSTR_PDMIn), HV_ROM_PTR(&audiobusio_pdmin_type)},
};
HV_DEFINE_CONST_DICT(audiobusio_module_globals, audiobusio_module_globals_table);
}  // namespace

HV_DEFINE_BUILTIN_MODULE(hv_module_audiobusio, audiobusio_module_globals);
HV_REGISTER_MODULE(audiobusio, hv_module_audiobusio);
