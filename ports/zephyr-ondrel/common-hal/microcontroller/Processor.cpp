// The processor's answers to the microcontroller layer.
#include "common-hal/microcontroller/Processor.h"

#include <string.h>

#include "rtos/kernel.h"
#include "rtos/misc.h"

// Answers processor queries with constants, except the unique id, which is read from the
// hardware-info driver into a fixed 8-byte buffer.
uint32_t common_hal_mcu_processor_get_frequency(void) { return CONFIG_SYS_CLOCK_TICKS_PER_SEC; }

hv_float_t common_hal_mcu_processor_get_temperature(void) { return 0.0f; }

hv_float_t common_hal_mcu_processor_get_voltage(void) { return 3.3f; }

void common_hal_mcu_processor_get_uid(uint8_t raw_id[COMMON_HAL_MCU_PROCESSOR_UID_LENGTH]) {
    memset(raw_id, 0, COMMON_HAL_MCU_PROCESSOR_UID_LENGTH);
    ssize_t length = hwinfo_get_device_id(raw_id, COMMON_HAL_MCU_PROCESSOR_UID_LENGTH);
    // Tested while still signed: cast to size_t, a negative error would pass for a huge length.
    if (length < 0) {
        printk("UID retrieval failed: %d\n", (int)length);
        // Clears whatever a failing read may have left behind.
        memset(raw_id, 0, COMMON_HAL_MCU_PROCESSOR_UID_LENGTH);
    } else if ((size_t)length < COMMON_HAL_MCU_PROCESSOR_UID_LENGTH) {
        printk("UID shorter %d than defined length %d\n", (int)length, (int)COMMON_HAL_MCU_PROCESSOR_UID_LENGTH);
        // A length of 6 clears bytes 6 and 7.
        memset(raw_id + length, 0, COMMON_HAL_MCU_PROCESSOR_UID_LENGTH - (size_t)length);
    }
}

mcu_reset_reason_t common_hal_mcu_processor_get_reset_reason(void) { return RESET_REASON_UNKNOWN; }
