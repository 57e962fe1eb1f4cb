// Stand-in for the console writers while the firmware has none: the bytes go to the simulated board's
// standard output. Both definitions are weak and live in the placeholder library linked after the firmware,
// so the console's own definitions take over as soon as they exist.
#include <stdio.h>

#include "py/hvprint.h"
#include "supervisor/serial.h"

__attribute__((weak)) void serial_write_substring(const char *text, size_t length) {
    if (length == 0) {
        return;
    }
    fwrite(text, 1, length, stdout);
    fflush(stdout);
}

__attribute__((weak)) void hv_hal_stdout_tx_strn(const char *str, size_t len) {
    serial_write_substring(str, len);
}
