// _bleio.Adapter: the argument checks and Python-level errors of the radio's operations; the port layer
// does the rest (common-hal/_bleio/Adapter.cpp).
#include "shared-bindings/_bleio/Adapter.h"

#include "py/argcheck.h"
#include "py/gc.h"
#include "py/objstr.h"
#include "py/runtime.h"
#include "shared-bindings/_bleio/Address.h"
#include "shared-bindings/_bleio/__init__.h"
#include "shared-bindings/_bleio/properties.h"

namespace {

constexpr size_t max_legacy_data = 31;

bleio_adapter_obj_t *self_of(hv_obj_t self_in) { return (bleio_adapter_obj_t *)HV_OBJ_TO_PTR(self_in); }

hv_obj_t adapter_get_enabled(hv_obj_t self_in) {
    return hv_obj_new_bool(common_hal_bleio_adapter_get_enabled(self_of(self_in)));
}
hv_obj_t adapter_set_enabled(hv_obj_t self_in, hv_obj_t value) {
    common_hal_bleio_adapter_set_enabled(self_of(self_in), hv_obj_is_true(value));
    return hv_const_none;
}
BLEIO_PROPERTY(adapter_enabled, adapter_get_enabled, adapter_set_enabled);

hv_obj_t adapter_get_address(hv_obj_t) { hv_raise_type(&hv_type_NotImplementedError); }
hv_obj_t adapter_set_address(hv_obj_t, hv_obj_t) { hv_raise_type(&hv_type_NotImplementedError); }
BLEIO_PROPERTY(adapter_address, adapter_get_address, adapter_set_address);

hv_obj_t adapter_get_name(hv_obj_t self_in) { return common_hal_bleio_adapter_get_name(self_of(self_in)); }
hv_obj_t adapter_set_name(hv_obj_t self_in, hv_obj_t value) {
    if (!hv_obj_is_str(value)) {
        hv_raise_TypeError_varg(HV_ERROR_TEXT("%q must be of type %q, not %q"), HV_QSTR_name, HV_QSTR_str,
            (qstr)hv_obj_get_type(value)->name);
    }
    size_t len;
    const char *name = hv_obj_str_get_data(value, &len);
    common_hal_bleio_adapter_set_name(self_of(self_in), name, len);
    return hv_const_none;
}
BLEIO_PROPERTY(adapter_name, adapter_get_name, adapter_set_name);

hv_obj_t adapter_start_advertising(size_t n_args, const hv_obj_t *pos_args, hv_map_t *kw_args) {
    enum {
        ARG_data,
        ARG_scan_response,
        ARG_connectable,
        ARG_anonymous,
        ARG_timeout,
        ARG_interval,
        ARG_tx_power,
        ARG_directed_to
    };
    static const hv_arg_t allowed[] = {
        {HV_QSTR_data, HV_ARG_OBJ | HV_ARG_REQUIRED, {.u_obj = HV_OBJ_NULL}},
        {HV_QSTR_scan_response, HV_ARG_OBJ | HV_ARG_KW_ONLY, {.u_obj = hv_const_none}},
        {HV_QSTR_connectable, HV_ARG_BOOL | HV_ARG_KW_ONLY, {.u_bool = true}},
        {HV_QSTR_anonymous, HV_ARG_BOOL | HV_ARG_KW_ONLY, {.u_bool = false}},
        {HV_QSTR_timeout, HV_ARG_INT | HV_ARG_KW_ONLY, {.u_int = 0}},
        {HV_QSTR_interval, HV_ARG_OBJ | HV_ARG_KW_ONLY, {.u_obj = HV_OBJ_NULL}},
        {HV_QSTR_tx_power, HV_ARG_INT | HV_ARG_KW_ONLY, {.u_int = 0}},
        {HV_QSTR_directed_to, HV_ARG_OBJ | HV_ARG_KW_ONLY, {.u_obj = hv_const_none}},
    };
    hv_arg_val_t args[HV_ARRAY_SIZE(allowed)];
    hv_arg_parse_all(n_args - 1, pos_args + 1, kw_args, HV_ARRAY_SIZE(allowed), allowed, args);
    bleio_adapter_obj_t *self = self_of(pos_args[0]);

    hv_buffer_info_t data;
    hv_get_buffer_raise(args[ARG_data].u_obj, &data, HV_BUFFER_READ);
    hv_buffer_info_t scan_response = {};
    bool has_scan_response = args[ARG_scan_response].u_obj != hv_const_none;
    if (has_scan_response) hv_get_buffer_raise(args[ARG_scan_response].u_obj, &scan_response, HV_BUFFER_READ);

    hv_float_t interval = args[ARG_interval].u_obj == HV_OBJ_NULL
                              ? (hv_float_t)0.1
                              : hv_arg_validate_type_float(args[ARG_interval].u_obj, HV_QSTR_interval);
    if (!(interval >= (hv_float_t)0.02 && interval <= (hv_float_t)10.24)) {
        hv_raise_ValueError_varg(HV_ERROR_TEXT("interval must be in range %s-%s"), "0.02", "10.24");
    }
    hv_int_t timeout = hv_arg_validate_int_min(args[ARG_timeout].u_int, 0, HV_QSTR_timeout);
    bool connectable = args[ARG_connectable].u_bool;
    if (data.len > max_legacy_data && connectable && has_scan_response) {
        hv_raise_bleio_BluetoothError(
            HV_ERROR_TEXT("Cannot have scan responses for extended, connectable advertisements."));
    }
    const bleio_address_obj_t *directed_to = nullptr;
    if (args[ARG_directed_to].u_obj != hv_const_none) {
        if (!connectable)
            hv_raise_bleio_BluetoothError(HV_ERROR_TEXT("Only connectable advertisements can be directed"));
        directed_to = (const bleio_address_obj_t *)HV_OBJ_TO_PTR(
            hv_arg_validate_type(args[ARG_directed_to].u_obj, &bleio_address_type, HV_QSTR_directed_to));
    }
    common_hal_bleio_adapter_start_advertising(self, connectable, args[ARG_anonymous].u_bool, (uint32_t)timeout,
        interval, &data, has_scan_response ? &scan_response : nullptr, args[ARG_tx_power].u_int, directed_to);
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_KW(adapter_start_advertising_obj, 1, adapter_start_advertising);

hv_obj_t adapter_stop_advertising(hv_obj_t self_in) {
    common_hal_bleio_adapter_stop_advertising(self_of(self_in));
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_1(adapter_stop_advertising_obj, adapter_stop_advertising);

hv_obj_t adapter_get_advertising(hv_obj_t self_in) {
    return hv_obj_new_bool(common_hal_bleio_adapter_get_advertising(self_of(self_in)));
}
BLEIO_READONLY_PROPERTY(adapter_advertising, adapter_get_advertising);

hv_obj_t adapter_start_scan(size_t n_args, const hv_obj_t *pos_args, hv_map_t *kw_args) {
    enum {
        ARG_prefixes,
        ARG_buffer_size,
        ARG_extended,
        ARG_timeout,
        ARG_interval,
        ARG_window,
        ARG_minimum_rssi,
        ARG_active
    };
    static const hv_arg_t allowed[] = {
        {HV_QSTR_prefixes, HV_ARG_OBJ, {.u_obj = HV_OBJ_NULL}},
        {HV_QSTR_buffer_size, HV_ARG_INT | HV_ARG_KW_ONLY, {.u_int = 512}},
        {HV_QSTR_extended, HV_ARG_BOOL | HV_ARG_KW_ONLY, {.u_bool = false}},
        {HV_QSTR_timeout, HV_ARG_OBJ | HV_ARG_KW_ONLY, {.u_obj = hv_const_none}},
        {HV_QSTR_interval, HV_ARG_OBJ | HV_ARG_KW_ONLY, {.u_obj = HV_OBJ_NULL}},
        {HV_QSTR_window, HV_ARG_OBJ | HV_ARG_KW_ONLY, {.u_obj = HV_OBJ_NULL}},
        {HV_QSTR_minimum_rssi, HV_ARG_INT | HV_ARG_KW_ONLY, {.u_int = -80}},
        {HV_QSTR_active, HV_ARG_BOOL | HV_ARG_KW_ONLY, {.u_bool = true}},
    };
    hv_arg_val_t args[HV_ARRAY_SIZE(allowed)];
    hv_arg_parse_all(n_args - 1, pos_args + 1, kw_args, HV_ARRAY_SIZE(allowed), allowed, args);
    bleio_adapter_obj_t *self = self_of(pos_args[0]);

    hv_float_t timeout = 0;
    if (args[ARG_timeout].u_obj != hv_const_none) {
        timeout = hv_arg_validate_obj_float_non_negative(args[ARG_timeout].u_obj, 0, HV_QSTR_timeout);
    }
    hv_float_t interval = args[ARG_interval].u_obj == HV_OBJ_NULL
                              ? (hv_float_t)0.1
                              : hv_arg_validate_type_float(args[ARG_interval].u_obj, HV_QSTR_interval);
    if (!(interval >= (hv_float_t)0.0025 && interval <= (hv_float_t)40.959375)) {
        hv_raise_ValueError_varg(HV_ERROR_TEXT("interval must be in range %s-%s"), "0.0025", "40.959375");
    }
    if (timeout != 0 && timeout < interval) hv_raise_ValueError(HV_ERROR_TEXT("non-zero timeout must be >= interval"));
    hv_float_t window = args[ARG_window].u_obj == HV_OBJ_NULL
                            ? (hv_float_t)0.1
                            : hv_arg_validate_type_float(args[ARG_window].u_obj, HV_QSTR_window);
    if (window > interval) hv_raise_ValueError(HV_ERROR_TEXT("window must be <= interval"));

    hv_buffer_info_t prefixes = {};
    hv_obj_t prefixes_obj = args[ARG_prefixes].u_obj;
    if (prefixes_obj != HV_OBJ_NULL) {
        hv_get_buffer_raise(prefixes_obj, &prefixes, HV_BUFFER_READ);
        // The scan callbacks read the prefixes outside the interpreter, for as long as the scan runs.
        if (prefixes.len > 0 && !gc_ptr_on_heap(prefixes.buf)) {
            hv_raise_ValueError(HV_ERROR_TEXT("Prefix buffer must be on the heap"));
        }
    }
    hv_int_t buffer_size = hv_arg_validate_int_min(args[ARG_buffer_size].u_int, 1, HV_QSTR_buffer_size);
    return common_hal_bleio_adapter_start_scan(self, prefixes.len > 0 ? prefixes_obj : hv_const_none,
        (const uint8_t *)prefixes.buf, prefixes.len, args[ARG_extended].u_bool, buffer_size, timeout, interval, window,
        args[ARG_minimum_rssi].u_int, args[ARG_active].u_bool);
}
HV_DEFINE_CONST_FUN_OBJ_KW(adapter_start_scan_obj, 1, adapter_start_scan);

hv_obj_t adapter_stop_scan(hv_obj_t self_in) {
    common_hal_bleio_adapter_stop_scan(self_of(self_in));
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_1(adapter_stop_scan_obj, adapter_stop_scan);

hv_obj_t adapter_get_connected(hv_obj_t self_in) {
    return hv_obj_new_bool(common_hal_bleio_adapter_get_connected(self_of(self_in)));
}
BLEIO_READONLY_PROPERTY(adapter_connected, adapter_get_connected);

hv_obj_t adapter_get_connections(hv_obj_t self_in) {
    return common_hal_bleio_adapter_get_connections(self_of(self_in));
}
BLEIO_READONLY_PROPERTY(adapter_connections, adapter_get_connections);

hv_obj_t adapter_connect(size_t n_args, const hv_obj_t *pos_args, hv_map_t *kw_args) {
    enum { ARG_address, ARG_timeout };
    static const hv_arg_t allowed[] = {
        {HV_QSTR_address, HV_ARG_OBJ | HV_ARG_REQUIRED, {.u_obj = HV_OBJ_NULL}},
        {HV_QSTR_timeout, HV_ARG_OBJ | HV_ARG_KW_ONLY | HV_ARG_REQUIRED, {.u_obj = HV_OBJ_NULL}},
    };
    hv_arg_val_t args[HV_ARRAY_SIZE(allowed)];
    hv_arg_parse_all(n_args - 1, pos_args + 1, kw_args, HV_ARRAY_SIZE(allowed), allowed, args);
    bleio_address_obj_t *address = (bleio_address_obj_t *)HV_OBJ_TO_PTR(
        hv_arg_validate_type(args[ARG_address].u_obj, &bleio_address_type, HV_QSTR_address));
    hv_float_t timeout = hv_arg_validate_type_float(args[ARG_timeout].u_obj, HV_QSTR_timeout);
    return common_hal_bleio_adapter_connect(self_of(pos_args[0]), address, timeout);
}
HV_DEFINE_CONST_FUN_OBJ_KW(adapter_connect_obj, 1, adapter_connect);

hv_obj_t adapter_erase_bonding(hv_obj_t) { hv_raise_type(&hv_type_NotImplementedError); }
HV_DEFINE_CONST_FUN_OBJ_1(adapter_erase_bonding_obj, adapter_erase_bonding);

const hv_rom_map_elem_t adapter_locals_table[] = {
    {HV_ROM_QSTR(HV_QSTR_enabled), HV_ROM_PTR(&adapter_enabled_obj)},
    {HV_ROM_QSTR(HV_QSTR_address), HV_ROM_PTR(&adapter_address_obj)},
    {HV_ROM_QSTR(HV_QSTR_name), HV_ROM_PTR(&adapter_name_obj)},
    {HV_ROM_QSTR(HV_QSTR_start_advertising), HV_ROM_PTR(&adapter_start_advertising_obj)},
    {HV_ROM_QSTR(HV_QSTR_stop_advertising), HV_ROM_PTR(&adapter_stop_advertising_obj)},
    {HV_ROM_QSTR(HV_QSTR_advertising), HV_ROM_PTR(&adapter_advertising_obj)},
    {HV_ROM_QSTR(HV_QSTR_start_scan), HV_ROM_PTR(&adapter_start_scan_obj)},
    {HV_ROM_QSTR(HV_QSTR_stop_scan), HV_ROM_PTR(&adapter_stop_scan_obj)},
    {HV_ROM_QSTR(HV_QSTR_connect), HV_ROM_PTR(&adapter_connect_obj)},
    {HV_ROM_QSTR(HV_QSTR_connected), HV_ROM_PTR(&adapter_connected_obj)},
    {HV_ROM_QSTR(HV_QSTR_connections), HV_ROM_PTR(&adapter_connections_obj)},
    {HV_ROM_QSTR(HV_QSTR_erase_bonding), HV_ROM_PTR(&adapter_erase_bonding_obj)},
};
HV_DEFINE_CONST_DICT(adapter_locals_dict, adapter_locals_table);

}  // namespace

HV_DEFINE_CONST_OBJ_TYPE(
    bleio_adapter_type, HV_QSTR_Adapter, TYPEFLAG_SPECIAL_ACCESSORS, locals_dict, &adapter_locals_dict);
