// The os module's port layer: random bytes from the RTOS entropy source.
#include <stdint.h>

#include "rtos/misc.h"

// `length` is the interpreter's machine word (hv_uint_t, a uintptr_t); true when the bytes were written.
bool common_hal_os_urandom(uint8_t *buffer, uintptr_t length) { return sys_csrand_get(buffer, length) == 0; }
