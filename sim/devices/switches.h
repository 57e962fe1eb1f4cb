// Buttons, LEDs and a rotary encoder on the board's pins.
//
// A button (and the encoder's push switch) is a contact: pressed, it drives its pin to the active level
// (low by default, as on the DK, whose buttons short to ground); released, it lets go and the pin's pull
// decides. An LED is on while the firmware drives its pin to the LED's active level (the DK's LEDs are
// active low); an LED on a pin the firmware does not drive is off.
//
// The encoder's two contacts A and B close to ground as the knob turns and are open at each detent, so
// with the pins pulled up they rest high. One detent clockwise is four edges, the states (A << 1 | B)
// 11 -> 01 -> 00 -> 10 -> 11 (the cycle 00 -> 10 -> 11 -> 01 -> 00 entered at rest); counterclockwise the
// reverse, 11 -> 10 -> 00 -> 01 -> 11. Each edge is made only after the firmware's handler of the previous
// one has run (a pin change returns once its interrupt handlers have run), and the edges are spaced evenly
// at the requested rate on the board's clock.
#pragma once

#include <pthread.h>

#include "sim/devices/board_parts.h"

class button_model : public board_part {
public:
    button_model(std::string name, board_pin pin, bool active_high);
    void press();
    void release();
    bool pressed() const;
    const board_pin pin;
    const bool active_high;

private:
    mutable pthread_mutex_t lock_ = PTHREAD_MUTEX_INITIALIZER;
    bool pressed_ = false;  // guarded by lock_
};

class led_model : public board_part {
public:
    led_model(std::string name, board_pin pin, bool active_high)
        : board_part(part_kind::led, std::move(name)), pin(pin), active_high(active_high) {}
    bool on() const;
    // Whether a line level (as sim_gpio_line_level gives it) lights this LED.
    bool lit_by(int level) const { return level == (active_high ? 1 : 0); }
    const board_pin pin;
    const bool active_high;
};

class encoder_model : public board_part {
public:
    // `push` may be invalid (no switch).
    encoder_model(std::string name, board_pin a, board_pin b, board_pin push);
    ~encoder_model() override;
    // Limits of one turn request.
    static constexpr int max_detents = 1000000;
    static constexpr double max_rate = 100000.0;  // detents per second
    // Turns the knob by `detents` (negative: counterclockwise) at `rate` detents per second; returns when
    // the last edge is made. Turns of one encoder run one after another.
    void turn(int detents, double rate);
    // The four contact states (A << 1 | B, 1 = open) of one detent in the sense of `direction`'s sign, in order.
    static void edges(int direction, uint8_t out[4]);
    const board_pin a, b;
    button_model *push_switch() { return push_; }

private:
    void set_state(uint8_t state);
    pthread_mutex_t turning_ = PTHREAD_MUTEX_INITIALIZER;  // held for a whole turn
    button_model *push_ = nullptr;
};
