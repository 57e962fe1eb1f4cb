// The interrupt character: the console byte that raises KeyboardInterrupt in running code, and the
// console input the interpreter reads.
#pragma once

#include <stddef.h>

// The armed interrupt character, -1 for none. Written on the main thread, read by the console's receive
// interrupt: a matching byte empties the receive queue and schedules KeyboardInterrupt
// (hv_sched_keyboard_interrupt) instead of being received.
extern volatile int hv_interrupt_char;
void hv_hal_set_interrupt_char(int c);

// Where console input comes from: serial_bytes_available and serial_read, unless a test puts its own.
typedef struct hv_stdin_source_t {
    size_t (*bytes_available)(void);
    char (*read)(void);
} hv_stdin_source_t;
extern const hv_stdin_source_t *hv_stdin_source;

// One console byte is hv_hal_stdin_rx_chr (py/hal.h), reading from this source.

// The console byte that raises KeyboardInterrupt while code runs (-1: none armed), and raising it; the
// console's receive path calls these in interrupt context.
int hook_interrupt_char(void);
void hook_keyboard_interrupt(void);
