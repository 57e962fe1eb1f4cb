// The usb_cdc module: the channel switches for the next USB set-up, and the channel objects.
#include "shared-bindings/usb_cdc/__init__.h"

#include "common-hal/usb_cdc/__init__.h"
#include "py/argcheck.h"
#include "py/objfun.h"
#include "py/objmodule.h"
#include "py/runtime.h"
#include "shared-bindings/usb_cdc/Serial.h"

namespace {

hv_obj_t usb_cdc_enable(size_t n_args, const hv_obj_t *args, hv_map_t *kw_args) {
    enum { ARG_console, ARG_data };
    static const hv_arg_t allowed[] = {
        {HV_QSTR_console, HV_ARG_BOOL | HV_ARG_KW_ONLY, {.u_bool = true}},
        {HV_QSTR_data, HV_ARG_BOOL | HV_ARG_KW_ONLY, {.u_bool = false}},
    };
    hv_arg_val_t vals[HV_ARRAY_SIZE(allowed)];
    hv_arg_parse_all(n_args, args, kw_args, HV_ARRAY_SIZE(allowed), allowed, vals);
    if (!common_hal_usb_cdc_enable(vals[ARG_console].u_bool, vals[ARG_data].u_bool)) {
        hv_raise_RuntimeError(HV_ERROR_TEXT("Cannot change USB devices now"));
    }
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_KW(usb_cdc_enable_obj, 0, usb_cdc_enable);

hv_obj_t usb_cdc_disable() {
    if (!common_hal_usb_cdc_disable()) {
        hv_raise_RuntimeError(HV_ERROR_TEXT("Cannot change USB devices now"));
    }
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_0(usb_cdc_disable_obj, usb_cdc_disable);

// A channel object as Python sees it: the port builds it as a plain UART record, so it is given its
// Python type here; None when the channel was not set up.
hv_obj_t channel_obj(usb_cdc_serial_obj_t *channel) {
    if (channel == nullptr) {
        return hv_const_none;
    }
    channel->base.type = &usb_cdc_serial_type;
    return HV_OBJ_FROM_PTR(channel);
}

hv_obj_t usb_cdc_module_init();
HV_DEFINE_CONST_FUN_OBJ_0(usb_cdc_module_init_obj, usb_cdc_module_init);

// Writable: `console` and `data` (the last two entries) are refreshed from the port's channel pointers,
// which usb_init sets, every time the module is imported. The values are static objects or None, never
// heap objects.
hv_rom_map_elem_t usb_cdc_module_globals_table[] = {
    {HV_ROM_QSTR(HV_QSTR___name__), HV_ROM_QSTR(HV_QSTR_usb_cdc)},
    {HV_ROM_QSTR(HV_QSTR___init__), HV_ROM_PTR(&usb_cdc_module_init_obj)},
    {HV_ROM_QSTR(HV_QSTR_Serial), HV_ROM_PTR(&usb_cdc_serial_type)},
    {HV_ROM_QSTR(HV_QSTR_enable), HV_ROM_PTR(&usb_cdc_enable_obj)},
    {HV_ROM_QSTR(HV_QSTR_disable), HV_ROM_PTR(&usb_cdc_disable_obj)},
    {HV_ROM_QSTR(HV_QSTR_console), hv_const_none},
    {HV_ROM_QSTR(HV_QSTR_data), hv_const_none},
};
constexpr size_t console_entry = HV_ARRAY_SIZE(usb_cdc_module_globals_table) - 2;

hv_obj_t usb_cdc_module_init() {
    usb_cdc_module_globals_table[console_entry].value = channel_obj(usb_cdc_console);
    usb_cdc_module_globals_table[console_entry + 1].value = channel_obj(usb_cdc_data);
    return hv_const_none;
}
HV_DEFINE_CONST_DICT(usb_cdc_module_globals, usb_cdc_module_globals_table);

}  // namespace

HV_DEFINE_BUILTIN_MODULE(hv_module_usb_cdc, usb_cdc_module_globals);
HV_REGISTER_MODULE(usb_cdc, hv_module_usb_cdc);
