// The microcontroller module: the processor, interrupt control, the next reset, and the chip's pins.
#pragma once

#include <stdint.h>

#include "common-hal/microcontroller/Pin.h"
#include "py/objdict.h"
#include "shared-bindings/microcontroller/RunMode.h"

// microcontroller.pin: every pin of the chip under its name, P0_00 ... P1_15 in that order (the port's
// table).
extern const hv_obj_dict_t mcu_pin_globals;

// Returns at once: this port does not wait.
void common_hal_mcu_delay_us(uint32_t delay);
// RUNMODE_SAFE_MODE arms safe mode (SAFE_MODE_PROGRAMMATIC) for the next reset; the other modes do nothing.
void common_hal_mcu_on_next_reset(mcu_runmode_t runmode);
// Flushes the drive and resets the processor.
[[noreturn]] void common_hal_mcu_reset(void);
