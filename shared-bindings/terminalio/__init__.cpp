// The terminalio module: the text terminal type and the built-in console font.
#include "py/objfun.h"
#include "py/objmodule.h"
#include "shared-bindings/terminalio/Terminal.h"
#include "shared-module/fontio/BuiltinFont.h"

namespace {

// FONT is a ready-made object, not a class, so scripts use it without calling it, and all
// importers share the same one.
const hv_rom_map_elem_t terminalio_module_globals_table[] = {
    {HV_ROM_QSTR(HV_QSTR___name__), HV_ROM_QSTR(HV_QSTR_terminalio)},
    {HV_ROM_QSTR(HV_QSTR_Terminal), HV_ROM_PTR(&terminalio_terminal_type)},
    {HV_ROM_QSTR(HV_QSTR_FONT), HV_ROM_PTR(&fontio_console_font)},
};
HV_DEFINE_CONST_DICT(terminalio_module_globals, terminalio_module_globals_table);

}  // namespace

HV_DEFINE_BUILTIN_MODULE(hv_module_terminalio, terminalio_module_globals);
// The registered name is the one Python code imports, and it matches __name__ above.
HV_REGISTER_MODULE(terminalio, hv_module_terminalio);
