// microcontroller.RunMode: the mode the board starts in after the next reset.
#pragma once

#include "py/obj.h"

typedef enum {
    RUNMODE_UF2 = 0,
    RUNMODE_NORMAL = 1,
    RUNMODE_SAFE_MODE = 2,
    RUNMODE_BOOTLOADER = 3,
} mcu_runmode_t;

extern const hv_obj_type_t mcu_runmode_type;
