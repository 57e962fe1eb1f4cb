// The simulated GPIO controller: ports P0 (32 pins) and P1 (16 pins). Every change of an output pin's
// level is written to the diagnostic log as "gpio: P0_28 high" / "gpio: P0_28 low" (a reconfiguration that
// keeps the level logs nothing); tests read the pins through the query calls below. Inputs read the level
// an outside driver sets (sim_gpio_drive), else the pull (up: 1, down: 0), else 0.
// Edge interrupts: a change of a pin's input level whose edge is enabled runs the port's callbacks in
// interrupt context, on the thread that made the change, before the changing call returns; so when a
// device model's sim_gpio_drive returns, the firmware's handler has run.
#pragma once

#include <stdint.h>

#include "rtos/drivers/gpio.h"
#include "rtos/kernel.h"

// -1: the pin is not an output; otherwise its electrical level.
int sim_gpio_output_level(int port, int pin);
// The flags of the pin's last configuration.
gpio_flags_t sim_gpio_flags(int port, int pin);
// How many times the firmware has set the pin's output (changed or not).
uint32_t sim_gpio_write_count(int port, int pin);
// The level the pin's input sees (0 or 1); -1 for no such pin.
int sim_gpio_input_level(int port, int pin);
// The level the firmware drives on the pin's line (0 or 1): a push-pull output, or an open-drain output
// pulling low. -1 when the firmware does not drive it (an input, a released open drain) or no such pin.
int sim_gpio_line_level(int port, int pin);
// Drives the pin from outside with `level` (0 or 1); -1 releases it. Runs the handlers of an enabled edge.
void sim_gpio_drive(int port, int pin, int level);
// The level an outside driver holds on the pin, or -1 when none does.
int sim_gpio_outside_level(int port, int pin);

// Told of every change of a line the firmware drives (see sim_gpio_line_level: `level` is 0, 1 or -1 when
// the firmware lets go), with the board's uptime at the change, on the thread that made it, after the
// state is updated and before the change's interrupt handlers run. Watchers must not add or remove
// watchers; they may read pins and drive inputs.
typedef void (*sim_gpio_watch_fn)(void *ctx, int port, int pin, int level, k_ticks_t ticks);
// Watches one pin, or with pin -1 every pin of both ports. False when the pin does not exist or the table
// (64 watchers) is full.
bool sim_gpio_watch(int port, int pin, sim_gpio_watch_fn fn, void *ctx);
// Removes every watch of (fn, ctx). A call of it may still be under way on another thread.
void sim_gpio_unwatch(sim_gpio_watch_fn fn, void *ctx);
// Returns every pin to its power-up state (unconfigured, low, no outside driver, no interrupts or
// callbacks). Watchers stay.
void sim_gpio_reset(void);
