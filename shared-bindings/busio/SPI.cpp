// busio.SPI: the Python members of an SPI bus. Every transfer and configure needs the bus lock.
#include "shared-bindings/busio/SPI.h"

#include <stdint.h>

#include "py/argcheck.h"
#include "py/objfun.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "shared-bindings/busio/buffer_bounds.h"
#include "shared-bindings/microcontroller/Pin.h"

namespace {
// Adapts Python calls on an SPI bus to the port functions common_hal_busio_spi_*. Transfers and
// configure go through usable_bus, parse their arguments, slice the buffers and then call the
// port. The order for a caller is try_lock, configure, transfers, unlock; the frequency can be
// read without the lock. Empty transfers return before the port is reached, and a failed one
// raises OSError. The constructor checks pins and then raises, because buses are defined in the
// device tree.
constexpr int transfer_failed = 5;  // OSError number of every failed transfer

busio_spi_obj_t *self_of(hv_obj_t self_in) { return (busio_spi_obj_t *)HV_OBJ_TO_PTR(self_in); }

void check_for_deinit(busio_spi_obj_t *self) {
    if (common_hal_busio_spi_deinited(self)) raise_deinited_error();
}

// The gate for configure and the transfers. Deinit is tested first, so a bus that is gone is not
// reported as merely unlocked.
busio_spi_obj_t *usable_bus(hv_obj_t self_in) {
    busio_spi_obj_t *self = self_of(self_in);
    check_for_deinit(self);
    if (!common_hal_busio_spi_has_lock(self)) hv_raise_RuntimeError(HV_ERROR_TEXT("Function requires lock"));
    return self;
}

// The port reports only success or failure here, with no error number as on I2C, so one fixed
// number stands for any failure.
void raise_if_failed(bool ok) {
    if (!ok) hv_raise_OSError(transfer_failed);
}

// The bus comes from the device tree; the pins are only checked.
hv_obj_t spi_make_new(const hv_obj_type_t *, size_t n_args, size_t n_kw, const hv_obj_t *args) {
    // Indexes vals, so the order must match the allowed table.
    enum { ARG_clock, ARG_MOSI, ARG_MISO, ARG_half_duplex };
    static const hv_arg_t allowed[] = {
        {HV_QSTR_clock, HV_ARG_REQUIRED | HV_ARG_OBJ, {.u_obj = HV_OBJ_NULL}},
        {HV_QSTR_MOSI, HV_ARG_OBJ, {.u_rom_obj = hv_const_none}},
        {HV_QSTR_MISO, HV_ARG_OBJ, {.u_rom_obj = hv_const_none}},
        {HV_QSTR_half_duplex, HV_ARG_KW_ONLY | HV_ARG_BOOL, {.u_bool = false}},
    };
    hv_arg_val_t vals[HV_ARRAY_SIZE(allowed)];
    hv_arg_parse_all_kw_array(n_args, n_kw, args, HV_ARRAY_SIZE(allowed), allowed, vals);
    validate_obj_is_free_pin(vals[ARG_clock].u_obj, HV_QSTR_clock);
    // Either data pin may be None, which gives a null pointer, because a bus can be used for
    // sending only or receiving only.
    const mcu_pin_obj_t *mosi = validate_obj_is_free_pin_or_none(vals[ARG_MOSI].u_obj, HV_QSTR_mosi);
    const mcu_pin_obj_t *miso = validate_obj_is_free_pin_or_none(vals[ARG_MISO].u_obj, HV_QSTR_miso);
    // A clock alone is refused as a caller's mistake; once one data pin is present, the call goes
    // on to the NotImplementedError below.
    if (mosi == nullptr && miso == nullptr) hv_raise_ValueError(HV_ERROR_TEXT("Must provide MISO or MOSI pin"));
    hv_raise_NotImplementedError_varg(HV_ERROR_TEXT("Use device tree to define %q devices"), HV_QSTR_SPI);
}

hv_obj_t spi_deinit(hv_obj_t self_in) {
    common_hal_busio_spi_deinit(self_of(self_in));
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_1(spi_deinit_obj, spi_deinit);

// Hands back the bus unlocked, so a with block does not replace try_lock.
hv_obj_t spi_enter(hv_obj_t self_in) { return self_in; }
HV_DEFINE_CONST_FUN_OBJ_1(spi_enter_obj, spi_enter);

// The three exception arguments are ignored, and the None returned lets an exception continue out
// of the with block.
hv_obj_t spi_exit(size_t, const hv_obj_t *args) { return spi_deinit(args[0]); }
HV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(spi_exit_obj, 4, 4, spi_exit);

// Settings left out fall back to their defaults and do not keep their earlier values:
// configure(baudrate=1000000) also sets polarity 0, phase 0 and 8 bits. Callers therefore pass
// everything they need each time.
hv_obj_t spi_configure(size_t n_args, const hv_obj_t *args, hv_map_t *kw_args) {
    enum { ARG_baudrate, ARG_polarity, ARG_phase, ARG_bits };
    static const hv_arg_t allowed[] = {
        {HV_QSTR_baudrate, HV_ARG_KW_ONLY | HV_ARG_INT, {.u_int = 100000}},
        {HV_QSTR_polarity, HV_ARG_KW_ONLY | HV_ARG_INT, {.u_int = 0}},
        {HV_QSTR_phase, HV_ARG_KW_ONLY | HV_ARG_INT, {.u_int = 0}},
        {HV_QSTR_bits, HV_ARG_KW_ONLY | HV_ARG_INT, {.u_int = 8}},
    };
    // The lock is required here too, since new settings would otherwise change a transfer sequence
    // that another user of the bus is in the middle of.
    busio_spi_obj_t *self = usable_bus(args[0]);
    hv_arg_val_t vals[HV_ARRAY_SIZE(allowed)];
    hv_arg_parse_all(n_args - 1, args + 1, kw_args, HV_ARRAY_SIZE(allowed), allowed, vals);
    // The range checks come before the casts, so the narrowing to uint8_t cannot turn a bad value
    // such as 256 into a valid 0.
    uint8_t polarity = (uint8_t)hv_arg_validate_int_range(vals[ARG_polarity].u_int, 0, 1, HV_QSTR_polarity);
    uint8_t phase = (uint8_t)hv_arg_validate_int_range(vals[ARG_phase].u_int, 0, 1, HV_QSTR_phase);
    uint8_t bits = (uint8_t)hv_arg_validate_int_range(vals[ARG_bits].u_int, 8, 9, HV_QSTR_bits);
    common_hal_busio_spi_configure(self, (uint32_t)vals[ARG_baudrate].u_int, polarity, phase, bits);
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_KW(spi_configure_obj, 1, spi_configure);

// Does not wait; False means that the caller has to try again before using the bus.
hv_obj_t spi_try_lock(hv_obj_t self_in) { return hv_obj_new_bool(common_hal_busio_spi_try_lock(self_of(self_in))); }
HV_DEFINE_CONST_FUN_OBJ_1(spi_try_lock_obj, spi_try_lock);

hv_obj_t spi_unlock(hv_obj_t self_in) {
    busio_spi_obj_t *self = self_of(self_in);
    check_for_deinit(self);
    common_hal_busio_spi_unlock(self);
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_1(spi_unlock_obj, spi_unlock);

// Sends a slice of the buffer. The lock is checked before anything else, so even an empty write
// needs it.
hv_obj_t spi_write(size_t n_args, const hv_obj_t *args, hv_map_t *kw_args) {
    static const hv_arg_t allowed[] = {BUFFER_SLICE_ARGS};
    busio_spi_obj_t *self = usable_bus(args[0]);
    hv_arg_val_t vals[HV_ARRAY_SIZE(allowed)];
    hv_arg_parse_all(n_args - 1, args + 1, kw_args, HV_ARRAY_SIZE(allowed), allowed, vals);
    hv_buffer_info_t bufinfo;
    buffer_slice_from_args(vals, HV_BUFFER_READ, &bufinfo);
    // An empty slice counts as done, and the port is not called with a length of 0.
    if (bufinfo.len == 0) return hv_const_none;
    raise_if_failed(common_hal_busio_spi_write(self, (const uint8_t *)bufinfo.buf, bufinfo.len));
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_KW(spi_write_obj, 1, spi_write);

hv_obj_t spi_readinto(size_t n_args, const hv_obj_t *args, hv_map_t *kw_args) {
    // write_value stands after the slice arguments on purpose: buffer_slice_from_args reads vals
    // from index 0, and BUFFER_SLICE_ARG_COUNT is then the index of the extra one.
    static const hv_arg_t allowed[] = {
        BUFFER_SLICE_ARGS,
        {HV_QSTR_write_value, HV_ARG_KW_ONLY | HV_ARG_INT, {.u_int = 0}},
    };
    busio_spi_obj_t *self = usable_bus(args[0]);
    hv_arg_val_t vals[HV_ARRAY_SIZE(allowed)];
    hv_arg_parse_all(n_args - 1, args + 1, kw_args, HV_ARRAY_SIZE(allowed), allowed, vals);
    hv_buffer_info_t bufinfo;
    // Asks for a writable buffer, since the received bytes are stored there.
    buffer_slice_from_args(vals, HV_BUFFER_WRITE, &bufinfo);
    if (bufinfo.len == 0) return hv_const_none;
    // SPI sends a byte for each one it receives, and this is the filler. Only its low 8 bits
    // count, so 0x1FF sends 0xFF.
    uint8_t write_value = (uint8_t)(vals[BUFFER_SLICE_ARG_COUNT].u_int & 0xFF);
    raise_if_failed(common_hal_busio_spi_read(self, (uint8_t *)bufinfo.buf, bufinfo.len, write_value));
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_KW(spi_readinto_obj, 1, spi_readinto);

// Sends one slice while filling another in the same transfer.
hv_obj_t spi_write_readinto(size_t n_args, const hv_obj_t *args, hv_map_t *kw_args) {
    static const hv_arg_t allowed[] = {BUFFER_SLICE_PAIR_ARGS};
    busio_spi_obj_t *self = usable_bus(args[0]);
    hv_arg_val_t vals[HV_ARRAY_SIZE(allowed)];
    hv_arg_parse_all(n_args - 1, args + 1, kw_args, HV_ARRAY_SIZE(allowed), allowed, vals);
    hv_buffer_info_t out, in;
    buffer_slice_pair_from_args(vals, &out, &in);
    // The port takes a single length for both buffers, since each byte sent brings one back.
    // Sending 4 bytes into a slice of 3 would write past its end, so it raises before the
    // transfer.
    if (out.len != in.len) hv_raise_ValueError(HV_ERROR_TEXT("buffer slices must be of equal length"));
    // The lengths are equal by now, so testing one covers both.
    if (out.len == 0) return hv_const_none;
    raise_if_failed(common_hal_busio_spi_transfer(self, (const uint8_t *)out.buf, (uint8_t *)in.buf, out.len));
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_KW(spi_write_readinto_obj, 1, spi_write_readinto);

// Needs no lock, as it only reads a setting, but a deinited bus still raises.
hv_obj_t spi_get_frequency(hv_obj_t self_in) {
    busio_spi_obj_t *self = self_of(self_in);
    check_for_deinit(self);
    // Converted as unsigned, so a large rate cannot come out negative.
    return hv_obj_new_int_from_uint(common_hal_busio_spi_get_frequency(self));
}
HV_DEFINE_CONST_FUN_OBJ_1(spi_get_frequency_obj, spi_get_frequency);

// With no setter the frequency is read-only; it is changed through configure's baudrate.
const hv_obj_property_t spi_frequency_obj = {
    {&hv_type_property}, {HV_ROM_PTR(&spi_get_frequency_obj), hv_const_none, hv_const_none}};

// deinit and __del__ share one function object, so both end the bus in the same way.
const hv_rom_map_elem_t spi_locals_table[] = {
    {HV_ROM_QSTR(HV_QSTR_deinit), HV_ROM_PTR(&spi_deinit_obj)},
    {HV_ROM_QSTR(HV_QSTR___del__), HV_ROM_PTR(&spi_deinit_obj)},
    {HV_ROM_QSTR(HV_QSTR___enter__), HV_ROM_PTR(&spi_enter_obj)},
    {HV_ROM_QSTR(HV_QSTR___exit__), HV_ROM_PTR(&spi_exit_obj)},
    {HV_ROM_QSTR(HV_QSTR_configure), HV_ROM_PTR(&spi_configure_obj)},
    {HV_ROM_QSTR(HV_QSTR_try_lock), HV_ROM_PTR(&spi_try_lock_obj)},
    {HV_ROM_QSTR(HV_QSTR_unlock), HV_ROM_PTR(&spi_unlock_obj)},
    {HV_ROM_QSTR(HV_QSTR_readinto), HV_ROM_PTR(&spi_readinto_obj)},
    {HV_ROM_QSTR(HV_QSTR_write), HV_ROM_PTR(&spi_write_obj)},
    {HV_ROM_QSTR(HV_QSTR_write_readinto), HV_ROM_PTR(&spi_write_readinto_obj)},
    {HV_ROM_QSTR(HV_QSTR_frequency), HV_ROM_PTR(&spi_frequency_obj)},
};
HV_DEFINE_CONST_DICT(spi_locals_dict, spi_locals_table);
}  // namespace

// The special accessors flag is here because the table includes a property, frequency; the I2C
// type has none and passes 0.
HV_DEFINE_CONST_OBJ_TYPE(
    busio_spi_type, HV_QSTR_SPI, TYPEFLAG_SPECIAL_ACCESSORS, make_new, spi_make_new, locals_dict, &spi_locals_dict);
