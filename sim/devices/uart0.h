// The board's UART0 (board_uart0): the serial port of the DK's interface chip, 115200 baud, 8N1.
// Output: uart_poll_out sends one byte, taking its wire time (10 bit times) on the board's clock; the
// byte goes to the output sink (the control socket's events) and into a 4 KiB buffer of recent output.
// Input: bytes from outside wait in a 256-byte receive FIFO (more are dropped, as an overrun would) and
// the receive interrupt runs the firmware's callback in interrupt context.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "rtos/kernel.h"
#include "sim/devices/wire_clock.h"

constexpr uint32_t UART0_BAUD = 115200;

// Called on the sending thread for every byte sent, with the board's uptime.
typedef void (*uart0_sink_fn)(uint8_t byte, k_ticks_t ticks);
void uart0_set_output_sink(uart0_sink_fn sink);
// Takes up to `max` bytes of the output not yet taken, oldest first; answers how many.
size_t uart0_take_output(uint8_t *out, size_t max);
// Bytes arriving from outside; answers how many the FIFO took.
size_t uart0_receive(const uint8_t *data, size_t len);
// Empties both directions and zeroes the counters.
void uart0_reset(void);
// `bytes` counts bytes sent and received.
sim_bus_counters uart0_counters(void);
