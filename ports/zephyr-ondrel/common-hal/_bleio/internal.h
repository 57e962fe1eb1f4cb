// What the port's _bleio sources share among themselves (not seen above the port).
#pragma once

#include <stdint.h>

#include "common-hal/_bleio/Adapter.h"
#include "py/obj.h"

// Port-wide radio state beside the adapter object.
extern bool ble_adapter_enabled;
extern volatile bool ble_advertising;
// The results the scan callbacks fill; null when no scan runs. Changed with interrupts disabled.
extern bleio_scanresults_obj_t *volatile active_scan_results;

// A scan or connect timeout in seconds (0 ... 65535, else ValueError) in 10 ms units, 0 for none.
uint16_t bleio_timeout_units(hv_float_t timeout);
// Forgets the adapter's scan results (the callbacks stop filling them).
void bleio_forget_scan(bleio_adapter_obj_t *self);
// Empties the connection slot, releasing its reference, without disconnecting.
void bleio_connection_slot_clear(void);
// Registers the host's connection callbacks (once).
void bleio_connection_callbacks_register(void);
