// fourwire.FourWire: construction in the display-bus slot, send() and reset().
#include "shared-bindings/fourwire/FourWire.h"

#include "py/argcheck.h"
#include "py/objfun.h"
#include "py/objmodule.h"
#include "py/runtime.h"
#include "shared-bindings/busio/SPI.h"
#include "shared-bindings/digitalio/DigitalInOut.h"
#include "shared-bindings/microcontroller/Pin.h"
#include "shared-module/displayio/__init__.h"
#include "supervisor/background_callback.h"

namespace {
// Gives Python a display transport over SPI, built in a shared display-bus slot instead of on the
// heap. Construction checks the arguments and pins first, then takes a slot, wraps the pins as
// line objects and hands everything to the portable layer. After that, send() moves one command
// and its data inside a single bus transaction, and reset() works only if a reset line was given.
hv_obj_t fourwire_make_new(const hv_obj_type_t *, size_t n_args, size_t n_kw, const hv_obj_t *all_args) {
    // The order must match the table below, as these values index the parsed arguments.
    enum { ARG_spi_bus, ARG_command, ARG_chip_select, ARG_reset, ARG_baudrate, ARG_polarity, ARG_phase };
    static const hv_arg_t allowed[] = {
        {HV_QSTR_spi_bus, HV_ARG_REQUIRED | HV_ARG_OBJ, {.u_obj = HV_OBJ_NULL}},
        {HV_QSTR_command, HV_ARG_OBJ | HV_ARG_KW_ONLY, {.u_rom_obj = hv_const_none}},
        {HV_QSTR_chip_select, HV_ARG_OBJ | HV_ARG_KW_ONLY, {.u_rom_obj = hv_const_none}},
        {HV_QSTR_reset, HV_ARG_OBJ | HV_ARG_KW_ONLY, {.u_rom_obj = hv_const_none}},
        {HV_QSTR_baudrate, HV_ARG_INT | HV_ARG_KW_ONLY, {.u_int = 24000000}},
        {HV_QSTR_polarity, HV_ARG_INT | HV_ARG_KW_ONLY, {.u_int = 0}},
        {HV_QSTR_phase, HV_ARG_INT | HV_ARG_KW_ONLY, {.u_int = 0}},
    };
    hv_arg_val_t args[HV_ARRAY_SIZE(allowed)];
    hv_arg_parse_all_kw_array(n_args, n_kw, all_args, HV_ARRAY_SIZE(allowed), allowed, args);
    // The bus must be a busio SPI object, which is what allows the plain cast in the construct
    // call further down.
    hv_obj_t spi = hv_arg_validate_type(args[ARG_spi_bus].u_obj, &busio_spi_type, HV_QSTR_spi_bus);
    // Ranges are checked on the full integers before narrowing, so a polarity of 256 raises
    // instead of becoming 0.
    uint8_t polarity = (uint8_t)hv_arg_validate_int_range(args[ARG_polarity].u_int, 0, 1, HV_QSTR_polarity);
    uint8_t phase = (uint8_t)hv_arg_validate_int_range(args[ARG_phase].u_int, 0, 1, HV_QSTR_phase);
    hv_int_t baudrate = hv_arg_validate_int_min(args[ARG_baudrate].u_int, 1, HV_QSTR_baudrate);
    // Checked before the slot is taken, so a bad pin leaves it free.
    validate_obj_is_free_pin_or_none(args[ARG_command].u_obj, HV_QSTR_command);
    validate_obj_is_free_pin_or_none(args[ARG_chip_select].u_obj, HV_QSTR_chip_select);
    validate_obj_is_free_pin_or_none(args[ARG_reset].u_obj, HV_QSTR_reset);
    // Raises when no slot can be had. The object lives inside the slot, so its lifetime follows
    // the slot and not the garbage collector.
    primary_display_bus_t *slot = allocate_display_bus_or_raise();
    fourwire_fourwire_obj_t *self = &slot->fourwire_bus;
    // Each flag is filled in by the conversion below and passed on, so the transport knows which
    // line objects it made itself and which belong to the caller.
    bool own_command = false, own_chip_select = false, own_reset = false;
    hv_obj_t command =
        digitalinout_protocol_from_pin(args[ARG_command].u_obj, HV_QSTR_command, true, true, &own_command);
    hv_obj_t chip_select =
        digitalinout_protocol_from_pin(args[ARG_chip_select].u_obj, HV_QSTR_chip_select, true, true, &own_chip_select);
    hv_obj_t reset = digitalinout_protocol_from_pin(args[ARG_reset].u_obj, HV_QSTR_reset, true, true, &own_reset);
    // The slot does not come from the object allocator, so the type has to be set by hand before
    // the pointer can be used as a Python object.
    self->base.type = &fourwire_fourwire_type;
    common_hal_fourwire_fourwire_construct(self, (busio_spi_obj_t *)HV_OBJ_TO_PTR(spi), command, own_command,
        chip_select, own_chip_select, reset, own_reset, (uint32_t)baudrate, polarity, phase);
    return HV_OBJ_FROM_PTR(self);
}

hv_obj_t fourwire_reset(hv_obj_t self_in) {
    // A false result means there is no reset line to pulse, which is reported as an error instead
    // of being ignored.
    if (!fourwire_fourwire_reset(self_in)) hv_raise_RuntimeError_varg(HV_ERROR_TEXT("No %q pin"), HV_QSTR_reset);
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_1(fourwire_reset_obj, fourwire_reset);

// Sends one command byte followed by its data. The arguments are checked before the bus is
// claimed, so a bad argument cannot raise while a transaction is open.
hv_obj_t fourwire_send(size_t n_args, const hv_obj_t *pos_args, hv_map_t *kw_args) {
    enum { ARG_command, ARG_data, ARG_toggle_every_byte };
    static const hv_arg_t allowed[] = {
        {HV_QSTR_command, HV_ARG_INT | HV_ARG_REQUIRED, {.u_int = 0}},
        {HV_QSTR_data, HV_ARG_OBJ | HV_ARG_REQUIRED, {.u_obj = HV_OBJ_NULL}},
        {HV_QSTR_toggle_every_byte, HV_ARG_BOOL | HV_ARG_KW_ONLY, {.u_bool = false}},
    };
    hv_arg_val_t args[HV_ARRAY_SIZE(allowed)];
    // The first positional argument is the object itself, so it is left out of the parsing.
    hv_arg_parse_all(n_args - 1, pos_args + 1, kw_args, HV_ARRAY_SIZE(allowed), allowed, args);
    hv_obj_t self = pos_args[0];
    // The command goes out as exactly one byte, hence the limit of 0 to 255.
    uint8_t command = (uint8_t)hv_arg_validate_int_range(args[ARG_command].u_int, 0, 255, HV_QSTR_command);
    hv_buffer_info_t bufinfo;
    hv_get_buffer_raise(args[ARG_data].u_obj, &bufinfo, HV_BUFFER_READ);
    while (!fourwire_fourwire_begin_transaction(self)) background_callback_run_all();
    // The choice applies to both the command and the data: chip select either toggles around every
    // byte or is left alone by the sends.
    display_chip_select_behavior_t cs =
        args[ARG_toggle_every_byte].u_bool ? CHIP_SELECT_TOGGLE_EVERY_BYTE : CHIP_SELECT_UNTOUCHED;
    fourwire_fourwire_send(self, DISPLAY_COMMAND, cs, &command, 1);
    fourwire_fourwire_send(self, DISPLAY_DATA, cs, (const uint8_t *)bufinfo.buf, (uint32_t)bufinfo.len);
    // Must pair with the begin above, or the bus would stay claimed and later sends would wait in
    // the loop.
    fourwire_fourwire_end_transaction(self);
    return hv_const_none;
}
// The 1 is the minimum count of positional arguments, which guarantees that pos_args[0] exists.
HV_DEFINE_CONST_FUN_OBJ_KW(fourwire_send_obj, 1, fourwire_send);

const hv_rom_map_elem_t fourwire_locals_table[] = {
    {HV_ROM_QSTR(HV_QSTR_reset), HV_ROM_PTR(&fourwire_reset_obj)},
    {HV_ROM_QSTR(HV_QSTR_send), HV_ROM_PTR(&fourwire_send_obj)},
};
HV_DEFINE_CONST_DICT(fourwire_locals_dict, fourwire_locals_table);
}  // namespace

HV_DEFINE_CONST_OBJ_TYPE(fourwire_fourwire_type, HV_QSTR_FourWire, TYPEFLAG_SPECIAL_ACCESSORS, make_new,
    fourwire_make_new, locals_dict, &fourwire_locals_dict);

namespace {
const hv_rom_map_elem_t fourwire_module_globals_table[] = {
    {HV_ROM_QSTR(HV_QSTR___name__), HV_ROM_QSTR(HV_QSTR_fourwire)},
    {HV_ROM_QSTR(HV_QSTR_FourWire), HV_ROM_PTR(&fourwire_fourwire_type)},
};
HV_DEFINE_CONST_DICT(fourwire_module_globals, fourwire_module_globals_table);
}  // namespace

HV_DEFINE_BUILTIN_MODULE(hv_module_fourwire, fourwire_module_globals);
HV_REGISTER_MODULE(fourwire, hv_module_fourwire);
