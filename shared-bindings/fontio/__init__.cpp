// The fontio module: the built-in fixed-cell font type and the glyph record fonts answer.
#include "py/objfun.h"
#include "py/objmodule.h"
#include "shared-bindings/fontio/BuiltinFont.h"
#include "shared-bindings/fontio/Glyph.h"

namespace {

const hv_rom_map_elem_t fontio_module_globals_table[] = {
    {HV_ROM_QSTR(HV_QSTR___name__), HV_ROM_QSTR(HV_QSTR_fontio)},
    {HV_ROM_QSTR(HV_QSTR_BuiltinFont), HV_ROM_PTR(&fontio_builtinfont_type)},
    {HV_ROM_QSTR(HV_QSTR_Glyph), HV_ROM_PTR(&fontio_glyph_type)},
};
HV_DEFINE_CONST_DICT(fontio_module_globals, fontio_module_globals_table);

}  // namespace

HV_DEFINE_BUILTIN_MODULE(hv_module_fontio, fontio_module_globals);
HV_REGISTER_MODULE(fontio, hv_module_fontio);
