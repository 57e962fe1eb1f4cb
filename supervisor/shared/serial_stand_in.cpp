// Stand-in for the standard-output writer of the main cycle (which also captures boot output and blinks
// the TX light) while the firmware has none: the bytes go straight to the console. The definition is weak
// and lives in a placeholder library linked after the firmware, so the real writer takes over as soon as
// it exists; this file then goes.
#include "py/hvprint.h"
#include "supervisor/serial.h"

__attribute__((weak)) void hv_hal_stdout_tx_strn(const char *str, size_t len) {
    serial_write_substring(str, len);
}
