// The GPIO controller of the simulated board and the generic GPIO driver calls.
//
// Each pin has an input level: what the pin's input buffer sees, from the pin's own push-pull output, an
// outside driver (a device model, a test), else the pull. Every change of state (configuration, output,
// outside drive) recomputes the levels of the pins it touched. A changed level whose edge is enabled
// collects the pin into the port's fired mask; once the state mutex is released, the port's callbacks run
// in interrupt context on the thread that made the change, before that change call returns. A pin the
// firmware drives (a push-pull output, or an open-drain output pulling low) has a line level that watchers
// (device models, the control socket) are told of whenever it changes.
#include "sim/devices/gpio.h"

#include <errno.h>
#include <pthread.h>
#include <string.h>

#include "rtos/board.h"
#include "rtos/errno.h"
#include "rtos/kernel.h"
#include "sim/rtos/sim.h"

namespace {
struct gpio_port_state {
    const char *label;  // "P0", "P1"
    uint8_t index;      // 0, 1
    uint8_t pin_count;
    gpio_flags_t flags[32];
    uint32_t output;  // electrical output latches
    uint32_t invert;  // active-low pins
    uint32_t writes[32];
    uint32_t driven;  // pins an outside driver holds
    uint32_t driven_level;
    uint32_t logged;           // pins whose output level has been logged
    uint32_t logged_level;     // the level last logged for each
    uint32_t level;            // input level of every pin as last computed
    uint32_t line_driven;      // pins the firmware drives, as last computed
    uint32_t line_level;       // their driven level
    uint32_t int_rising;       // pins whose rising edge interrupts
    uint32_t int_falling;      // pins whose falling edge interrupts
    gpio_callback *callbacks;  // changed only under irq_lock, walked in interrupt context
};

pthread_mutex_t gpio_mutex = PTHREAD_MUTEX_INITIALIZER;  // guards both ports' state but the callback lists
gpio_port_state ports[2] = {{"P0", 0, 32, {}, 0, 0, {}, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr},
    {"P1", 1, 16, {}, 0, 0, {}, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr}};

gpio_port_state *state_of(const struct device *dev) { return dev != nullptr ? (gpio_port_state *)dev->data : nullptr; }
const struct device *device_of(const gpio_port_state *p) { return p->index == 0 ? &board_gpio_p0 : &board_gpio_p1; }

// ---- Watchers ----
constexpr int max_watchers = 64;
struct watcher {
    int port, pin;  // pin -1: every pin of every port
    sim_gpio_watch_fn fn;
    void *ctx;
};
pthread_mutex_t watch_mutex = PTHREAD_MUTEX_INITIALIZER;
watcher watchers[max_watchers];  // guarded by watch_mutex
int watcher_count = 0;

// What one change call did, handed from the locked part to the unlocked part.
struct change_report {
    gpio_port_state *port;
    uint32_t fired;         // pins whose enabled edge happened
    uint32_t line_changed;  // pins whose driven line changed
    uint32_t line_driven, line_level;
    k_ticks_t ticks;
};

// Logs the output level of `pin` when it differs from the level last logged (mutex held), so the log shows
// what an observer of the pin would see, not every reconfiguration.
void log_level(gpio_port_state *p, gpio_pin_t pin) {
    uint32_t bit = 1u << pin;
    bool high = (p->output & bit) != 0;
    // A clear `logged` bit means no level was printed yet, so the first one is logged even when it
    // is low.
    if ((p->logged & bit) && ((p->logged_level & bit) != 0) == high) return;
    p->logged |= bit;
    p->logged_level = high ? (p->logged_level | bit) : (p->logged_level & ~bit);
    printk("gpio: %s_%02u %s\n", p->label, pin, high ? "high" : "low");
}

// Level of one pin as the port reads it (mutex held).
bool read_level(const gpio_port_state *p, gpio_pin_t pin) {
    uint32_t bit = 1u << pin;
    if (p->flags[pin] & GPIO_OUTPUT) {
        // An open-drain output released high can be pulled low from outside.
        if ((p->driven & bit) && (p->flags[pin] & GPIO_SINGLE_ENDED)) return (p->output & p->driven_level & bit) != 0;
        // Any other output shows its own latch, whatever the outside driver does.
        return (p->output & bit) != 0;
    }
    // For an input the outside driver beats the pull, and a pin with neither reads low.
    if (p->driven & bit) return (p->driven_level & bit) != 0;
    if (p->flags[pin] & GPIO_PULL_UP) return true;
    return false;
}

// Whether the firmware drives `pin`'s line (mutex held).
bool line_is_driven(const gpio_port_state *p, gpio_pin_t pin) {
    gpio_flags_t f = p->flags[pin];
    if (!(f & GPIO_OUTPUT)) return false;
    return !(f & GPIO_SINGLE_ENDED) || !(p->output & (1u << pin));
}

// Recomputes the levels of the pins in `mask` (mutex held) and notes what the change did.
void update(gpio_port_state *p, uint32_t mask, change_report &r) {
    r.port = p;
    r.ticks = k_uptime_ticks();
    for (gpio_pin_t i = 0; i < p->pin_count; i++) {
        uint32_t bit = 1u << i;
        if (!(mask & bit)) continue;
        bool now = read_level(p, i);
        bool was = (p->level & bit) != 0;
        if (now != was) {
            if ((now && (p->int_rising & bit)) || (!now && (p->int_falling & bit))) r.fired |= bit;
            p->level = now ? (p->level | bit) : (p->level & ~bit);
        }
        bool driven = line_is_driven(p, i);
        bool driven_high = driven && (p->output & bit);
        if (driven != ((p->line_driven & bit) != 0) || (driven && driven_high != ((p->line_level & bit) != 0))) {
            r.line_changed |= bit;
            p->line_driven = driven ? (p->line_driven | bit) : (p->line_driven & ~bit);
            p->line_level = driven_high ? (p->line_level | bit) : (p->line_level & ~bit);
        }
    }
    r.line_driven = p->line_driven;
    r.line_level = p->line_level;
}

struct dispatch_args {
    gpio_port_state *port;
    uint32_t pins;
};

// Interrupt context: runs the port's callbacks whose mask has a fired pin.
void dispatch(void *arg) {
    dispatch_args *a = (dispatch_args *)arg;
    for (gpio_callback *cb = a->port->callbacks, *next; cb != nullptr; cb = next) {
        next = cb->next;  // a handler may remove its own record
        uint32_t pins = cb->pin_mask & a->pins;
        if (pins != 0 && cb->handler != nullptr) cb->handler(device_of(a->port), cb, pins);
    }
}

// After the state mutex is released: tells the watchers, then runs the interrupt handlers.
void deliver(const change_report &r) {
    if (r.line_changed != 0) {
        watcher snapshot[max_watchers];
        pthread_mutex_lock(&watch_mutex);
        int n = watcher_count;
        memcpy(snapshot, watchers, sizeof(watcher) * (size_t)n);
        pthread_mutex_unlock(&watch_mutex);
        for (gpio_pin_t i = 0; i < r.port->pin_count; i++) {
            uint32_t bit = 1u << i;
            if (!(r.line_changed & bit)) continue;
            int level = (r.line_driven & bit) ? (int)((r.line_level >> i) & 1) : -1;
            for (int w = 0; w < n; w++) {
                if (snapshot[w].pin < 0 || (snapshot[w].port == r.port->index && snapshot[w].pin == i)) {
                    snapshot[w].fn(snapshot[w].ctx, r.port->index, i, level, r.ticks);
                }
            }
        }
    }
    if (r.fired != 0) {
        dispatch_args a{r.port, r.fired};
        sim_run_in_isr(dispatch, &a);
    }
}

// Sets the output latch of `pin` (mutex held); an output pin shows the new level.
void set_output(gpio_port_state *p, gpio_pin_t pin, bool high) {
    // Counts writes that change nothing too. The initial level set by a configuration does not
    // pass through here and is not counted.
    p->writes[pin]++;
    if (high) {
        p->output |= 1u << pin;
    } else {
        p->output &= ~(1u << pin);
    }
    // On a pin that is not an output the latch changes silently; the level is logged once the pin
    // is configured as an output.
    if (p->flags[pin] & GPIO_OUTPUT) log_level(p, pin);
}

int sim_pin_configure(const struct device *dev, gpio_pin_t pin, gpio_flags_t flags) {
    gpio_port_state *p = state_of(dev);
    if (pin >= p->pin_count) return -EINVAL;
    if ((flags & GPIO_PULL_UP) && (flags & GPIO_PULL_DOWN)) return -EINVAL;
    change_report r{};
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
    update(p, 1u << pin, r);
    pthread_mutex_unlock(&gpio_mutex);
    deliver(r);
    return 0;
}

int sim_port_get_raw(const struct device *dev, gpio_port_value_t *value) {
    gpio_port_state *p = state_of(dev);
    pthread_mutex_lock(&gpio_mutex);
    uint32_t v = 0;
    // All pins are read under one hold of the mutex, so the value is a consistent snapshot. Bits
    // above the port's pin count stay 0.
    for (gpio_pin_t i = 0; i < p->pin_count; i++) v |= (uint32_t)read_level(p, i) << i;
    pthread_mutex_unlock(&gpio_mutex);
    *value = v;
    return 0;
}

int sim_port_set_masked_raw(const struct device *dev, gpio_port_pins_t mask, gpio_port_value_t value) {
    gpio_port_state *p = state_of(dev);
    change_report r{};
    pthread_mutex_lock(&gpio_mutex);
    for (gpio_pin_t i = 0; i < p->pin_count; i++) {
        if (mask & (1u << i)) set_output(p, i, (value >> i) & 1);
    }
    update(p, mask, r);
    pthread_mutex_unlock(&gpio_mutex);
    deliver(r);
    return 0;
}

int sim_pin_interrupt_configure(const struct device *dev, gpio_pin_t pin, gpio_flags_t flags) {
    gpio_port_state *p = state_of(dev);
    if (pin >= p->pin_count) return -EINVAL;
    uint32_t bit = 1u << pin;
    bool disable = (flags & GPIO_INT_DISABLE) != 0;
    bool enable = (flags & GPIO_INT_ENABLE) != 0;
    // One of the two, and only edge interrupts: this controller's sense logic has no level mode.
    if (disable == enable) return -EINVAL;
    bool rising = false, falling = false;
    if (enable) {
        if (!(flags & GPIO_INT_EDGE) || !(flags & (GPIO_INT_LOW_0 | GPIO_INT_HIGH_1))) return -EINVAL;
        rising = (flags & GPIO_INT_HIGH_1) != 0;
        falling = (flags & GPIO_INT_LOW_0) != 0;
    }
    pthread_mutex_lock(&gpio_mutex);
    if (enable && (flags & GPIO_INT_LEVELS_LOGICAL) && (p->invert & bit)) {
        bool t = rising;
        rising = falling;
        falling = t;
    }
    p->int_rising = rising ? (p->int_rising | bit) : (p->int_rising & ~bit);
    p->int_falling = falling ? (p->int_falling | bit) : (p->int_falling & ~bit);
    // Edges count from the level the pin has now.
    p->level = read_level(p, pin) ? (p->level | bit) : (p->level & ~bit);
    pthread_mutex_unlock(&gpio_mutex);
    return 0;
}

int sim_manage_callback(const struct device *dev, struct gpio_callback *callback, bool set) {
    gpio_port_state *p = state_of(dev);
    if (callback == nullptr) return -EINVAL;
    unsigned key = irq_lock();
    bool found = false;
    for (gpio_callback **link = &p->callbacks; *link != nullptr; link = &(*link)->next) {
        if (*link == callback) {
            *link = callback->next;
            found = true;
            break;
        }
    }
    if (set) {
        callback->next = p->callbacks;
        p->callbacks = callback;
    }
    irq_unlock(key);
    return set || found ? 0 : -EINVAL;
}

const gpio_driver_api sim_gpio_api = {
    sim_pin_configure, sim_port_get_raw, sim_port_set_masked_raw, sim_pin_interrupt_configure, sim_manage_callback};

const gpio_driver_api *api_of(const struct device *dev) {
    return device_is_ready(dev) && dev->api != nullptr ? (const gpio_driver_api *)dev->api : nullptr;
}
uint8_t pin_count_of(const struct device *dev) {
    // Ports of this controller know their size; other drivers are taken to have 32 pins.
    return dev == &board_gpio_p0 || dev == &board_gpio_p1 ? state_of(dev)->pin_count : 32;
}
// Takes the mutex itself, so it must not be called with it held. Ports of other drivers are
// reported as not inverted.
bool is_inverted(const struct device *dev, gpio_pin_t pin) {
    if (dev != &board_gpio_p0 && dev != &board_gpio_p1) return false;
    pthread_mutex_lock(&gpio_mutex);
    bool inv = (state_of(dev)->invert >> pin) & 1;
    pthread_mutex_unlock(&gpio_mutex);
    return inv;
}
// Turns a test's port and pin numbers into port state, or null when out of range: port 1 has 16
// pins, so pin 15 is accepted and pin 16 is not.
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
    // The mask names a single pin, so its neighbours keep their levels and write counts.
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
    // The inequality works as an exclusive or: on an active-low pin value 1 gives true != true, so
    // the raw level is 0.
    return gpio_pin_set_raw(port, pin, (value != 0) != is_inverted(port, pin));
}

