// Port start-up, stack bounds and reset.
#include "supervisor/port.h"

#include <stdarg.h>
#include <string.h>

#include "rtos/kernel.h"
#include "rtos/misc.h"
#include "shared-bindings/audiobusio/I2SOut.h"

// Defined with the tick: creates the tick timer.
void port_tick_init(void);

safe_mode_t port_init(void) {
    k_thread_priority_set(k_current_get(), 14);
    port_tick_init();
    return SAFE_MODE_NONE;
}

uint32_t *port_stack_get_limit(void) { return (uint32_t *)k_current_get()->stack_info.start; }

uint32_t *port_stack_get_top(void) {
    const struct _thread_stack_info &info = k_current_get()->stack_info;
    return (uint32_t *)(info.start + info.size - info.delta);
}

void reset_cpu(void) { sys_reboot(SYS_REBOOT_WARM); }

void port_idle_forever(void) {
    for (;;) {
        k_cpu_idle();
    }
}

void reset_port(void) { common_hal_audiobusio_i2sout_reset(); }

void port_gc_collect(void) { common_hal_audiobusio_i2sout_gc_collect(); }

void port_boot_info(void) {}

// This port keeps no word across a processor reset: writes are dropped and reads give 0.
uint32_t port_get_saved_word(void) { return 0; }
void port_set_saved_word(uint32_t word) { (void)word; }

bool port_boot_button_pressed(void) { return false; }

void port_get_device_id(uint8_t *id, size_t len) {
    memset(id, 0, len);
    hwinfo_get_device_id(id, len);
}

void port_log_printf(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    vprintk(fmt, ap);
    va_end(ap);
}
