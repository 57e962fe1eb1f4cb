// The USB console as the host sees it: the terminal (raw mode) or a pty that a terminal program
// attaches to. Received bytes reach the firmware in interrupt context; sent bytes go out at once.
#pragma once

#include <stddef.h>
#include <stdint.h>

enum class console_mode {
    terminal,  // standard input and output; the terminal is put in raw mode when it is one
    pty,       // a new pseudo-terminal whose path is printed on standard error
    pipe,      // standard input and output as they are (tests)
    // `ondrel run`: standard input as the keys a user types, standard output as it is. A terminal is read as
    // it comes (the command has put it in raw mode; CTRL-] powers the board off with status 130). A pipe or a
    // file is read as typed lines: a line feed is the carriage return of the Enter key (CR LF is one Enter);
    // at its end a last unfinished line gets its carriage return, and from then on every read of the console
    // that finds nothing is answered with CTRL-D (console_input_wanted), so input() raises EOFError each time.
    typed,
};

// The byte that powers the board off when typed on the terminal: CTRL-] (as in telnet).
constexpr uint8_t CONSOLE_POWER_OFF_KEY = 0x1d;

// Opens the console. 0, or a negative errno.
int console_attach(console_mode mode);
// Called in interrupt context for every received byte.
void console_set_receive_handler(void (*handler)(uint8_t byte));
// Called on the receive thread (not in interrupt context) before each byte is handed on: waits while the
// receiver has no room (with `drained`: until it has taken every byte handed on), so that unread bytes stay
// with the host (its writes wait) instead of being lost.
void console_set_receive_gate(void (*wait_for_room)(bool drained));
// Whether a host has the console open (a terminal is always connected; a pty once a program opened it).
bool console_connected(void);
void console_write(const uint8_t *data, size_t len);
// The firmware looked for a received byte and found none: once typed lines have ended, one CTRL-D is
// handed on (one at a time, however often this is called before it arrives). Any thread; does not wait.
void console_input_wanted(void);
// Power the board off when the console's input ends (end of file on a pipe).
void console_power_off_at_eof(bool on);
