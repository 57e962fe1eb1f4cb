// The zlib module: decompress(data, wbits=0) inflates a zlib, gzip or raw deflate stream.
#include "py/argcheck.h"
#include "py/objfun.h"
#include "py/objmodule.h"
#include "py/runtime.h"
#include "shared-module/zlib/decompress.h"

namespace {

hv_obj_t zlib_decompress(size_t n_args, const hv_obj_t *pos_args, hv_map_t *kw_args) {
    enum { ARG_data, ARG_wbits };
    static const hv_arg_t allowed[] = {
        {HV_QSTR_data, HV_ARG_REQUIRED | HV_ARG_OBJ, {.u_obj = HV_OBJ_NULL}},
        {HV_QSTR_wbits, HV_ARG_INT, {.u_int = 0}},
    };
    hv_arg_val_t args[HV_ARRAY_SIZE(allowed)];
    hv_arg_parse_all(n_args, pos_args, kw_args, HV_ARRAY_SIZE(allowed), allowed, args);
    hv_buffer_info_t bufinfo;
    hv_get_buffer_raise(args[ARG_data].u_obj, &bufinfo, HV_BUFFER_READ);
    return shared_module_zlib_decompress((const uint8_t *)bufinfo.buf, bufinfo.len, args[ARG_wbits].u_int);
}
HV_DEFINE_CONST_FUN_OBJ_KW(zlib_decompress_obj, 1, zlib_decompress);

const hv_rom_map_elem_t zlib_module_globals_table[] = {
    {HV_ROM_QSTR(HV_QSTR___name__), HV_ROM_QSTR(HV_QSTR_zlib)},
    {HV_ROM_QSTR(HV_QSTR_decompress), HV_ROM_PTR(&zlib_decompress_obj)},
};
HV_DEFINE_CONST_DICT(zlib_module_globals, zlib_module_globals_table);

}  // namespace

HV_DEFINE_BUILTIN_MODULE(hv_module_zlib, zlib_module_globals);
HV_REGISTER_MODULE(zlib, hv_module_zlib);
