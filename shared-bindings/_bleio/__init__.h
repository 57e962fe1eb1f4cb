// The _bleio module: its exceptions, the adapter object, and what the main cycle and the collector call.
#pragma once

#include "py/obj.h"

extern const hv_obj_type_t bleio_bluetooth_error_type;
extern const hv_obj_type_t bleio_role_error_type;
extern const hv_obj_type_t bleio_security_error_type;

[[noreturn]] void hv_raise_bleio_BluetoothError(hv_rom_error_text_t msg);

// Starts the adapter and turns the radio on (the module's __init__, run when it is imported).
void common_hal_bleio_init(void);
// After every program: stops scanning and advertising when the radio is on, and runs the supervisor's
// Bluetooth background step.
void bleio_user_reset(void);
// After the program and after the REPL: the adapter back to its state at power-up (no scan, advertising or
// connection; disabled).
void bleio_reset(void);
// Marks the heap objects the adapter and the connection slot keep.
void common_hal_bleio_gc_collect(void);
