// The record of _bleio.ScanEntry: one advertisement or scan response a scan found.
#pragma once

#include <stdint.h>

#include "py/obj.h"
#include "shared-module/_bleio/Address.h"

typedef struct {
    hv_obj_base_t base;
    bleio_address_obj_t *address;
    hv_obj_t data;  // bytes
    int8_t rssi;
    bool connectable;
    bool scan_response;
    uint64_t time_received_ms;  // supervisor milliseconds
} bleio_scanentry_obj_t;
