// The pin records and the (empty) pin bookkeeping.
#include "common-hal/microcontroller/Pin.h"

#include "rtos/board.h"
#include "shared-bindings/microcontroller/Pin.h"

// Defines one constant record per pin, tying it to its port device and its number in that port.
// Pasting a 1 before the two digits keeps a leading zero from making the number octal, where 08
// would not compile: 08 becomes 108 - 100 = 8, and 31 becomes 131 - 100 = 31.
#define HV_PIN(p, n) const mcu_pin_obj_t pin_P##p##_##n = {{&mcu_pin_type}, &board_gpio_p##p, 1##n - 100};
// clang-format off
HV_PIN(0, 00) HV_PIN(0, 01) HV_PIN(0, 02) HV_PIN(0, 03) HV_PIN(0, 04) HV_PIN(0, 05) HV_PIN(0, 06) HV_PIN(0, 07)
HV_PIN(0, 08) HV_PIN(0, 09) HV_PIN(0, 10) HV_PIN(0, 11) HV_PIN(0, 12) HV_PIN(0, 13) HV_PIN(0, 14) HV_PIN(0, 15)
HV_PIN(0, 16) HV_PIN(0, 17) HV_PIN(0, 18) HV_PIN(0, 19) HV_PIN(0, 20) HV_PIN(0, 21) HV_PIN(0, 22) HV_PIN(0, 23)
HV_PIN(0, 24) HV_PIN(0, 25) HV_PIN(0, 26) HV_PIN(0, 27) HV_PIN(0, 28) HV_PIN(0, 29) HV_PIN(0, 30) HV_PIN(0, 31)
HV_PIN(1, 00) HV_PIN(1, 01) HV_PIN(1, 02) HV_PIN(1, 03) HV_PIN(1, 04) HV_PIN(1, 05) HV_PIN(1, 06) HV_PIN(1, 07)
HV_PIN(1, 08) HV_PIN(1, 09) HV_PIN(1, 10) HV_PIN(1, 11) HV_PIN(1, 12) HV_PIN(1, 13) HV_PIN(1, 14) HV_PIN(1, 15)
// clang-format on
#undef HV_PIN

                            bool common_hal_mcu_pin_is_free(const mcu_pin_obj_t *) {
    // Independent of earlier claim_pin calls, which leave no record.
    return true;
}
void claim_pin(const mcu_pin_obj_t *) {}
void reset_pin(const mcu_pin_obj_t *) {}
void common_hal_reset_pin(const mcu_pin_obj_t *) {}
void common_hal_never_reset_pin(const mcu_pin_obj_t *) {}
void reset_all_pins(void) {}
