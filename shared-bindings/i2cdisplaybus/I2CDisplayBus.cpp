// i2cdisplaybus.I2CDisplayBus: construction in the display-bus slot, send() and reset().
#include "shared-bindings/i2cdisplaybus/I2CDisplayBus.h"

#include "py/argcheck.h"
#include "py/objfun.h"
#include "py/objmodule.h"
#include "py/runtime.h"
#include "shared-bindings/busio/I2C.h"
#include "shared-bindings/microcontroller/Pin.h"
#include "shared-module/displayio/__init__.h"
#include "supervisor/background_callback.h"

namespace {
// Gives scripts a display bus that lives in a shared display-bus slot and talks through an
// existing I2C object. Construction checks the arguments, claims a slot, and hands the object
// inside it to the common-hal constructor. Afterwards reset() pulses the line given at
// construction, and send() opens a transaction, passes the command and its data on in chunks, and
// closes the transaction. send() runs background work while it waits for the bus, so it blocks
// until the transaction can begin.
hv_obj_t i2cdisplaybus_make_new(const hv_obj_type_t *, size_t n_args, size_t n_kw, const hv_obj_t *all_args) {
    enum { ARG_i2c_bus, ARG_device_address, ARG_reset };
    static const hv_arg_t allowed[] = {
        {HV_QSTR_i2c_bus, HV_ARG_REQUIRED | HV_ARG_OBJ, {.u_obj = HV_OBJ_NULL}},
        {HV_QSTR_device_address, HV_ARG_INT | HV_ARG_KW_ONLY | HV_ARG_REQUIRED, {.u_int = 0}},
        {HV_QSTR_reset, HV_ARG_OBJ | HV_ARG_KW_ONLY, {.u_rom_obj = hv_const_none}},
    };
    hv_arg_val_t args[HV_ARRAY_SIZE(allowed)];
    hv_arg_parse_all_kw_array(n_args, n_kw, all_args, HV_ARRAY_SIZE(allowed), allowed, args);
    hv_obj_t i2c = hv_arg_validate_type(args[ARG_i2c_bus].u_obj, &busio_i2c_type, HV_QSTR_i2c_bus);
    const mcu_pin_obj_t *reset = validate_obj_is_free_pin_or_none(args[ARG_reset].u_obj, HV_QSTR_reset);
    // The slot is claimed only after the argument checks, so a wrong bus type or a pin in use
    // raises without taking one.
    primary_display_bus_t *slot = allocate_display_bus_or_raise();
    // The object is part of the slot and is not allocated here, which is why its type has to be
    // set by hand before it can serve as a script object.
    i2cdisplaybus_i2cdisplaybus_obj_t *self = &slot->i2cdisplay_bus;
    self->base.type = &i2cdisplaybus_i2cdisplaybus_type;
    common_hal_i2cdisplaybus_i2cdisplaybus_construct(
        self, (busio_i2c_obj_t *)HV_OBJ_TO_PTR(i2c), (uint16_t)args[ARG_device_address].u_int, reset);
    return HV_OBJ_FROM_PTR(self);
}

hv_obj_t i2cdisplaybus_reset(hv_obj_t self_in) {
    // A false result means the bus was built without a reset line, and that becomes a RuntimeError
    // naming the pin.
    if (!common_hal_i2cdisplaybus_i2cdisplaybus_reset(self_in)) {
        hv_raise_RuntimeError_varg(HV_ERROR_TEXT("No %q pin"), HV_QSTR_reset);
    }
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_1(i2cdisplaybus_reset_obj, i2cdisplaybus_reset);

// The command byte and the data go as one command transfer.
hv_obj_t i2cdisplaybus_send(hv_obj_t self, hv_obj_t command_obj, hv_obj_t data_obj) {
    // The range check comes before the narrowing to a byte, so 256 raises instead of turning into
    // command 0.
    uint8_t command = (uint8_t)hv_arg_validate_int_range(hv_obj_get_int(command_obj), 0, 255, HV_QSTR_command);
    hv_buffer_info_t bufinfo;
    // The buffer is fetched before the transaction begins: an object without a readable buffer
    // raises while the bus is still free.
    hv_get_buffer_raise(data_obj, &bufinfo, HV_BUFFER_READ);
    while (!common_hal_i2cdisplaybus_i2cdisplaybus_begin_transaction(self)) background_callback_run_all();
    // Pairs of control byte and command byte, so each byte rides in its own pair; one write per 256 bytes.
    uint8_t chunk[256];
    // The command takes the first place of the first chunk, so that chunk has room for 255 data
    // bytes and later ones for 256.
    chunk[0] = command;
    const uint8_t *data = (const uint8_t *)bufinfo.buf;
    size_t used = 1;
    // The loop has no end condition in its header because the last pass, with i equal to the
    // length, must still flush. Empty data sends one chunk of 1 byte, the command alone. With 256
    // data bytes, the chunk is full at i = 255 and goes out, then the last byte follows in a chunk
    // of 1.
    for (size_t i = 0;; i++) {
        if (used == sizeof(chunk) || i == bufinfo.len) {
            common_hal_i2cdisplaybus_i2cdisplaybus_send(self, DISPLAY_COMMAND, CHIP_SELECT_UNTOUCHED, chunk, used);
            used = 0;
        }
        // Leaving between the flush and the store means the tail has been sent and data[len] is
        // never read.
        if (i == bufinfo.len) break;
        chunk[used++] = data[i];
    }
    common_hal_i2cdisplaybus_i2cdisplaybus_end_transaction(self);
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_3(i2cdisplaybus_send_obj, i2cdisplaybus_send);

const hv_rom_map_elem_t i2cdisplaybus_locals_table[] = {
    {HV_ROM_QSTR(HV_QSTR_reset), HV_ROM_PTR(&i2cdisplaybus_reset_obj)},
    {HV_ROM_QSTR(HV_QSTR_send), HV_ROM_PTR(&i2cdisplaybus_send_obj)},
};
HV_DEFINE_CONST_DICT(i2cdisplaybus_locals_dict, i2cdisplaybus_locals_table);
}  // namespace

HV_DEFINE_CONST_OBJ_TYPE(i2cdisplaybus_i2cdisplaybus_type, HV_QSTR_I2CDisplayBus, TYPEFLAG_SPECIAL_ACCESSORS, make_new,
    i2cdisplaybus_make_new, locals_dict, &i2cdisplaybus_locals_dict);

namespace {
const hv_rom_map_elem_t i2cdisplaybus_module_globals_table[] = {
    {HV_ROM_QSTR(HV_QSTR___name__), HV_ROM_QSTR(HV_QSTR_i2cdisplaybus)},
    {HV_ROM_QSTR(HV_QSTR_I2CDisplayBus), HV_ROM_PTR(&i2cdisplaybus_i2cdisplaybus_type)},
};
HV_DEFINE_CONST_DICT(i2cdisplaybus_module_globals, i2cdisplaybus_module_globals_table);
}  // namespace

HV_DEFINE_BUILTIN_MODULE(hv_module_i2cdisplaybus, i2cdisplaybus_module_globals);
HV_REGISTER_MODULE(i2cdisplaybus, hv_module_i2cdisplaybus);
