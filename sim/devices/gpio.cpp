// The GPIO controller of the simulated board and the generic GPIO driver calls.
#include "sim/devices/gpio.h"

#include <errno.h>
#include <pthread.h>
#include <string.h>

#include "rtos/board.h"
#include "rtos/errno.h"
#include "rtos/kernel.h"

namespace {
struct gpio_port_state {
    const char *label;  // "P0", "P1"
    uint8_t pin_count;
    gpio_flags_t flags[32];
    uint32_t output;  // electrical output levels
    uint32_t invert;  // active-low pins
    uint32_t writes[32];
    uint32_t driven;  // pins an outside driver holds
    uint32_t driven_level;
    uint32_t logged;        // pins whose output level has been logged
    uint32_t logged_level;  // the level last logged for each
};

pthread_mutex_t gpio_mutex = PTHREAD_MUTEX_INITIALIZER;  // guards both ports' state
gpio_port_state ports[2] = {{"P0", 32, {}, 0, 0, {}, 0, 0, 0, 0}, {"P1", 16, {}, 0, 0, {}, 0, 0, 0, 0}};

gpio_port_state *state_of(const struct device *dev) { return dev != nullptr ? (gpio_port_state *)dev->data : nullptr; }

// Logs the output level of `pin` when it differs from the level last logged (mutex held), so the log shows
// what an observer of the pin would see, not every reconfiguration.
void log_level(gpio_port_state *p, gpio_pin_t pin) {
    uint32_t bit = 1u << pin;
    bool high = (p->output & bit) != 0;
    if ((p->logged & bit) && ((p->logged_level & bit) != 0) == high) return;
    p->logged |= bit;
    p->logged_level = high ? (p->logged_level | bit) : (p->logged_level & ~bit);
    printk("gpio: %s_%02u %s\n", p->label, pin, high ? "high" : "low");
}

// Sets the output latch of `pin` (mutex held); an output pin shows the new level.
void set_output(gpio_port_state *p, gpio_pin_t pin, bool high) {
    p->writes[pin]++;
    if (high) {
        p->output |= 1u << pin;
    } else {
        p->output &= ~(1u << pin);
    }
    if (p->flags[pin] & GPIO_OUTPUT) log_level(p, pin);
}

int sim_pin_configure(const struct device *dev, gpio_pin_t pin, gpio_flags_t flags) {
    gpio_port_state *p = state_of(dev);
    if (pin >= p->pin_count) return -EINVAL;
    if ((flags & GPIO_PULL_UP) && (flags & GPIO_PULL_DOWN)) return -EINVAL;
    pthread_mutex_lock(&gpio_mutex);
    p->flags[pin] = flags;
    if (flags & GPIO_ACTIVE_LOW) {
        p->invert |= 1u << pin;
    } else {
        p->invert &= ~(1u << pin);
    }
    if (flags & GPIO_OUTPUT) {
        if (flags & GPIO_OUTPUT_INIT_HIGH) p->output |= 1u << pin;
        if (flags & GPIO_OUTPUT_INIT_LOW) p->output &= ~(1u << pin);
        log_level(p, pin);
    }
    pthread_mutex_unlock(&gpio_mutex);
    return 0;
}

// Level of one pin as the port reads it (mutex held).
bool read_level(const gpio_port_state *p, gpio_pin_t pin) {
    uint32_t bit = 1u << pin;
    if (p->flags[pin] & GPIO_OUTPUT) {
        // An open-drain output released high can be pulled low from outside.
        if ((p->driven & bit) && (p->flags[pin] & GPIO_SINGLE_ENDED)) return (p->output & p->driven_level & bit) != 0;
        return (p->output & bit) != 0;
    }
    if (p->driven & bit) return (p->driven_level & bit) != 0;
    if (p->flags[pin] & GPIO_PULL_UP) return true;
    return false;
}

int sim_port_get_raw(const struct device *dev, gpio_port_value_t *value) {
    gpio_port_state *p = state_of(dev);
    pthread_mutex_lock(&gpio_mutex);
    uint32_t v = 0;
    for (gpio_pin_t i = 0; i < p->pin_count; i++) v |= (uint32_t)read_level(p, i) << i;
    pthread_mutex_unlock(&gpio_mutex);
    *value = v;
    return 0;
}

int sim_port_set_masked_raw(const struct device *dev, gpio_port_pins_t mask, gpio_port_value_t value) {
    gpio_port_state *p = state_of(dev);
    pthread_mutex_lock(&gpio_mutex);
    for (gpio_pin_t i = 0; i < p->pin_count; i++) {
        if (mask & (1u << i)) set_output(p, i, (value >> i) & 1);
    }
    pthread_mutex_unlock(&gpio_mutex);
    return 0;
}

const gpio_driver_api sim_gpio_api = {sim_pin_configure, sim_port_get_raw, sim_port_set_masked_raw, nullptr, nullptr};

const gpio_driver_api *api_of(const struct device *dev) {
    return device_is_ready(dev) && dev->api != nullptr ? (const gpio_driver_api *)dev->api : nullptr;
}
uint8_t pin_count_of(const struct device *dev) {
    // Ports of this controller know their size; other drivers are taken to have 32 pins.
    return dev == &board_gpio_p0 || dev == &board_gpio_p1 ? state_of(dev)->pin_count : 32;
}
bool is_inverted(const struct device *dev, gpio_pin_t pin) {
    if (dev != &board_gpio_p0 && dev != &board_gpio_p1) return false;
    pthread_mutex_lock(&gpio_mutex);
    bool inv = (state_of(dev)->invert >> pin) & 1;
    pthread_mutex_unlock(&gpio_mutex);
    return inv;
}
gpio_port_state *sim_port(int port, int pin) {
    if (port < 0 || port > 1 || pin < 0 || pin >= ports[port].pin_count) return nullptr;
    return &ports[port];
}
}  // namespace

