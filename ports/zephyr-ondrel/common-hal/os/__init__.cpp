// The os module's port layer: random bytes from the RTOS entropy source.
#include <stdint.h>

#include "py/obj.h"
#include "rtos/misc.h"

bool common_hal_os_urandom(uint8_t *buffer, hv_uint_t length) {
    return sys_csrand_get(buffer, length) == 0;
}
