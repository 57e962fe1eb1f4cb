// The portable layer of the os module: system information, random bytes and settings values.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "py/obj.h"

// os.uname(): (sysname, nodename, release, version, machine).
hv_obj_t common_hal_os_uname(void);
// Fills `buffer` from the random source; false when the source fails (the port's, common-hal/os).
bool common_hal_os_urandom(uint8_t *buffer, hv_uint_t length);
// The raw value of `key` in settings.toml as a str, or `default_val` on any error.
hv_obj_t common_hal_os_getenv(const char *key, hv_obj_t default_val);
