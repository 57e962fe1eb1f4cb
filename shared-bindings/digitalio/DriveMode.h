// digitalio.DriveMode values.
#pragma once

#include "py/obj.h"

// Selects how an output pin is driven, with push-pull as zero.
typedef enum {
    DRIVE_MODE_PUSH_PULL = 0,
    DRIVE_MODE_OPEN_DRAIN = 1,
} digitalio_drive_mode_t;

extern const hv_obj_type_t digitalio_drive_mode_type;
