// The control socket's protocol: one JSON object per line each way.
//
// A request is {"op": NAME, ...fields, "id": ANY?}; its reply echoes the id: {"id":..,"ok":true, ...} or
// {"id":..,"ok":false,"error":"<what is wrong, naming the field>"}. Bad requests (not JSON, not an object,
// an unknown op, a missing or wrong-typed field, an unknown device) get an error reply and change nothing.
// Events are {"event": KIND, "ticks": <board uptime in 1/32768 s>, ...}, sent to clients that subscribed
// to their kind. The README lists every op and event.
#pragma once

#include <string>

#include "rtos/kernel.h"

// The events a client has asked for.
struct control_subscriptions {
    bool pins = false;    // changes of every pin the firmware drives
    bool leds = false;    // LEDs turning on and off
    bool uart = false;    // bytes UART0 sends
    bool frames = false;  // memory writes the display panels finish
};

// Handles one request line (without its line end) and answers the reply line (without one). Runs on the
// client's thread; an encoder turn returns once the knob has turned.
std::string control_handle(const std::string &line, control_subscriptions &subscriptions);

// Event lines.
std::string control_pin_event(int port, int pin, int level, k_ticks_t ticks);
std::string control_led_event(const std::string &name, bool on, k_ticks_t ticks);
std::string control_uart_event(uint8_t byte, k_ticks_t ticks);
std::string control_frame_event(const std::string &device, uint64_t frames, k_ticks_t ticks);
std::string control_dropped_event(uint64_t count, k_ticks_t ticks);
