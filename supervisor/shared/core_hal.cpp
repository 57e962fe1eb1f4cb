// The runtime's implementation of the core's outward interface (py/hal.h).
#include "py/hvprint.h"
#include "supervisor/serial.h"
#include "supervisor/shared/boot_output.h"
#include "supervisor/shared/status_leds.h"

// Standard output: the console, and while boot.py runs also the capture for boot_out.txt.
void hv_hal_stdout_tx_strn(const char *str, size_t len) {
    toggle_tx_led();
    boot_output_capture(str, len);
    serial_write_substring(str, len);
}
