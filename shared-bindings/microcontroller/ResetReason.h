// microcontroller.ResetReason: why the processor last reset (mcu_reset_reason_t, supervisor/safe_mode.h).
#pragma once

#include "py/obj.h"
#include "supervisor/safe_mode.h"

extern const hv_obj_type_t mcu_reset_reason_type;
// The member for `reason`.
hv_obj_t mcu_reset_reason_to_obj(mcu_reset_reason_t reason);
