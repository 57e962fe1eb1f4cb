// The msgpack module: pack() and unpack() of one MessagePack item through a stream, and ExtType.
#include "py/argcheck.h"
#include "py/objfun.h"
#include "py/objmodule.h"
#include "py/runtime.h"
#include "shared-module/msgpack/__init__.h"

namespace {

// The callbacks must be plain functions or bound methods: anything else fails before a byte moves.
bool is_function(hv_obj_t fn) {
    // The test goes by the name of the object's type, so something callable of another type, such
    // as a class, is refused. None fails it too, which is why both callers test for None first.
    qstr name = hv_obj_get_type_qstr(fn);
    return name == HV_QSTR_function || name == HV_QSTR_bound_method;
}

// Writes one object to the stream and returns None; the encoded bytes reach the caller only
// through the stream.
hv_obj_t msgpack_pack(size_t n_args, const hv_obj_t *pos_args, hv_map_t *kw_args) {
    enum { ARG_obj, ARG_stream, ARG_default };
    static const hv_arg_t allowed_args[] = {
        {HV_QSTR_obj, HV_ARG_REQUIRED | HV_ARG_OBJ, {.u_obj = HV_OBJ_NULL}},
        {HV_QSTR_stream, HV_ARG_REQUIRED | HV_ARG_OBJ, {.u_obj = HV_OBJ_NULL}},
        {HV_QSTR_default, HV_ARG_KW_ONLY | HV_ARG_OBJ, {.u_rom_obj = hv_const_none}},
    };
    hv_arg_val_t args[HV_ARRAY_SIZE(allowed_args)];
    hv_arg_parse_all(n_args, pos_args, kw_args, HV_ARRAY_SIZE(allowed_args), allowed_args, args);
    hv_obj_t default_fn = args[ARG_default].u_obj;
    // None stands for no callback and skips the test. Any other value must pass it before the
    // stream is touched, so a bad callback leaves no partial output.
    if (default_fn != hv_const_none && !is_function(default_fn)) {
        hv_raise_ValueError(HV_ERROR_TEXT("default is not a function"));
    }
    // The callback is passed on even when it is None, so the packer has to treat None as having no
    // fallback.
    common_hal_msgpack_pack(args[ARG_obj].u_obj, args[ARG_stream].u_obj, default_fn);
    return hv_const_none;
}
// With 0 as the least number of positional arguments, obj and stream may also be given by keyword;
// the table marks them as required, and the parser enforces that.
HV_DEFINE_CONST_FUN_OBJ_KW(msgpack_pack_obj, 0, msgpack_pack);

hv_obj_t msgpack_unpack(size_t n_args, const hv_obj_t *pos_args, hv_map_t *kw_args) {
    enum { ARG_stream, ARG_ext_hook, ARG_use_list };
    // Only the stream may be positional. Leaving out the two keyword-only options gives no hook
    // and use_list true.
    static const hv_arg_t allowed_args[] = {
        {HV_QSTR_stream, HV_ARG_REQUIRED | HV_ARG_OBJ, {.u_obj = HV_OBJ_NULL}},
        {HV_QSTR_ext_hook, HV_ARG_KW_ONLY | HV_ARG_OBJ, {.u_rom_obj = hv_const_none}},
        {HV_QSTR_use_list, HV_ARG_KW_ONLY | HV_ARG_BOOL, {.u_bool = true}},
    };
    hv_arg_val_t args[HV_ARRAY_SIZE(allowed_args)];
    hv_arg_parse_all(n_args, pos_args, kw_args, HV_ARRAY_SIZE(allowed_args), allowed_args, args);
    hv_obj_t ext_hook = args[ARG_ext_hook].u_obj;
    // As in msgpack_pack, the hook is checked before reading starts, so a wrong one raises without
    // consuming anything from the stream.
    if (ext_hook != hv_const_none && !is_function(ext_hook)) {
        hv_raise_ValueError(HV_ERROR_TEXT("ext_hook is not a function"));
    }
    // The decoded item is the return value, unlike pack, which returns None.
    return common_hal_msgpack_unpack(args[ARG_stream].u_obj, ext_hook, args[ARG_use_list].u_bool);
}
HV_DEFINE_CONST_FUN_OBJ_KW(msgpack_unpack_obj, 0, msgpack_unpack);

// ExtType is published beside the two functions so that scripts can build extension items
// themselves and recognise the type.
const hv_rom_map_elem_t msgpack_module_globals_table[] = {
    {HV_ROM_QSTR(HV_QSTR___name__), HV_ROM_QSTR(HV_QSTR_msgpack)},
    {HV_ROM_QSTR(HV_QSTR_ExtType), HV_ROM_PTR(&mod_msgpack_exttype_type)},
    {HV_ROM_QSTR(HV_QSTR_pack), HV_ROM_PTR(&msgpack_pack_obj)},
    {HV_ROM_QSTR(HV_QSTR_unpack), HV_ROM_PTR(&msgpack_unpack_obj)},
};
HV_DEFINE_CONST_DICT(msgpack_module_globals, msgpack_module_globals_table);

}  // namespace

HV_DEFINE_BUILTIN_MODULE(hv_module_msgpack, msgpack_module_globals);
HV_REGISTER_MODULE(msgpack, hv_module_msgpack);