int gpio_pin_get(const struct device *port, gpio_pin_t pin) {
    int raw = gpio_pin_get_raw(port, pin);
    // Errors must leave before the comparison below, which would turn a negative code into 0 or 1.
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
    // Reports the latch, not the level read back, so an outside driver pulling an open-drain
    // output low does not show here.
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

int sim_gpio_input_level(int port, int pin) {
    gpio_port_state *p = sim_port(port, pin);
    if (p == nullptr) return -1;
    pthread_mutex_lock(&gpio_mutex);
    int level = read_level(p, (gpio_pin_t)pin);
    pthread_mutex_unlock(&gpio_mutex);
    return level;
}

int sim_gpio_line_level(int port, int pin) {
    gpio_port_state *p = sim_port(port, pin);
    if (p == nullptr) return -1;
    pthread_mutex_lock(&gpio_mutex);
    int level = line_is_driven(p, (gpio_pin_t)pin) ? (int)((p->output >> pin) & 1) : -1;
    pthread_mutex_unlock(&gpio_mutex);
    return level;
}

void sim_gpio_drive(int port, int pin, int level) {
    gpio_port_state *p = sim_port(port, pin);
    if (p == nullptr) return;
    change_report r{};
    pthread_mutex_lock(&gpio_mutex);
    uint32_t bit = 1u << pin;
    if (level < 0) {
        p->driven &= ~bit;
    } else {
        p->driven |= bit;
        p->driven_level = level ? (p->driven_level | bit) : (p->driven_level & ~bit);
    }
    update(p, bit, r);
    pthread_mutex_unlock(&gpio_mutex);
    deliver(r);
}

int sim_gpio_outside_level(int port, int pin) {
    gpio_port_state *p = sim_port(port, pin);
    if (p == nullptr) return -1;
    pthread_mutex_lock(&gpio_mutex);
    int level = (p->driven >> pin) & 1 ? (int)((p->driven_level >> pin) & 1) : -1;
    pthread_mutex_unlock(&gpio_mutex);
    return level;
}

bool sim_gpio_watch(int port, int pin, sim_gpio_watch_fn fn, void *ctx) {
    if (fn == nullptr || (pin >= 0 && sim_port(port, pin) == nullptr)) return false;
    pthread_mutex_lock(&watch_mutex);
    bool added = watcher_count < max_watchers;
    if (added) watchers[watcher_count++] = watcher{port, pin < 0 ? -1 : pin, fn, ctx};
    pthread_mutex_unlock(&watch_mutex);
    return added;
}

void sim_gpio_unwatch(sim_gpio_watch_fn fn, void *ctx) {
    pthread_mutex_lock(&watch_mutex);
    int kept = 0;
    for (int i = 0; i < watcher_count; i++) {
        if (watchers[i].fn != fn || watchers[i].ctx != ctx) watchers[kept++] = watchers[i];
    }
    watcher_count = kept;
    pthread_mutex_unlock(&watch_mutex);
}

void sim_gpio_reset(void) {
    unsigned key = irq_lock();
    pthread_mutex_lock(&gpio_mutex);
    for (gpio_port_state &p : ports) {
        memset(p.flags, 0, sizeof p.flags);
        memset(p.writes, 0, sizeof p.writes);
        p.output = p.invert = p.driven = p.driven_level = p.logged = p.logged_level = 0;
        p.level = p.line_driven = p.line_level = p.int_rising = p.int_falling = 0;
        p.callbacks = nullptr;
    }
    pthread_mutex_unlock(&gpio_mutex);
    irq_unlock(key);
}
