// The simulated GPIO controller: ports P0 (32 pins) and P1 (16 pins). Every change of an output pin's
// level is written to the diagnostic log as "gpio: P0_28 high" / "gpio: P0_28 low" (a reconfiguration that
// keeps the level logs nothing); tests read the pins through the query calls below. Inputs read the level
// an outside driver sets (sim_gpio_drive), else the pull (up: 1, down: 0), else 0.
#pragma once

#include <stdint.h>

#include "rtos/drivers/gpio.h"

// -1: the pin is not an output; otherwise its electrical level.
int sim_gpio_output_level(int port, int pin);
// The flags of the pin's last configuration.
gpio_flags_t sim_gpio_flags(int port, int pin);
// How many times the firmware has set the pin's output (changed or not).
uint32_t sim_gpio_write_count(int port, int pin);
// Drives the pin from outside with `level` (0 or 1); -1 releases it.
void sim_gpio_drive(int port, int pin, int level);
// Returns every pin to its power-up state (unconfigured, low, no outside driver).
void sim_gpio_reset(void);
