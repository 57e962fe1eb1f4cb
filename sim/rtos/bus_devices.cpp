// The board's bus devices as the device tree names them. Until a controller model is attached they have no
// driver operations, so their transfers answer -ENODEV.
#include "rtos/board.h"

const struct device board_i2c1 = {"i2c@9000", nullptr, nullptr, nullptr};
const struct device board_spi4 = {"spi@a000", nullptr, nullptr, nullptr};
const struct device board_uart0 = {"uart@8000", nullptr, nullptr, nullptr};
const struct device board_i2s0 = {"i2s@28000", nullptr, nullptr, nullptr};
