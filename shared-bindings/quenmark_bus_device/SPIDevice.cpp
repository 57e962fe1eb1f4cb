// quenmark_bus_device.spi_device.SPIDevice: the Python members.
#include "shared-module/quenmark_bus_device/SPIDevice.h"

#include "py/argcheck.h"
#include "py/objfun.h"
#include "py/runtime.h"

namespace {
// Exposes an SPI device to Python as a context manager without transfer methods of its own. The
// constructor gathers the bus, an optional chip select pin and the bus settings into the object.
// Entering and leaving a with block are handed to the common_hal layer.
quenmark_bus_device_spidevice_obj_t *self_of(hv_obj_t self_in) {
    return (quenmark_bus_device_spidevice_obj_t *)HV_OBJ_TO_PTR(self_in);
}

hv_obj_t spidevice_make_new(const hv_obj_type_t *type, size_t n_args, size_t n_kw, const hv_obj_t *args) {
    enum { ARG_spi, ARG_chip_select, ARG_cs_active_value, ARG_baudrate, ARG_polarity, ARG_phase, ARG_extra_clocks };
    static const hv_arg_t allowed[] = {
        {HV_QSTR_spi, HV_ARG_REQUIRED | HV_ARG_OBJ, {.u_obj = HV_OBJ_NULL}},
        {HV_QSTR_chip_select, HV_ARG_OBJ, {.u_rom_obj = hv_const_none}},
        {HV_QSTR_cs_active_value, HV_ARG_KW_ONLY | HV_ARG_BOOL, {.u_bool = false}},
        {HV_QSTR_baudrate, HV_ARG_KW_ONLY | HV_ARG_INT, {.u_int = 100000}},
        {HV_QSTR_polarity, HV_ARG_KW_ONLY | HV_ARG_INT, {.u_int = 0}},
        {HV_QSTR_phase, HV_ARG_KW_ONLY | HV_ARG_INT, {.u_int = 0}},
        {HV_QSTR_extra_clocks, HV_ARG_KW_ONLY | HV_ARG_INT, {.u_int = 0}},
    };
    hv_arg_val_t vals[HV_ARRAY_SIZE(allowed)];
    hv_arg_parse_all_kw_array(n_args, n_kw, args, HV_ARRAY_SIZE(allowed), allowed, vals);
    // Checked before the allocation, so a wrong type raises while no object exists yet. The cast
    // further down relies on this check: whatever is not None is a DigitalInOut.
    hv_obj_t chip_select =
        hv_arg_validate_type_or_none(vals[ARG_chip_select].u_obj, &digitalio_digitalinout_type, HV_QSTR_chip_select);
    quenmark_bus_device_spidevice_obj_t *self = hv_obj_malloc(quenmark_bus_device_spidevice_obj_t, type);
    common_hal_quenmark_bus_device_spidevice_construct(self, vals[ARG_spi].u_obj,
        chip_select == hv_const_none ? nullptr : (digitalio_digitalinout_obj_t *)HV_OBJ_TO_PTR(chip_select),
        vals[ARG_cs_active_value].u_bool, (uint32_t)vals[ARG_baudrate].u_int, (uint8_t)vals[ARG_polarity].u_int,
        (uint8_t)vals[ARG_phase].u_int, (uint8_t)vals[ARG_extra_clocks].u_int);
    return HV_OBJ_FROM_PTR(self);
}

// The object bound by "as" is whatever the common_hal call answers, unlike a wrapper that returns
// self_in itself.
hv_obj_t spidevice_enter(hv_obj_t self_in) { return common_hal_quenmark_bus_device_spidevice_enter(self_of(self_in)); }
HV_DEFINE_CONST_FUN_OBJ_1(spidevice_enter_obj, spidevice_enter);

// The three exception values after self are ignored, and None lets an exception raised in the
// block carry on.
hv_obj_t spidevice_exit(size_t, const hv_obj_t *args) {
    common_hal_quenmark_bus_device_spidevice_exit(self_of(args[0]));
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(spidevice_exit_obj, 4, 4, spidevice_exit);

const hv_rom_map_elem_t spidevice_locals_table[] = {
    {HV_ROM_QSTR(HV_QSTR___enter__), HV_ROM_PTR(&spidevice_enter_obj)},
    {HV_ROM_QSTR(HV_QSTR___exit__), HV_ROM_PTR(&spidevice_exit_obj)},
};
HV_DEFINE_CONST_DICT(spidevice_locals_dict, spidevice_locals_table);
}  // namespace

HV_DEFINE_CONST_OBJ_TYPE(quenmark_bus_device_spidevice_type, HV_QSTR_SPIDevice, 0, make_new, spidevice_make_new,
    locals_dict, &spidevice_locals_dict);
