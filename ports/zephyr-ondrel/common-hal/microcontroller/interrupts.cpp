// The microcontroller layer's nestable critical section: the outermost entry locks the scheduler
// (unless in an interrupt handler) and masks interrupts; the matching exit undoes both.
// The nesting count belongs to the context that entered: interrupt handlers on this board may run on
// their own host threads, and each context's critical section must nest on its own.
#include "common-hal/microcontroller/interrupts.h"

#include "rtos/kernel.h"
#include "supervisor/safe_mode.h"

namespace {
thread_local uint32_t nesting_count = 0;
thread_local unsigned int saved_key = 0;
}  // namespace

void common_hal_mcu_disable_interrupts(void) {
    if (nesting_count == 0) {
        if (!k_is_in_isr()) k_sched_lock();
        saved_key = irq_lock();
    }
    nesting_count++;
}

void common_hal_mcu_enable_interrupts(void) {
    if (nesting_count == 0) {
        reset_into_safe_mode(SAFE_MODE_INTERRUPT_ERROR);
    }
    nesting_count--;
    if (nesting_count == 0) {
        irq_unlock(saved_key);
        if (!k_is_in_isr()) k_sched_unlock();
    }
}
