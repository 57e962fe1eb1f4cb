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

void hv_hal_set_interrupt_char(int c) { hv_interrupt_char = c; }


// The console's receive interrupt asks through these hooks.
int hook_interrupt_char(void) { return hv_interrupt_char; }

void hook_keyboard_interrupt(void) { hv_sched_keyboard_interrupt(); }
