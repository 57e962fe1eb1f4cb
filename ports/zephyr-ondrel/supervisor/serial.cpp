// The console hooks of this board and port: no board console; the port's console is the USB console
// channel.
#include "common-hal/usb_cdc/__init__.h"
#include "supervisor/serial.h"
#include "supervisor/usb.h"
#include "ports/zephyr-ondrel/supervisor/sim_hooks.h"

busio_uart_obj_t *usb_console = nullptr;

void board_serial_early_init(void) {}
void board_serial_init(void) {}
bool board_serial_connected(void) { return false; }
size_t board_serial_bytes_available(void) { return 0; }
char board_serial_read(void) { return (char)0xFF; }
void board_serial_write_substring(const char *, size_t) {}

void port_serial_early_init(void) {}

void port_serial_init(void) { usb_console = usb_cdc_console_enabled() ? usb_cdc_console : nullptr; }

bool port_serial_connected(void) { return usb_console != nullptr && !common_hal_busio_uart_deinited(usb_console); }

size_t port_serial_bytes_available(void) {
    size_t n = usb_console != nullptr ? common_hal_busio_uart_rx_characters_available(usb_console) : 0;
    if (n == 0) port_host_console_input_wanted();
    return n;
}

char port_serial_read(void) {
    // The channel's read waits for as long as its timeout says (for ever by default), so an empty queue
    // answers at once instead.
    if (port_serial_bytes_available() == 0) return (char)0xFF;
    uint8_t c;
    int err = 0;
    return common_hal_busio_uart_read(usb_console, &c, 1, &err) == 1 ? (char)c : (char)0xFF;
}

void port_serial_handle_queued_interrupt_char(void) {
    if (usb_console != nullptr) common_hal_busio_uart_handle_queued_interrupt_char(usb_console);
}

void port_serial_write_substring(const char *text, size_t length) {
    if (usb_console == nullptr) return;
    int err = 0;
    common_hal_busio_uart_write(usb_console, (const uint8_t *)text, length, &err);
}
