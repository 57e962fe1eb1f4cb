// microcontroller.Pin and the checks every hardware constructor makes of its pin arguments. No pin of this
// port is ever in use (common_hal_mcu_pin_is_free), so the "in use" error never happens here; the checks
// keep it for the bindings that share them.
#pragma once

#include "common-hal/microcontroller/Pin.h"
#include "py/obj.h"

extern const hv_obj_type_t mcu_pin_type;

// TypeError "%q must be of type %q, not %q" unless `obj` is a Pin.
const mcu_pin_obj_t *validate_obj_is_pin(hv_obj_t obj, qstr arg_name);
// Also ValueError "%q in use" naming the pin when it is not free.
const mcu_pin_obj_t *validate_obj_is_free_pin(hv_obj_t obj, qstr arg_name);
// None gives null (no pin); anything else as validate_obj_is_free_pin.
const mcu_pin_obj_t *validate_obj_is_free_pin_or_none(hv_obj_t obj, qstr arg_name);
// The pin's name in microcontroller.pin ("P0_28").
qstr mcu_pin_name(const mcu_pin_obj_t *pin);
