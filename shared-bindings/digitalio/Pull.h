// digitalio.Pull values (no pull is None in Python).
#pragma once

#include "py/obj.h"

typedef enum {
    PULL_NONE = 0,
    PULL_UP = 1,
    PULL_DOWN = 2,
} digitalio_pull_t;

extern const hv_obj_type_t digitalio_pull_type;
// The member for `pull`, or None for PULL_NONE.
hv_obj_t digitalio_pull_to_obj(digitalio_pull_t pull);
