// The getpass module: getpass(prompt=None, stream=None) reads a password from the console without echo.
#include "py/argcheck.h"
#include "py/objfun.h"
#include "py/objmodule.h"
#include "py/objstr.h"
#include "py/runtime.h"
#include "py/stream.h"
#include "shared-module/getpass/__init__.h"

namespace {

// Reads the two optional arguments, picks where the prompt is printed and leaves the reading
// itself to the shared layer. Without a stream the output goes to the platform's console printer;
// with one, the stream is wrapped as a printer for the length of the call.
hv_obj_t getpass_getpass(size_t n_args, const hv_obj_t *pos_args, hv_map_t *kw_args) {
    enum { ARG_prompt, ARG_stream };
    static const hv_arg_t allowed[] = {
        {HV_QSTR_prompt, HV_ARG_OBJ, {.u_obj = hv_const_none}},
        {HV_QSTR_stream, HV_ARG_OBJ, {.u_obj = hv_const_none}},
    };
    hv_arg_val_t args[HV_ARRAY_SIZE(allowed)];
    hv_arg_parse_all(n_args, pos_args, kw_args, HV_ARRAY_SIZE(allowed), allowed, args);
    hv_print_t stream_print;
    const hv_print_t *print = &hv_plat_print;
    hv_obj_t stream = args[ARG_stream].u_obj;
    if (stream != hv_const_none) {
        // An object that cannot be written to raises here, before any prompt is shown.
        hv_get_stream_raise(stream, HV_STREAM_OP_WRITE);
        // The wrapper lives on this stack frame, so the pointer to it must not be kept after the
        // call returns.
        stream_print = {HV_OBJ_TO_PTR(stream), hv_stream_write_adaptor};
        print = &stream_print;
    }
    return shared_module_getpass_getpass(args[ARG_prompt].u_obj, print);
}
HV_DEFINE_CONST_FUN_OBJ_KW(getpass_getpass_obj, 0, getpass_getpass);

const hv_rom_map_elem_t getpass_module_globals_table[] = {
    {HV_ROM_QSTR(HV_QSTR___name__), HV_ROM_QSTR(HV_QSTR_getpass)},
    {HV_ROM_QSTR(HV_QSTR_getpass), HV_ROM_PTR(&getpass_getpass_obj)},
};
HV_DEFINE_CONST_DICT(getpass_module_globals, getpass_module_globals_table);

}  // namespace

HV_DEFINE_BUILTIN_MODULE(hv_module_getpass, getpass_module_globals);
HV_REGISTER_MODULE(getpass, hv_module_getpass);
