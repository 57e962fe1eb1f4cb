// The microcontroller's pins: one static, read-only record per pin (48: P0_00 to P0_31 and P1_00 to
// P1_15), each naming its GPIO port device and its number within the port. The pin bookkeeping of this
// port is empty: every pin is always free and claiming or resetting one does nothing.
#pragma once

#include <stdint.h>

#include "py/obj.h"

struct device;  // the RTOS device record of the pin's GPIO port (seen by the port only)

typedef struct {
    hv_obj_base_t base;  // microcontroller.Pin
    const struct device *port;
    uint8_t number;
} mcu_pin_obj_t;

#define HV_PIN_DECL(p, n) extern const mcu_pin_obj_t pin_P##p##_##n;
// clang-format off
HV_PIN_DECL(0, 00) HV_PIN_DECL(0, 01) HV_PIN_DECL(0, 02) HV_PIN_DECL(0, 03) HV_PIN_DECL(0, 04) HV_PIN_DECL(0, 05)
HV_PIN_DECL(0, 06) HV_PIN_DECL(0, 07) HV_PIN_DECL(0, 08) HV_PIN_DECL(0, 09) HV_PIN_DECL(0, 10) HV_PIN_DECL(0, 11)
HV_PIN_DECL(0, 12) HV_PIN_DECL(0, 13) HV_PIN_DECL(0, 14) HV_PIN_DECL(0, 15) HV_PIN_DECL(0, 16) HV_PIN_DECL(0, 17)
HV_PIN_DECL(0, 18) HV_PIN_DECL(0, 19) HV_PIN_DECL(0, 20) HV_PIN_DECL(0, 21) HV_PIN_DECL(0, 22) HV_PIN_DECL(0, 23)
HV_PIN_DECL(0, 24) HV_PIN_DECL(0, 25) HV_PIN_DECL(0, 26) HV_PIN_DECL(0, 27) HV_PIN_DECL(0, 28) HV_PIN_DECL(0, 29)
HV_PIN_DECL(0, 30) HV_PIN_DECL(0, 31)
HV_PIN_DECL(1, 00) HV_PIN_DECL(1, 01) HV_PIN_DECL(1, 02) HV_PIN_DECL(1, 03) HV_PIN_DECL(1, 04) HV_PIN_DECL(1, 05)
HV_PIN_DECL(1, 06) HV_PIN_DECL(1, 07) HV_PIN_DECL(1, 08) HV_PIN_DECL(1, 09) HV_PIN_DECL(1, 10) HV_PIN_DECL(1, 11)
HV_PIN_DECL(1, 12) HV_PIN_DECL(1, 13) HV_PIN_DECL(1, 14) HV_PIN_DECL(1, 15)
// clang-format on
#undef HV_PIN_DECL

                                        bool common_hal_mcu_pin_is_free(const mcu_pin_obj_t *pin);
void claim_pin(const mcu_pin_obj_t *pin);
void reset_pin(const mcu_pin_obj_t *pin);
void common_hal_reset_pin(const mcu_pin_obj_t *pin);
void common_hal_never_reset_pin(const mcu_pin_obj_t *pin);
void reset_all_pins(void);
