// The serial console as the interpreter sees it: where standard output ends and console input begins.
// Output goes to the display terminal (when one is shown) and to the USB console channel (when it is
// enabled); input comes from the board's own console hook or the USB console channel.
#pragma once

#include <stddef.h>

#include "py/misc.h"

void serial_early_init(void);
// Binds the console to the USB console channel, when that channel is enabled (after usb_init).
void serial_init(void);
// True when the display terminal is started, the board says so, or the USB console channel is ready.
// No line-state signal from the host is consulted.
bool serial_connected(void);
// Received bytes waiting on the board hook and the USB console channel together.
size_t serial_bytes_available(void);
// The next received byte (board hook first); 0xFF when nothing is waiting. Callers check availability first.
char serial_read(void);
// Called right after the interrupt character is armed: a copy of it already waiting in the console's
// receive queue (it came while none was armed, e.g. right behind the Enter that started a statement) is
// acted on now as on arrival: the queue is emptied and KeyboardInterrupt scheduled.
void serial_handle_queued_interrupt_char(void);
// Writes NUL-terminated `text` to the console as it is (no newline conversion).
void serial_write(const char *text);
// Writes `length` bytes of `text` to the console as they are (no newline conversion).
void serial_write_substring(const char *text, size_t length);
// Prints a compressed message through the interpreter's standard output ("%S").
void serial_write_compressed(hv_rom_error_text_t compressed);
// Suppress (true) or allow console / display-terminal output; each answers the previous setting.
bool serial_console_write_disable(bool disabled);
bool serial_display_write_disable(bool disabled);
// Where console writes go for the display: the supervisor's display terminal. A unit test that reads the
// console puts its own writer here.
extern void (*serial_display_writer)(const char *text, size_t length);

// Standard input polling: answers the readable flag (1) when it is asked for in `poll_flags` and a byte
// is waiting, else 0.
uintptr_t hv_hal_stdio_poll(uintptr_t poll_flags);

// The board's own console (none on this board: never connected, nothing to read, writes dropped).
void board_serial_early_init(void);
void board_serial_init(void);
bool board_serial_connected(void);
size_t board_serial_bytes_available(void);
char board_serial_read(void);
void board_serial_write_substring(const char *text, size_t length);

// The port's console: the USB console channel (`usb_console`), when it exists.
void port_serial_early_init(void);
void port_serial_init(void);
bool port_serial_connected(void);
size_t port_serial_bytes_available(void);
char port_serial_read(void);  // 0xFF when the channel reads nothing
void port_serial_handle_queued_interrupt_char(void);
void port_serial_write_substring(const char *text, size_t length);
