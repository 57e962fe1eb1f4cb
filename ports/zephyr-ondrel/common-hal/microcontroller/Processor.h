// The processor's answers to the microcontroller layer: clock, sensors, its unique id and why it last reset.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "py/obj.h"
#include "supervisor/safe_mode.h"

inline constexpr size_t COMMON_HAL_MCU_PROCESSOR_UID_LENGTH = 8;

// The kernel clock's rate in Hz (32768).
uint32_t common_hal_mcu_processor_get_frequency(void);
// No sensor is read on this chip: 0.0 degrees and 3.3 volts.
hv_float_t common_hal_mcu_processor_get_temperature(void);
hv_float_t common_hal_mcu_processor_get_voltage(void);
// The processor's unique id from the hardware-info driver; a failed or short read is logged and the missing
// bytes are zero.
void common_hal_mcu_processor_get_uid(uint8_t raw_id[COMMON_HAL_MCU_PROCESSOR_UID_LENGTH]);
// Why the processor last reset. This processor does not tell: always RESET_REASON_UNKNOWN.
mcu_reset_reason_t common_hal_mcu_processor_get_reset_reason(void);
