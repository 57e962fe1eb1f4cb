// The digital input/output record of this port.
#pragma once

#include "common-hal/microcontroller/Pin.h"
#include "py/obj.h"
#include "shared-bindings/digitalio/Direction.h"
#include "shared-bindings/digitalio/DriveMode.h"
#include "shared-bindings/digitalio/Pull.h"

typedef struct {
    hv_obj_base_t base;
    const mcu_pin_obj_t *pin;  // null once deinitialised
    digitalio_direction_t direction;
    bool value;  // the last value written
    digitalio_drive_mode_t drive_mode;
    digitalio_pull_t pull;
} digitalio_digitalinout_obj_t;
