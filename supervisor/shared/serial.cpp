// The console layer: every console write and read of the firmware passes here.
#include "supervisor/serial.h"

#include "py/hvprint.h"

#include "supervisor/shared/display_terminal.h"
#include "supervisor/usb.h"

namespace {
// Each flag mutes one half of serial_write_substring; neither affects reads or the other half.
bool _serial_console_write_disabled = false;
bool _serial_display_write_disabled = false;
bool _serial_console_early_inited = false;
}  // namespace

void (*serial_display_writer)(const char *text, size_t length) = supervisor_terminal_write;

void serial_early_init(void) {
    // A repeated call returns here, so the early board and port set-up runs once.
    if (_serial_console_early_inited) return;
    board_serial_early_init();
    port_serial_early_init();
    _serial_console_early_inited = true;
}

void serial_init(void) {
    board_serial_init();
    port_serial_init();
}

bool serial_connected(void) {
    return supervisor_terminal_started() || board_serial_connected() || port_serial_connected();
}

size_t serial_bytes_available(void) { return board_serial_bytes_available() + port_serial_bytes_available(); }

// Board input is drained before port input. With nothing waiting the result is 0xFF, which a real
// byte could also be, so check serial_bytes_available first.
char serial_read(void) {
    if (board_serial_bytes_available() > 0) return board_serial_read();
    if (port_serial_bytes_available() > 0) return port_serial_read();
    return (char)0xFF;
}

void serial_handle_queued_interrupt_char(void) { port_serial_handle_queued_interrupt_char(); }

// The display gets its copy first, whatever the console's state. The second test then gates board
// and port output together, so a disabled USB console silences both.
void serial_write_substring(const char *text, size_t length) {
    if (length == 0) return;
    if (!_serial_display_write_disabled) serial_display_writer(text, length);
    if (_serial_console_write_disabled || !usb_cdc_console_enabled()) return;
    board_serial_write_substring(text, length);
    port_serial_write_substring(text, length);
}

void serial_write(const char *text) {
    size_t n = 0;
    while (text[n] != '\0') n++;
    serial_write_substring(text, n);
}

// Returns the earlier setting so that a caller can put it back and nested mutes survive.
bool serial_console_write_disable(bool disabled) {
    bool previous = _serial_console_write_disabled;
    _serial_console_write_disabled = disabled;
    return previous;
}

bool serial_display_write_disable(bool disabled) {
    bool previous = _serial_display_write_disabled;
    _serial_display_write_disabled = disabled;
    return previous;
}

// The message is an argument of "%S", not the format itself, so a percent sign in it stays plain
// text.
void serial_write_compressed(hv_rom_error_text_t compressed) { hv_printf(&hv_sys_stdout_print, "%S", compressed); }
