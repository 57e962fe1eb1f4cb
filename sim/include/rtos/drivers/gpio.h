// GPIO driver interface: ports of up to 32 pins. Values passed to gpio_pin_set / gpio_pin_get are logical
// levels: a pin configured GPIO_ACTIVE_LOW is inverted; every other pin reads and drives electrical levels.
// Results: 0 (or the level for gets) on success, a negative errno on failure (-EINVAL bad pin or flags,
// -ENODEV device not ready).
#pragma once

#include <stdint.h>

#include "rtos/device.h"

typedef uint8_t gpio_pin_t;
typedef uint32_t gpio_flags_t;
typedef uint32_t gpio_port_pins_t;
typedef uint32_t gpio_port_value_t;

#define GPIO_ACTIVE_LOW (1u << 0)
#define GPIO_SINGLE_ENDED (1u << 1)
#define GPIO_LINE_OPEN_DRAIN (1u << 2)
#define GPIO_OPEN_DRAIN (GPIO_SINGLE_ENDED | GPIO_LINE_OPEN_DRAIN)
#define GPIO_PULL_UP (1u << 4)
#define GPIO_PULL_DOWN (1u << 5)
#define GPIO_INPUT (1u << 16)
#define GPIO_OUTPUT (1u << 17)
#define GPIO_OUTPUT_INIT_LOW (1u << 18)
#define GPIO_OUTPUT_INIT_HIGH (1u << 19)
#define GPIO_DISCONNECTED 0u

// Operations of a GPIO port driver; every GPIO port device's `api` points to one of these.
struct gpio_driver_api {
    int (*pin_configure)(const struct device *port, gpio_pin_t pin, gpio_flags_t flags);
    int (*port_get_raw)(const struct device *port, gpio_port_value_t *value);
    int (*port_set_masked_raw)(const struct device *port, gpio_port_pins_t mask, gpio_port_value_t value);
};

// Configures a pin. Also records or clears the pin's active-low bit (GPIO_ACTIVE_LOW) in the port's
// inversion mask. An output without an GPIO_OUTPUT_INIT_* flag keeps the level it had.
int gpio_pin_configure(const struct device *port, gpio_pin_t pin, gpio_flags_t flags);
// Drives an output pin to the logical `value` (nonzero: active).
int gpio_pin_set(const struct device *port, gpio_pin_t pin, int value);
// Reads the logical level of a pin: 0 or 1, or a negative errno.
int gpio_pin_get(const struct device *port, gpio_pin_t pin);
int gpio_pin_set_raw(const struct device *port, gpio_pin_t pin, int value);
int gpio_pin_get_raw(const struct device *port, gpio_pin_t pin);
