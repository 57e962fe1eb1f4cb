// The io module: open (the system's files) and the in-memory files StringIO and BytesIO.
#include "py/builtin.h"
#include "py/hal.h"
#include "py/objfun.h"
#include "py/objmodule.h"

extern const hv_obj_type_t hv_type_stringio;
extern const hv_obj_type_t hv_type_bytesio;

namespace {

// open(file, mode='r', ...): the system's files answer it.
hv_obj_t io_open(size_t n_args, const hv_obj_t *args, hv_map_t *kw_args) { return hv_hal_open(n_args, args, kw_args); }

}  // namespace

HV_DEFINE_CONST_FUN_OBJ_KW(hv_builtin_open_obj, 1, io_open);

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
