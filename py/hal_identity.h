// The identity objects of an implementation of the core's interface (py/hal.h), defined from its version text
// "X.Y.Z", its version numbers X, Y, Z and its machine text:
//     HV_HAL_DEFINE_IDENTITY(ONDREL_FIRMWARE_VERSION, ONDREL_FIRMWARE_VERSION_NUMBERS, ONDREL_MACHINE)
// defines hv_hal_firmware_version, hv_hal_implementation_version_obj (the tuple (X, Y, Z, '')),
// hv_hal_sys_version_obj and hv_hal_machine_obj. Use it once, at namespace scope.
#pragma once

#include <stdint.h>

#include "py/hal.h"
#include "py/objfun.h"
#include "py/objtuple.h"

#define HV_HAL_DEFINE_IDENTITY(version, numbers, machine) \
    const char *hv_hal_firmware_version(void) { return version; } \
    namespace { \
    constexpr uint8_t hv_hal_version_numbers[3] = {numbers}; \
    const char hv_hal_sys_version_text[] = "3.4.0; Ondrel " version " on " __DATE__; \
    const char hv_hal_machine_text[] = machine; \
    } \
    const hv_rom_tuple_t<4> hv_hal_implementation_version_obj = {{&hv_type_tuple}, 4, \
        {HV_ROM_INT(hv_hal_version_numbers[0]), HV_ROM_INT(hv_hal_version_numbers[1]), \
            HV_ROM_INT(hv_hal_version_numbers[2]), HV_ROM_QSTR(HV_QSTR_)}}; \
    const hv_obj_str_t hv_hal_sys_version_obj = { \
        {&hv_type_str}, 0, sizeof(hv_hal_sys_version_text) - 1, (const uint8_t *)hv_hal_sys_version_text}; \
    const hv_obj_str_t hv_hal_machine_obj = { \
        {&hv_type_str}, 0, sizeof(hv_hal_machine_text) - 1, (const uint8_t *)hv_hal_machine_text}
