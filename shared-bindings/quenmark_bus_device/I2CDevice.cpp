// quenmark_bus_device.i2c_device.I2CDevice: the Python members.
#include "shared-module/quenmark_bus_device/I2CDevice.h"

#include "py/argcheck.h"
#include "py/objfun.h"
#include "py/runtime.h"
#include "shared-bindings/busio/buffer_bounds.h"

namespace {
// Exposes an I2C device to Python as a context manager with three transfer methods. Construction
// stores the bus and address and then probes for the device unless told not to. A with block locks
// on entry and unlocks on exit; the transfer wrappers do not call the lock function themselves.
// They parse buffer slices and hand them to the common_hal layer, readinto and write by way of one
// shared helper.
quenmark_bus_device_i2cdevice_obj_t *self_of(hv_obj_t self_in) {
    return (quenmark_bus_device_i2cdevice_obj_t *)HV_OBJ_TO_PTR(self_in);
}

hv_obj_t i2cdevice_make_new(const hv_obj_type_t *type, size_t n_args, size_t n_kw, const hv_obj_t *args) {
    enum { ARG_i2c, ARG_device_address, ARG_probe };
    static const hv_arg_t allowed[] = {
        {HV_QSTR_i2c, HV_ARG_REQUIRED | HV_ARG_OBJ, {.u_obj = HV_OBJ_NULL}},
        {HV_QSTR_device_address, HV_ARG_REQUIRED | HV_ARG_INT, {.u_int = 0}},
        {HV_QSTR_probe, HV_ARG_BOOL, {.u_bool = true}},
    };
    hv_arg_val_t vals[HV_ARRAY_SIZE(allowed)];
    hv_arg_parse_all_kw_array(n_args, n_kw, args, HV_ARRAY_SIZE(allowed), allowed, vals);
    quenmark_bus_device_i2cdevice_obj_t *self = hv_obj_malloc(quenmark_bus_device_i2cdevice_obj_t, type);
    // The probe works on self alone, so the bus and address have to be stored first.
    common_hal_quenmark_bus_device_i2cdevice_construct(
        self, vals[ARG_i2c].u_obj, (uint8_t)(vals[ARG_device_address].u_int & 0xFF));
    if (vals[ARG_probe].u_bool) common_hal_quenmark_bus_device_i2cdevice_probe_for_device(self);
    return HV_OBJ_FROM_PTR(self);
}

hv_obj_t i2cdevice_enter(hv_obj_t self_in) {
    common_hal_quenmark_bus_device_i2cdevice_lock(self_of(self_in));
    // Answering the object itself lets "with device as d" bind d to this same device.
    return self_in;
}
HV_DEFINE_CONST_FUN_OBJ_1(i2cdevice_enter_obj, i2cdevice_enter);

// Takes exactly four arguments: self and the three exception values a with statement passes, which
// are ignored. Answering None lets an exception from the block carry on after the unlock.
hv_obj_t i2cdevice_exit(size_t, const hv_obj_t *args) {
    common_hal_quenmark_bus_device_i2cdevice_unlock(self_of(args[0]));
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(i2cdevice_exit_obj, 4, 4, i2cdevice_exit);

// buffer, *, start=0, end=sys.maxsize: the arguments of readinto and write, handed to `forward`.
hv_obj_t forward_slice(size_t n_args, const hv_obj_t *args, hv_map_t *kw_args,
    void (*forward)(quenmark_bus_device_i2cdevice_obj_t *, hv_obj_t, int32_t, int32_t)) {
    enum { ARG_buffer, ARG_start, ARG_end };
    static const hv_arg_t allowed[] = {BUFFER_SLICE_ARGS};
    hv_arg_val_t vals[HV_ARRAY_SIZE(allowed)];
    // Self is args[0] and is skipped for the parser. The function objects demand at least one
    // positional argument, so n_args - 1 cannot wrap below zero. For device.write(buf, end=2),
    // n_args is 2, the parser sees one positional argument and one keyword, and forward gets buf,
    // 0 and 2.
    hv_arg_parse_all(n_args - 1, args + 1, kw_args, HV_ARRAY_SIZE(allowed), allowed, vals);
    // The limits go on as parsed, without being fitted to the buffer's length here.
    forward(self_of(args[0]), vals[ARG_buffer].u_obj, vals[ARG_start].u_int, vals[ARG_end].u_int);
    return hv_const_none;
}

hv_obj_t i2cdevice_readinto(size_t n_args, const hv_obj_t *args, hv_map_t *kw_args) {
    return forward_slice(n_args, args, kw_args, common_hal_quenmark_bus_device_i2cdevice_readinto);
}
HV_DEFINE_CONST_FUN_OBJ_KW(i2cdevice_readinto_obj, 1, i2cdevice_readinto);

hv_obj_t i2cdevice_write(size_t n_args, const hv_obj_t *args, hv_map_t *kw_args) {
    return forward_slice(n_args, args, kw_args, common_hal_quenmark_bus_device_i2cdevice_write);
}
HV_DEFINE_CONST_FUN_OBJ_KW(i2cdevice_write_obj, 1, i2cdevice_write);

hv_obj_t i2cdevice_write_then_readinto(size_t n_args, const hv_obj_t *args, hv_map_t *kw_args) {
    // These indexes must keep the order of the entries in BUFFER_SLICE_PAIR_ARGS, because the
    // parser fills vals by position in that table.
    enum { ARG_out_buffer, ARG_in_buffer, ARG_out_start, ARG_out_end, ARG_in_start, ARG_in_end };
    static const hv_arg_t allowed[] = {BUFFER_SLICE_PAIR_ARGS};
    hv_arg_val_t vals[HV_ARRAY_SIZE(allowed)];
    hv_arg_parse_all(n_args - 1, args + 1, kw_args, HV_ARRAY_SIZE(allowed), allowed, vals);
    common_hal_quenmark_bus_device_i2cdevice_write_then_readinto(self_of(args[0]), vals[ARG_out_buffer].u_obj,
        vals[ARG_in_buffer].u_obj, vals[ARG_out_start].u_int, vals[ARG_out_end].u_int, vals[ARG_in_start].u_int,
        vals[ARG_in_end].u_int);
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_KW(i2cdevice_write_then_readinto_obj, 1, i2cdevice_write_then_readinto);

const hv_rom_map_elem_t i2cdevice_locals_table[] = {
    {HV_ROM_QSTR(HV_QSTR___enter__), HV_ROM_PTR(&i2cdevice_enter_obj)},
    {HV_ROM_QSTR(HV_QSTR___exit__), HV_ROM_PTR(&i2cdevice_exit_obj)},
    {HV_ROM_QSTR(HV_QSTR_readinto), HV_ROM_PTR(&i2cdevice_readinto_obj)},
    {HV_ROM_QSTR(HV_QSTR_write), HV_ROM_PTR(&i2cdevice_write_obj)},
    {HV_ROM_QSTR(HV_QSTR_write_then_readinto), HV_ROM_PTR(&i2cdevice_write_then_readinto_obj)},
};
HV_DEFINE_CONST_DICT(i2cdevice_locals_dict, i2cdevice_locals_table);
}  // namespace

HV_DEFINE_CONST_OBJ_TYPE(quenmark_bus_device_i2cdevice_type, HV_QSTR_I2CDevice, 0, make_new, i2cdevice_make_new,
    locals_dict, &i2cdevice_locals_dict);
