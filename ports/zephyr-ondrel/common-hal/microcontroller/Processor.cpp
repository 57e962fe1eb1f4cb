// The processor's unique id and reset reason.
#include "common-hal/microcontroller/Processor.h"

#include "supervisor/port.h"

void common_hal_mcu_processor_get_uid(uint8_t raw_id[8]) { port_get_device_id(raw_id, 8); }

mcu_reset_reason_t common_hal_mcu_processor_get_reset_reason(void) { return RESET_REASON_UNKNOWN; }
