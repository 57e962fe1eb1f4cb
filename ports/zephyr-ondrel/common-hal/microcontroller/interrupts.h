// Nestable critical section excluding interrupt handlers and other threads.
#pragma once

#include <stdint.h>

void common_hal_mcu_disable_interrupts(void);
// Without a matching disable, resets into safe mode (SAFE_MODE_INTERRUPT_ERROR).
void common_hal_mcu_enable_interrupts(void);
