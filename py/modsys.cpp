// The sys module.
#include "py/builtin.h"
#include "py/hal.h"
#include "py/objattrtuple.h"
#include "py/objlist.h"
#include "py/objmodule.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/persistentcode.h"
#include "py/runtime.h"
#include "py/stream.h"


namespace {

// Supplies the contents of the sys module: a constant table that maps attribute names to interned
// strings, constant objects and addresses inside the runtime state. The argv and modules entries
// point into hv_state_ctx, so the table stays fixed while what it points to can change. Exiting is
// an ordinary raise of SystemExit, with the argument passed on when there is one.
hv_obj_t sys_exit(size_t n_args, const hv_obj_t *args) {
    if (n_args == 0) {
        hv_raise_type(&hv_type_SystemExit);
    }
    hv_raise_type_arg(&hv_type_SystemExit, args[0]);
}
// The bounds 0 and 1 are what let sys_exit read args[0] once it knows n_args is not zero.
HV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(sys_exit_obj, 0, 1, sys_exit);

const hv_rom_tuple_t<3> version_info_obj = {{&hv_type_tuple}, 3, {HV_ROM_INT(3), HV_ROM_INT(4), HV_ROM_INT(0)}};

// sys.implementation: a constant attribute tuple, its item array followed by the word of its field names.
struct impl_t {
    hv_rom_tuple_t<4> tuple;
    hv_obj_t fields;
};
// With four items, the names take the place items[4] would have; a changed item count has to be
// changed here too.
static_assert(offsetof(impl_t, fields) == offsetof(hv_obj_tuple_t, items) + 4 * sizeof(hv_obj_t),
    "the field names follow the items");
// Names pair with items by position, so index 1, version, belongs to
// hv_hal_implementation_version_obj. A new field needs its name and item at the same index and the
// count of 4 raised.
constexpr qstr impl_fields[] = {HV_QSTR_name, HV_QSTR_version, HV_QSTR__machine, HV_QSTR__hvb};
const impl_t impl_obj = {{{&hv_type_attrtuple}, 4,
                             {HV_ROM_QSTR(HV_QSTR_ondrel), HV_ROM_PTR(&hv_hal_implementation_version_obj),
                                 HV_ROM_PTR(&hv_hal_machine_obj), HV_ROM_INT(HV_PERSISTENT_VERSION)}},
    HV_ROM_PTR(impl_fields)};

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