const struct device board_gpio_p0 = {"gpio@842500", &sim_gpio_api, &ports[0], nullptr};
const struct device board_gpio_p1 = {"gpio@842800", &sim_gpio_api, &ports[1], nullptr};

// ---- Generic driver calls ----
int gpio_pin_configure(const struct device *port, gpio_pin_t pin, gpio_flags_t flags) {
    const gpio_driver_api *api = api_of(port);
    if (api == nullptr) return -ENODEV;
    if (pin >= pin_count_of(port)) return -EINVAL;
    return api->pin_configure(port, pin, flags);
}

int gpio_pin_set_raw(const struct device *port, gpio_pin_t pin, int value) {
    const gpio_driver_api *api = api_of(port);
    if (api == nullptr) return -ENODEV;
    if (pin >= pin_count_of(port)) return -EINVAL;
    return api->port_set_masked_raw(port, 1u << pin, value != 0 ? 1u << pin : 0);
}

int gpio_pin_get_raw(const struct device *port, gpio_pin_t pin) {
    const gpio_driver_api *api = api_of(port);
    if (api == nullptr) return -ENODEV;
    if (pin >= pin_count_of(port)) return -EINVAL;
    gpio_port_value_t v = 0;
    int rc = api->port_get_raw(port, &v);
    return rc < 0 ? rc : (int)((v >> pin) & 1);
}

int gpio_pin_set(const struct device *port, gpio_pin_t pin, int value) {
    if (pin >= pin_count_of(port)) return -EINVAL;
    return gpio_pin_set_raw(port, pin, (value != 0) != is_inverted(port, pin));
}

int gpio_pin_get(const struct device *port, gpio_pin_t pin) {
    int raw = gpio_pin_get_raw(port, pin);
    if (raw < 0) return raw;
    return raw != (int)is_inverted(port, pin);
}

int gpio_pin_interrupt_configure(const struct device *port, gpio_pin_t pin, gpio_flags_t flags) {
    const gpio_driver_api *api = api_of(port);
    if (api == nullptr) return -ENODEV;
    if (pin >= pin_count_of(port)) return -EINVAL;
    if (api->pin_interrupt_configure == nullptr) return -RTOS_ENOSYS;
    return api->pin_interrupt_configure(port, pin, flags);
}

int gpio_add_callback(const struct device *port, struct gpio_callback *callback) {
    const gpio_driver_api *api = api_of(port);
    if (api == nullptr) return -ENODEV;
    if (api->manage_callback == nullptr) return -RTOS_ENOSYS;
    return api->manage_callback(port, callback, true);
}

int gpio_remove_callback(const struct device *port, struct gpio_callback *callback) {
    const gpio_driver_api *api = api_of(port);
    if (api == nullptr) return -ENODEV;
    if (api->manage_callback == nullptr) return -RTOS_ENOSYS;
    return api->manage_callback(port, callback, false);
}

// ---- Queries for tests ----
int sim_gpio_output_level(int port, int pin) {
    gpio_port_state *p = sim_port(port, pin);
    if (p == nullptr) return -1;
    pthread_mutex_lock(&gpio_mutex);
    int level = (p->flags[pin] & GPIO_OUTPUT) ? (int)((p->output >> pin) & 1) : -1;
    pthread_mutex_unlock(&gpio_mutex);
    return level;
}

gpio_flags_t sim_gpio_flags(int port, int pin) {
    gpio_port_state *p = sim_port(port, pin);
    if (p == nullptr) return 0;
    pthread_mutex_lock(&gpio_mutex);
    gpio_flags_t f = p->flags[pin];
    pthread_mutex_unlock(&gpio_mutex);
    return f;
}

uint32_t sim_gpio_write_count(int port, int pin) {
    gpio_port_state *p = sim_port(port, pin);
    if (p == nullptr) return 0;
    pthread_mutex_lock(&gpio_mutex);
    uint32_t n = p->writes[pin];
    pthread_mutex_unlock(&gpio_mutex);
    return n;
}

void sim_gpio_drive(int port, int pin, int level) {
    gpio_port_state *p = sim_port(port, pin);
    if (p == nullptr) return;
    pthread_mutex_lock(&gpio_mutex);
    uint32_t bit = 1u << pin;
    if (level < 0) {
        p->driven &= ~bit;
    } else {
        p->driven |= bit;
        p->driven_level = level ? (p->driven_level | bit) : (p->driven_level & ~bit);
    }
    pthread_mutex_unlock(&gpio_mutex);
}

void sim_gpio_reset(void) {
    pthread_mutex_lock(&gpio_mutex);
    for (gpio_port_state &p : ports) {
        memset(p.flags, 0, sizeof p.flags);
        memset(p.writes, 0, sizeof p.writes);
        p.output = p.invert = p.driven = p.driven_level = p.logged = p.logged_level = 0;
    }
    pthread_mutex_unlock(&gpio_mutex);
}
