// Names of the chip's pins as the wiring file and the control socket take them: the microcontroller's
// ("P0_28", "P1_04") or the board's ("LED0", "D2", "PUSH_BUTTON_1", ...), as the board table names them.
#pragma once

#include <string>

#include "sim/devices/board_parts.h"

// The pin of that name; an invalid pin when there is none.
board_pin pin_by_name(const std::string &name);
// "P0_28".
std::string pin_name(board_pin pin);
// What uses the pin on the board itself (a bus line, "the I2C bus's SDA"), or null.
const char *pin_board_use(board_pin pin);
