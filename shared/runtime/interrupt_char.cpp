// The interrupt character and the console input of the interpreter (see interrupt_char.h).
#include "shared/runtime/interrupt_char.h"

#include "py/runtime.h"
#include "supervisor/background_callback.h"
#include "supervisor/port.h"
#include "supervisor/serial.h"
#include "supervisor/shared/hooks.h"

volatile int hv_interrupt_char = -1;

namespace {
const hv_stdin_source_t console_source = {serial_bytes_available, serial_read};
}  // namespace

const hv_stdin_source_t *hv_stdin_source = &console_source;

void hv_hal_set_interrupt_char(int c) {
    hv_interrupt_char = c;
}

int hv_hal_stdin_rx_chr(void) {
    for (;;) {
        background_callback_run_all();
        hv_handle_pending(true);
        if (hv_stdin_source->bytes_available() > 0) {
            return (unsigned char)hv_stdin_source->read();  // this board has no receive light to toggle
        }
        // Nothing yet: sleep rather than spin. A byte that arrives between the check above and the
        // sleep may find its wake-up cleared by the idle wait, so the sleep is bounded to one tick.
        port_interrupt_after_ticks(1);
        port_idle_until_interrupt();
    }
}

// The console's receive interrupt asks through these hooks.
int hook_interrupt_char(void) {
    return hv_interrupt_char;
}

void hook_keyboard_interrupt(void) {
    hv_sched_keyboard_interrupt();
}
