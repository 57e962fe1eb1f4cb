// What the board's device tree would state: the flash chips the drive may use, the console.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "rtos/device.h"

// The external flash devices, in the order the drive searches them (here: the QSPI NOR chip).
extern const struct device *const board_flash_devices[];
extern const size_t board_flash_device_count;

// The board's RAM after the firmware image: from the linker's end-of-image symbol to the top of RAM.
uint8_t *board_ram_image_end(void);
uint8_t *board_ram_top(void);

// The GPIO ports: P0 (pins 0-31) and P1 (pins 0-15).
extern const struct device board_gpio_p0;
extern const struct device board_gpio_p1;
