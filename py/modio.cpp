// The io module: open (with the filesystem) and the in-memory files StringIO and BytesIO.
#include "py/objfun.h"
#include "py/objmodule.h"

extern const hv_obj_type_t hv_type_stringio;
extern const hv_obj_type_t hv_type_bytesio;
// open comes with the filesystem; while it is not linked in the entry is null and io has no such attribute.
extern const hv_obj_base_t hv_builtin_open_obj __attribute__((weak));

namespace {

const hv_rom_map_elem_t io_module_globals_table[] = {
    {HV_ROM_QSTR(HV_QSTR___name__), HV_ROM_QSTR(HV_QSTR_io)},
    {HV_ROM_QSTR(HV_QSTR_open), HV_ROM_PTR(&hv_builtin_open_obj)},
    {HV_ROM_QSTR(HV_QSTR_StringIO), HV_ROM_PTR(&hv_type_stringio)},
    {HV_ROM_QSTR(HV_QSTR_BytesIO), HV_ROM_PTR(&hv_type_bytesio)},
};
HV_DEFINE_CONST_DICT(io_module_globals, io_module_globals_table);

}  // namespace

HV_DEFINE_BUILTIN_MODULE(hv_module_io, io_module_globals);
HV_REGISTER_EXTENSIBLE_MODULE(io, hv_module_io);
