// The board's I2S0 device as the device tree names it, driving the board's codec (devices/i2s_codec.h).
// (I2C1, SPI4 and UART0 are defined with their controller models in sim/devices/.)
#include "rtos/board.h"
#include "sim/devices/i2s_codec.h"

const struct device board_i2s0 = {"i2s@28000", &i2s_codec_api, &board_i2s0_codec, nullptr};
