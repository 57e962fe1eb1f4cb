// _bleio.Adapter: the board's radio. The port layer below checks the port's limits and raises kernel errors.
#pragma once

#include "common-hal/_bleio/Adapter.h"
#include "py/obj.h"
#include "shared-module/_bleio/Address.h"

extern const hv_obj_type_t bleio_adapter_type;

bool common_hal_bleio_adapter_get_enabled(bleio_adapter_obj_t *self);
void common_hal_bleio_adapter_set_enabled(bleio_adapter_obj_t *self, bool enabled);
hv_obj_t common_hal_bleio_adapter_get_name(bleio_adapter_obj_t *self);
// The name cut to 28 bytes (at a character boundary).
void common_hal_bleio_adapter_set_name(bleio_adapter_obj_t *self, const char *name, size_t len);
// `scan_response` null: none. `directed_to` null: undirected.
void common_hal_bleio_adapter_start_advertising(bleio_adapter_obj_t *self, bool connectable, bool anonymous,
    uint32_t timeout, hv_float_t interval, const hv_buffer_info_t *data, const hv_buffer_info_t *scan_response,
    hv_int_t tx_power, const bleio_address_obj_t *directed_to);
void common_hal_bleio_adapter_stop_advertising(bleio_adapter_obj_t *self);
bool common_hal_bleio_adapter_get_advertising(bleio_adapter_obj_t *self);
// `timeout` 0: none. `prefixes_obj` owns the prefix bytes.
hv_obj_t common_hal_bleio_adapter_start_scan(bleio_adapter_obj_t *self, hv_obj_t prefixes_obj, const uint8_t *prefixes,
    size_t prefix_length, bool extended, hv_int_t buffer_size, hv_float_t timeout, hv_float_t interval,
    hv_float_t window, hv_int_t minimum_rssi, bool active);
void common_hal_bleio_adapter_stop_scan(bleio_adapter_obj_t *self);
hv_obj_t common_hal_bleio_adapter_connect(bleio_adapter_obj_t *self, bleio_address_obj_t *address, hv_float_t timeout);
bool common_hal_bleio_adapter_get_connected(bleio_adapter_obj_t *self);
hv_obj_t common_hal_bleio_adapter_get_connections(bleio_adapter_obj_t *self);
