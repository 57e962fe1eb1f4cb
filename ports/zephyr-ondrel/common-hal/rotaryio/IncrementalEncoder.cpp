// The rotary encoder over pin-edge interrupts: every edge on either pin runs the handler in interrupt
// context, which reads both pins and steps the four-state decoder.
#include "shared-bindings/rotaryio/IncrementalEncoder.h"

#include <errno.h>

#include "common-hal/zephyr_error.h"
#include "rtos/drivers/gpio.h"
#include "rtos/kernel.h"
#include "shared-module/rotaryio/softencoder.h"

namespace {
struct encoder_callback {
    struct gpio_callback callback;  // first: the handler gets this record's address
    rotaryio_incrementalencoder_obj_t *encoder;
};
static_assert(sizeof(encoder_callback) <= ROTARYIO_CALLBACK_BYTES && alignof(encoder_callback) <= 4,
    "the encoder record's room holds a callback record");

encoder_callback *callback_of(rotaryio_incrementalencoder_obj_t *self, int which) {
    return reinterpret_cast<encoder_callback *>(self->callbacks[which]);
}

void incrementalencoder_gpio_callback(const struct device *, struct gpio_callback *cb, gpio_port_pins_t) {
    rotaryio_incrementalencoder_obj_t *self = reinterpret_cast<encoder_callback *>(cb)->encoder;
    const mcu_pin_obj_t *pin_a = self->pin_a;
    if (pin_a == nullptr) return;
    int a = gpio_pin_get(pin_a->port, pin_a->number);
    int b = gpio_pin_get(self->pin_b->port, self->pin_b->number);
    if (a < 0 || b < 0) return;
    shared_module_softencoder_state_update(self, (uint8_t)((a > 0) << 1 | (b > 0)));
}

// How far construction got, so that a failure undoes exactly that.
struct setup_progress {
    bool callback_added[2];
    bool interrupt_enabled[2];
};

void undo_setup(rotaryio_incrementalencoder_obj_t *self, const mcu_pin_obj_t *pins[2], const setup_progress &done) {
    for (int i = 0; i < 2; i++) {
        if (done.interrupt_enabled[i]) gpio_pin_interrupt_configure(pins[i]->port, pins[i]->number, GPIO_INT_DISABLE);
        if (done.callback_added[i]) gpio_remove_callback(pins[i]->port, &callback_of(self, i)->callback);
    }
}
}  // namespace

void common_hal_rotaryio_incrementalencoder_construct(
    rotaryio_incrementalencoder_obj_t *self, const mcu_pin_obj_t *pin_a, const mcu_pin_obj_t *pin_b) {
    // pin_a stays null until the decoder's first state is read: edges before that are not counted.
    self->pin_a = nullptr;
    self->pin_b = pin_b;
    self->divisor = 4;
    self->state = 0;
    self->sub_count = 0;
    self->position = 0;
    const mcu_pin_obj_t *pins[2] = {pin_a, pin_b};
    setup_progress done = {};
    int rc = 0;
    if (!device_is_ready(pin_a->port) || !device_is_ready(pin_b->port)) rc = -ENODEV;
    for (int i = 0; i < 2 && rc == 0; i++) {
        rc = gpio_pin_configure(pins[i]->port, pins[i]->number, GPIO_INPUT | GPIO_PULL_UP);
    }
    for (int i = 0; i < 2 && rc == 0; i++) {
        encoder_callback *cb = callback_of(self, i);
        cb->encoder = self;
        gpio_init_callback(&cb->callback, incrementalencoder_gpio_callback, 1u << pins[i]->number);
        rc = gpio_add_callback(pins[i]->port, &cb->callback);
        done.callback_added[i] = rc == 0;
    }
    for (int i = 0; i < 2 && rc == 0; i++) {
        rc = gpio_pin_interrupt_configure(pins[i]->port, pins[i]->number, GPIO_INT_EDGE_BOTH);
        done.interrupt_enabled[i] = rc == 0;
    }
    if (rc == 0) {
        int a = gpio_pin_get(pin_a->port, pin_a->number);
        int b = gpio_pin_get(pin_b->port, pin_b->number);
        rc = a < 0 ? a : b < 0 ? b : 0;
        if (rc == 0) {
            // With interrupts masked no handler runs between the read and the start of counting; an edge
            // meanwhile reaches the handler afterwards, which steps from the state read here.
            unsigned int key = irq_lock();
            self->state = (uint8_t)((a > 0) << 1 | (b > 0));
            self->pin_a = pin_a;
            irq_unlock(key);
        }
    }
    if (rc != 0) {
        undo_setup(self, pins, done);
        self->pin_b = nullptr;
        raise_zephyr_error(rc);
    }
    claim_pin(pin_a);
    claim_pin(pin_b);
}

bool common_hal_rotaryio_incrementalencoder_deinited(rotaryio_incrementalencoder_obj_t *self) {
    return self->pin_a == nullptr;
}

void common_hal_rotaryio_incrementalencoder_deinit(rotaryio_incrementalencoder_obj_t *self) {
    if (common_hal_rotaryio_incrementalencoder_deinited(self)) return;
    const mcu_pin_obj_t *pins[2] = {self->pin_a, self->pin_b};
    // A handler running now finishes first; later ones see the encoder deinitialised.
    unsigned int key = irq_lock();
    self->pin_a = nullptr;
    irq_unlock(key);
    setup_progress all = {{true, true}, {true, true}};
    undo_setup(self, pins, all);
    reset_pin(pins[0]);
    reset_pin(pins[1]);
    self->pin_b = nullptr;
}
