// The tilepalettemapper module: per-tile colour mappings for tile grids.
#include "py/objfun.h"
#include "py/objmodule.h"
#include "shared-bindings/tilepalettemapper/TilePaletteMapper.h"

namespace {

// The class is the module's only export besides its name; mappers are created by calling it.
const hv_rom_map_elem_t tilepalettemapper_module_globals_table[] = {
    {HV_ROM_QSTR(HV_QSTR___name__), HV_ROM_QSTR(HV_QSTR_tilepalettemapper)},
    {HV_ROM_QSTR(HV_QSTR_TilePaletteMapper), HV_ROM_PTR(&tilepalettemapper_tilepalettemapper_type)},
};
HV_DEFINE_CONST_DICT(tilepalettemapper_module_globals, tilepalettemapper_module_globals_table);

}  // namespace

HV_DEFINE_BUILTIN_MODULE(hv_module_tilepalettemapper, tilepalettemapper_module_globals);
// The name given here is the one scripts import, so it has to agree with the __name__ entry in the
// table.
HV_REGISTER_MODULE(tilepalettemapper, hv_module_tilepalettemapper);
