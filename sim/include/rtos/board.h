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

// The buses of the board's device tree: I2C1 (the Arduino header's SDA P1_02 / SCL P1_03, 100 kHz), SPI4
// (the Arduino header's SCK P1_15, MOSI P1_13, MISO P1_14; chip selects are GPIO pins), UART0 (the serial
// port of the DK's interface chip) and I2S0 (the audio output).
extern const struct device board_i2c1;
extern const struct device board_spi4;
extern const struct device board_uart0;
extern const struct device board_i2s0;
