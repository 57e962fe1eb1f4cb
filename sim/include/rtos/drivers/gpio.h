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

// Pin interrupt configuration (gpio_pin_interrupt_configure). Edge interrupts fire on electrical level
// changes the pin's input sees (an outside driver, the pull, or the pin's own output).
#define GPIO_INT_DISABLE (1u << 21)
#define GPIO_INT_ENABLE (1u << 22)
#define GPIO_INT_LEVELS_LOGICAL (1u << 23)
#define GPIO_INT_EDGE (1u << 24)
#define GPIO_INT_LOW_0 (1u << 25)
#define GPIO_INT_HIGH_1 (1u << 26)
#define GPIO_INT_EDGE_RISING (GPIO_INT_ENABLE | GPIO_INT_EDGE | GPIO_INT_HIGH_1)
#define GPIO_INT_EDGE_FALLING (GPIO_INT_ENABLE | GPIO_INT_EDGE | GPIO_INT_LOW_0)
#define GPIO_INT_EDGE_BOTH (GPIO_INT_ENABLE | GPIO_INT_EDGE | GPIO_INT_LOW_0 | GPIO_INT_HIGH_1)
static_assert(GPIO_INT_EDGE_BOTH == 0x7400000 && GPIO_INT_DISABLE == 0x200000, "the interrupt flag words");

// A pin-change callback record, owned by the caller and linked into the port's list by gpio_add_callback.
// The handler runs in interrupt context with the mask of the pins whose enabled interrupt fired (only those
// in `pin_mask` reach it).
struct gpio_callback;
typedef void (*gpio_callback_handler_t)(const struct device *port, struct gpio_callback *cb, gpio_port_pins_t pins);
struct gpio_callback {
    struct gpio_callback *next;  // owned by the port's list
    gpio_callback_handler_t handler;
    gpio_port_pins_t pin_mask;
};

static inline void gpio_init_callback(
    struct gpio_callback *callback, gpio_callback_handler_t handler, gpio_port_pins_t pin_mask) {
    callback->next = nullptr;
    callback->handler = handler;
    callback->pin_mask = pin_mask;
}

// Operations of a GPIO port driver; every GPIO port device's `api` points to one of these. Null entries are
// operations the driver does not offer.
struct gpio_driver_api {
    int (*pin_configure)(const struct device *port, gpio_pin_t pin, gpio_flags_t flags);
    int (*port_get_raw)(const struct device *port, gpio_port_value_t *value);
    int (*port_set_masked_raw)(const struct device *port, gpio_port_pins_t mask, gpio_port_value_t value);
    int (*pin_interrupt_configure)(const struct device *port, gpio_pin_t pin, gpio_flags_t flags);
    int (*manage_callback)(const struct device *port, struct gpio_callback *callback, bool set);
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
// Enables (GPIO_INT_EDGE_*) or disables (GPIO_INT_DISABLE) the pin's interrupt: 0, -EINVAL (bad pin or
// flags), -RTOS_ENOSYS (the driver has no interrupts), -ENODEV.
int gpio_pin_interrupt_configure(const struct device *port, gpio_pin_t pin, gpio_flags_t flags);
// Adds `callback` to the port's list (adding it again moves it to the front): 0, -RTOS_ENOSYS, -ENODEV.
int gpio_add_callback(const struct device *port, struct gpio_callback *callback);
// Removes `callback`: 0, -EINVAL when it is not in the list, -RTOS_ENOSYS, -ENODEV.
int gpio_remove_callback(const struct device *port, struct gpio_callback *callback);
