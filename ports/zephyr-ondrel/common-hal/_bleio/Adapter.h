// The record of _bleio.Adapter and the port-wide radio state beside it.
#pragma once

#include <stdbool.h>

#include "py/obj.h"
#include "py/objtuple.h"
#include "shared-module/_bleio/ScanResults.h"

typedef struct {
    hv_obj_base_t base;
    bleio_scanresults_obj_t *scan_results;  // the scan in progress, or null
    hv_obj_t name;
    hv_obj_tuple_t *connection_objs;  // cached tuple of Connection objects, or null
    bool user_advertising;
} bleio_adapter_obj_t;

extern bleio_adapter_obj_t common_hal_bleio_adapter_obj;
