// The sys module.
#include "py/builtin.h"
#include "py/hal.h"
#include "py/objlist.h"
#include "py/objmodule.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/runtime.h"
#include "py/stream.h"


namespace {

hv_obj_t sys_exit(size_t n_args, const hv_obj_t *args) {
    if (n_args == 0) {
        hv_raise_type(&hv_type_SystemExit);
    }
    hv_raise_type_arg(&hv_type_SystemExit, args[0]);
}
HV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(sys_exit_obj, 0, 1, sys_exit);

// A tuple record with its three items inline.
struct tuple3_t {
    hv_obj_base_t base;
    size_t len;
    hv_obj_t items[3];
};
const tuple3_t version_info_obj = {{&hv_type_tuple}, 3, {HV_ROM_INT(3), HV_ROM_INT(4), HV_ROM_INT(0)}};

// sys.implementation: a fixed record answering name, version, _machine and _hvb.
struct impl_t {
    hv_obj_base_t base;
};
void impl_attr(hv_obj_t self_in, qstr attr, hv_obj_t *dest) {
    (void)self_in;
    if (dest[0] != HV_OBJ_NULL) {
        return;
    }
    if (attr == HV_QSTR_name) {
        dest[0] = hv_obj_new_qstr(HV_QSTR_ondrel);
    } else if (attr == HV_QSTR_version) {
        const uint8_t *v = hv_hal_firmware_version_numbers;
        hv_obj_t items[4] = {hv_obj_new_small_int(v[0]), hv_obj_new_small_int(v[1]), hv_obj_new_small_int(v[2]),
            hv_obj_new_qstr(HV_QSTR_)};
        dest[0] = hv_obj_new_tuple(4, items);
    } else if (attr == HV_QSTR__machine) {
        dest[0] = HV_OBJ_FROM_PTR(&hv_hal_machine_obj);
    } else if (attr == HV_QSTR__hvb) {
        dest[0] = hv_obj_new_small_int(6);
    }
}
void impl_print(const hv_print_t *print, hv_obj_t self_in, hv_print_kind_t kind) {
    (void)self_in;
    (void)kind;
    const uint8_t *v = hv_hal_firmware_version_numbers;
    hv_printf(print, "(name='ondrel', version=(%u, %u, %u, ''), _machine='%s')", v[0], v[1], v[2],
        (const char *)hv_hal_machine_obj.data);
}
HV_DEFINE_CONST_OBJ_TYPE(impl_type, HV_QSTR_implementation, 0, attr, impl_attr, print, impl_print);
const impl_t impl_obj = {{&impl_type}};

const hv_rom_map_elem_t sys_globals_table[] = {
    {HV_ROM_QSTR(HV_QSTR___name__), HV_ROM_QSTR(HV_QSTR_sys)},
    {HV_ROM_QSTR(HV_QSTR_argv), HV_ROM_PTR(&hv_state_ctx.vm.hv_sys_argv_obj)},
    {HV_ROM_QSTR(HV_QSTR_version), HV_ROM_PTR(&hv_hal_sys_version_obj)},
    {HV_ROM_QSTR(HV_QSTR_version_info), HV_ROM_PTR(&version_info_obj)},
    {HV_ROM_QSTR(HV_QSTR_implementation), HV_ROM_PTR(&impl_obj)},
    {HV_ROM_QSTR(HV_QSTR_platform), HV_ROM_QSTR(HV_QSTR_Zephyr)},
    {HV_ROM_QSTR(HV_QSTR_byteorder), HV_ROM_QSTR(HV_QSTR_little)},
    {HV_ROM_QSTR(HV_QSTR_exit), HV_ROM_PTR(&sys_exit_obj)},
    {HV_ROM_QSTR(HV_QSTR_modules), HV_ROM_PTR(&hv_state_ctx.vm.hv_loaded_modules_dict)},
    {HV_ROM_QSTR(HV_QSTR_stdin), HV_ROM_PTR(&hv_sys_stdin_obj)},
    {HV_ROM_QSTR(HV_QSTR_stdout), HV_ROM_PTR(&hv_sys_stdout_obj)},
    {HV_ROM_QSTR(HV_QSTR_stderr), HV_ROM_PTR(&hv_sys_stderr_obj)},
};
HV_DEFINE_CONST_DICT(sys_globals, sys_globals_table);

}  // namespace

HV_DEFINE_BUILTIN_MODULE(hv_module_sys, sys_globals);
HV_REGISTER_MODULE(sys, hv_module_sys);

// sys.maxsize and sys.path are answered by the module's attribute slot (see py/objmodule.cpp): they are
// not constants.
hv_obj_t hv_sys_maxsize(void) { return hv_obj_new_int_from_uint(0x7fffffff); }
