#include "sim/devices/switches.h"

#include "rtos/kernel.h"
#include "sim/devices/gpio.h"

button_model::button_model(std::string name, board_pin pin, bool active_high)
    : board_part(part_kind::button, std::move(name)), pin(pin), active_high(active_high) {}

void button_model::press() {
    pthread_mutex_lock(&lock_);
    pressed_ = true;
    sim_gpio_drive(pin.port, pin.pin, active_high ? 1 : 0);
    pthread_mutex_unlock(&lock_);
}

void button_model::release() {
    pthread_mutex_lock(&lock_);
    pressed_ = false;
    sim_gpio_drive(pin.port, pin.pin, -1);
    pthread_mutex_unlock(&lock_);
}

bool button_model::pressed() const {
    pthread_mutex_lock(&lock_);
    bool p = pressed_;
    pthread_mutex_unlock(&lock_);
    return p;
}

bool led_model::on() const { return lit_by(sim_gpio_line_level(pin.port, pin.pin)); }

encoder_model::encoder_model(std::string name, board_pin a, board_pin b, board_pin push)
    : board_part(part_kind::encoder, std::move(name)), a(a), b(b) {
    // The switch is a button of its own, owned here; it has the encoder's name for the control socket.
    if (push.valid()) push_ = new button_model(this->name, push, false);
}

encoder_model::~encoder_model() { delete push_; }

void encoder_model::edges(int direction, uint8_t out[4]) {
    static constexpr uint8_t clockwise[4] = {0b01, 0b00, 0b10, 0b11};
    static constexpr uint8_t counterclockwise[4] = {0b10, 0b00, 0b01, 0b11};
    for (int i = 0; i < 4; i++) out[i] = direction >= 0 ? clockwise[i] : counterclockwise[i];
}

void encoder_model::set_state(uint8_t state) {
    // An open contact lets go of its pin; a closed one holds it low.
    sim_gpio_drive(a.port, a.pin, (state & 2) ? -1 : 0);
    sim_gpio_drive(b.port, b.pin, (state & 1) ? -1 : 0);
}

void encoder_model::turn(int detents, double rate) {
    if (detents == 0 || !(rate > 0)) return;
    uint8_t steps[4];
    edges(detents, steps);
    uint64_t count = 4ull * (uint64_t)(detents < 0 ? -(int64_t)detents : detents);
    // Edge k is made at start + k / (4 * rate) s, computed from the start each time so that rounding to
    // ticks never accumulates.
    double ticks_per_edge = CONFIG_SYS_CLOCK_TICKS_PER_SEC / (4.0 * rate);
    pthread_mutex_lock(&turning_);
    k_ticks_t start = k_uptime_ticks();
    uint8_t last = 0b11;
    for (uint64_t k = 0; k < count; k++) {
        k_ticks_t at = start + (k_ticks_t)((double)k * ticks_per_edge);
        if (at > k_uptime_ticks()) k_sleep(K_TIMEOUT_ABS_TICKS(at));
        uint8_t next = steps[k % 4];
        // One contact changes per edge; set_state drives both, and the one unchanged makes no edge.
        if (next != last) set_state(next);
        last = next;
    }
    pthread_mutex_unlock(&turning_);
}
