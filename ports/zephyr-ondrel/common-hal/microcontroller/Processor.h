// The processor's answers to the microcontroller layer: its unique id and why it last reset.
#pragma once

#include <stdint.h>

#include "supervisor/safe_mode.h"

// The processor's unique id (8 bytes).
void common_hal_mcu_processor_get_uid(uint8_t raw_id[8]);
// Why the processor last reset. This processor does not tell: always RESET_REASON_UNKNOWN.
mcu_reset_reason_t common_hal_mcu_processor_get_reset_reason(void);
