// The board's I2S0 device as the device tree names it. It has no driver operations yet, so its calls
// answer -ENODEV. (I2C1, SPI4 and UART0 are defined with their controller models in sim/devices/.)
#include "rtos/board.h"

const struct device board_i2s0 = {"i2s@28000", nullptr, nullptr, nullptr};
