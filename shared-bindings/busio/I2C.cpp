// busio.I2C: the Python members of an I2C bus. Every transfer needs the bus lock (try_lock).
#include "shared-bindings/busio/I2C.h"

#include <stdint.h>

#include "py/argcheck.h"
#include "py/objfun.h"
#include "py/objlist.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "shared-bindings/busio/buffer_bounds.h"
#include "shared-bindings/microcontroller/Pin.h"

namespace {
// Adapts Python calls on an I2C bus to the port functions common_hal_busio_i2c_*. A transfer
// passes through usable_bus, then argument parsing and buffer slicing, then the port call, whose
// result raise_if_failed turns into an exception. The caller must have won try_lock beforehand and
// has to call unlock afterwards; nothing here takes the lock on its behalf. Bus objects come from
// the device tree, so the constructor checks its arguments and then raises.
constexpr uint8_t first_scanned_address = 0x08;
// The scan covers 0x08 to 0x77, which is 112 addresses. The 7-bit addresses below and above that
// range are reserved by the I2C standard.
constexpr uint8_t last_scanned_address = 0x77;

busio_i2c_obj_t *self_of(hv_obj_t self_in) { return (busio_i2c_obj_t *)HV_OBJ_TO_PTR(self_in); }

void check_for_deinit(busio_i2c_obj_t *self) {
    if (common_hal_busio_i2c_deinited(self)) raise_deinited_error();
}

// Only asks whether the lock is held and never takes it, so a forgotten try_lock shows up as an
// error instead of a silent wait.
void check_lock(busio_i2c_obj_t *self) {
    if (!common_hal_busio_i2c_has_lock(self)) hv_raise_RuntimeError(HV_ERROR_TEXT("Function requires lock"));
}

// Both checks every transfer makes, in order.
busio_i2c_obj_t *usable_bus(hv_obj_t self_in) {
    busio_i2c_obj_t *self = self_of(self_in);
    // Comes before the lock check so that a bus no longer usable is reported as such, and not as a
    // lock problem.
    check_for_deinit(self);
    check_lock(self);
    return self;
}

// The port answers 0 or a negative error number, while OSError carries the positive one: -16 for a
// busy bus becomes OSError 16.
void raise_if_failed(int rc) {
    if (rc != 0) hv_raise_OSError(-rc);
}

// The bus comes from the device tree; the pins are only checked.
hv_obj_t i2c_make_new(const hv_obj_type_t *, size_t n_args, size_t n_kw, const hv_obj_t *args) {
    enum { ARG_scl, ARG_sda, ARG_frequency, ARG_timeout };
    static const hv_arg_t allowed[] = {
        {HV_QSTR_scl, HV_ARG_OBJ | HV_ARG_REQUIRED, {.u_obj = HV_OBJ_NULL}},
        {HV_QSTR_sda, HV_ARG_OBJ | HV_ARG_REQUIRED, {.u_obj = HV_OBJ_NULL}},
        {HV_QSTR_frequency, HV_ARG_KW_ONLY | HV_ARG_INT, {.u_int = 100000}},
        {HV_QSTR_timeout, HV_ARG_KW_ONLY | HV_ARG_INT, {.u_int = 255}},
    };
    hv_arg_val_t vals[HV_ARRAY_SIZE(allowed)];
    hv_arg_parse_all_kw_array(n_args, n_kw, args, HV_ARRAY_SIZE(allowed), allowed, vals);
    // Checked before the final error, so a wrong or occupied pin is reported as that. With two
    // good pins the call still ends in NotImplementedError.
    validate_obj_is_free_pin(vals[ARG_scl].u_obj, HV_QSTR_scl);
    validate_obj_is_free_pin(vals[ARG_sda].u_obj, HV_QSTR_sda);
    hv_raise_NotImplementedError_varg(HV_ERROR_TEXT("Use device tree to define %q devices"), HV_QSTR_I2C);
}

// Also serves as __del__ and, through i2c_exit, as the end of a with block. It makes no deinit
// check, so a repeated call is not refused here.
hv_obj_t i2c_deinit(hv_obj_t self_in) {
    common_hal_busio_i2c_deinit(self_of(self_in));
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_1(i2c_deinit_obj, i2c_deinit);

// Returns the bus without locking it: code inside a with block still has to call try_lock.
hv_obj_t i2c_enter(hv_obj_t self_in) { return self_in; }
HV_DEFINE_CONST_FUN_OBJ_1(i2c_enter_obj, i2c_enter);

// Takes exactly four arguments, the bus and the three that describe an exception. Returning None
// lets an exception from the with block carry on.
hv_obj_t i2c_exit(size_t, const hv_obj_t *args) { return i2c_deinit(args[0]); }
HV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(i2c_exit_obj, 4, 4, i2c_exit);

// Returns at once with True or False, so callers usually repeat it until it succeeds. Each success
// needs its own unlock, also when the same thread takes the lock twice.
hv_obj_t i2c_try_lock(hv_obj_t self_in) {
    busio_i2c_obj_t *self = self_of(self_in);
    check_for_deinit(self);
    return hv_obj_new_bool(common_hal_busio_i2c_try_lock(self));
}
HV_DEFINE_CONST_FUN_OBJ_1(i2c_try_lock_obj, i2c_try_lock);

hv_obj_t i2c_unlock(hv_obj_t self_in) {
    busio_i2c_obj_t *self = self_of(self_in);
    check_for_deinit(self);
    common_hal_busio_i2c_unlock(self);
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_1(i2c_unlock_obj, i2c_unlock);

hv_obj_t i2c_probe(hv_obj_t self_in, hv_obj_t address_obj) {
    busio_i2c_obj_t *self = usable_bus(self_in);
    // Only the low 8 bits of the address reach the port: 0x148 probes 0x48.
    return hv_obj_new_bool(common_hal_busio_i2c_probe(self, (uint8_t)(hv_obj_get_int(address_obj) & 0xFF)));
}
HV_DEFINE_CONST_FUN_OBJ_2(i2c_probe_obj, i2c_probe);

// Checks the bus once, then probes each address in rising order, so the list is sorted. An address
// that does not acknowledge is left out and raises nothing; an empty bus gives an empty list.
hv_obj_t i2c_scan(hv_obj_t self_in) {
    busio_i2c_obj_t *self = usable_bus(self_in);
    hv_obj_t found = hv_obj_new_list(0, nullptr);
    for (uint8_t addr = first_scanned_address; addr <= last_scanned_address; addr++) {
        if (common_hal_busio_i2c_probe(self, addr)) hv_obj_list_append(found, HV_OBJ_NEW_SMALL_INT(addr));
    }
    return found;
}
HV_DEFINE_CONST_FUN_OBJ_1(i2c_scan_obj, i2c_scan);

// address, then a sliced buffer: the bus, the address and the slice (its flags say how it is used).
busio_i2c_obj_t *parse_address_and_slice(size_t n_args, const hv_obj_t *args, hv_map_t *kw_args, hv_uint_t flags,
    uint16_t *address, hv_buffer_info_t *bufinfo) {
    // The address must stay first: the slice arguments are read from vals[1] onwards, here and in
    // the helper that interprets them.
    static const hv_arg_t allowed[] = {
        {HV_QSTR_address, HV_ARG_REQUIRED | HV_ARG_INT, {.u_int = 0}},
        BUFFER_SLICE_ARGS,
    };
    // Checked before parsing, so a missing lock is reported ahead of any mistake in the arguments.
    busio_i2c_obj_t *self = usable_bus(args[0]);
    hv_arg_val_t vals[HV_ARRAY_SIZE(allowed)];
    hv_arg_parse_all(n_args - 1, args + 1, kw_args, HV_ARRAY_SIZE(allowed), allowed, vals);
    *address = (uint16_t)vals[0].u_int;
    // The flags are those of the caller's direction: reading from the device needs a writable
    // buffer, writing to it only a readable one.
    buffer_slice_from_args(&vals[1], flags, bufinfo);
    return self;
}

hv_obj_t i2c_readfrom_into(size_t n_args, const hv_obj_t *args, hv_map_t *kw_args) {
    uint16_t address;
    hv_buffer_info_t bufinfo;
    busio_i2c_obj_t *self = parse_address_and_slice(n_args, args, kw_args, HV_BUFFER_WRITE, &address, &bufinfo);
    // The port treats a read of 0 bytes as a success without a transfer, so an empty slice is
    // refused here instead of appearing to have reached the device.
    hv_arg_validate_length_min(bufinfo.len, 1, HV_QSTR_buffer);
    raise_if_failed(common_hal_busio_i2c_read(self, address, (uint8_t *)bufinfo.buf, bufinfo.len));
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_KW(i2c_readfrom_into_obj, 1, i2c_readfrom_into);

// Has no minimum length, unlike the read: an empty slice is passed on to the port as a write of 0
// bytes.
hv_obj_t i2c_writeto(size_t n_args, const hv_obj_t *args, hv_map_t *kw_args) {
    uint16_t address;
    hv_buffer_info_t bufinfo;
    busio_i2c_obj_t *self = parse_address_and_slice(n_args, args, kw_args, HV_BUFFER_READ, &address, &bufinfo);
    raise_if_failed(common_hal_busio_i2c_write(self, address, (const uint8_t *)bufinfo.buf, bufinfo.len));
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_KW(i2c_writeto_obj, 1, i2c_writeto);

// Parses its own arguments because it takes two slices, one to send and one to fill. Both are
// resolved before the port is called, so a bad slice raises with nothing sent.
hv_obj_t i2c_writeto_then_readfrom(size_t n_args, const hv_obj_t *args, hv_map_t *kw_args) {
    static const hv_arg_t allowed[] = {
        {HV_QSTR_address, HV_ARG_REQUIRED | HV_ARG_INT, {.u_int = 0}},
        BUFFER_SLICE_PAIR_ARGS,
    };
    busio_i2c_obj_t *self = usable_bus(args[0]);
    hv_arg_val_t vals[HV_ARRAY_SIZE(allowed)];
    hv_arg_parse_all(n_args - 1, args + 1, kw_args, HV_ARRAY_SIZE(allowed), allowed, vals);
    hv_buffer_info_t out, in;
    buffer_slice_pair_from_args(&vals[1], &out, &in);
    // Only the incoming part must hold a byte or more; the outgoing slice may be empty.
    hv_arg_validate_length_min(in.len, 1, HV_QSTR_in_buffer);
    // One port call, because a separate write and read would lose the repeated start that joins
    // them.
    raise_if_failed(common_hal_busio_i2c_write_read(
        self, (uint16_t)vals[0].u_int, (uint8_t *)out.buf, out.len, (uint8_t *)in.buf, in.len));
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_KW(i2c_writeto_then_readfrom_obj, 1, i2c_writeto_then_readfrom);

const hv_rom_map_elem_t i2c_locals_table[] = {
    {HV_ROM_QSTR(HV_QSTR_deinit), HV_ROM_PTR(&i2c_deinit_obj)},
    {HV_ROM_QSTR(HV_QSTR___del__), HV_ROM_PTR(&i2c_deinit_obj)},
    {HV_ROM_QSTR(HV_QSTR___enter__), HV_ROM_PTR(&i2c_enter_obj)},
    {HV_ROM_QSTR(HV_QSTR___exit__), HV_ROM_PTR(&i2c_exit_obj)},
    {HV_ROM_QSTR(HV_QSTR_probe), HV_ROM_PTR(&i2c_probe_obj)},
    {HV_ROM_QSTR(HV_QSTR_scan), HV_ROM_PTR(&i2c_scan_obj)},
    {HV_ROM_QSTR(HV_QSTR_try_lock), HV_ROM_PTR(&i2c_try_lock_obj)},
    {HV_ROM_QSTR(HV_QSTR_unlock), HV_ROM_PTR(&i2c_unlock_obj)},
    {HV_ROM_QSTR(HV_QSTR_readfrom_into), HV_ROM_PTR(&i2c_readfrom_into_obj)},
    {HV_ROM_QSTR(HV_QSTR_writeto), HV_ROM_PTR(&i2c_writeto_obj)},
    {HV_ROM_QSTR(HV_QSTR_writeto_then_readfrom), HV_ROM_PTR(&i2c_writeto_then_readfrom_obj)},
};
HV_DEFINE_CONST_DICT(i2c_locals_dict, i2c_locals_table);
}  // namespace

// Passes no flag, since the table holds methods and no properties.
HV_DEFINE_CONST_OBJ_TYPE(busio_i2c_type, HV_QSTR_I2C, 0, make_new, i2c_make_new, locals_dict, &i2c_locals_dict);
