// usb_cdc.Serial over the UART port layer.
#include "shared-bindings/usb_cdc/Serial.h"

namespace {
// Stream control requests and poll flags.
constexpr uintptr_t stream_flush = 1, stream_poll = 3;
// Separate bits, so one request can ask for both: 1 | 4 = 5.
constexpr uintptr_t poll_rd = 1, poll_wr = 4;
// All bits set, which no poll answer can equal, since those are at most 5.
constexpr uintptr_t stream_error = (uintptr_t)-1;
constexpr int einval = 22;
}  // namespace

void common_hal_usb_cdc_serial_construct_from_device(
    usb_cdc_serial_obj_t *self, const struct device *dev, uint16_t receiver_buffer_size, uint8_t *receiver_buffer) {
    common_hal_busio_uart_construct_from_device(self, dev, receiver_buffer_size, receiver_buffer);
}

size_t common_hal_usb_cdc_serial_read(usb_cdc_serial_obj_t *self, uint8_t *data, size_t len, int *errcode) {
    // An empty read ends here without reaching the UART, and errcode is left untouched.
    if (len == 0) return 0;
    return common_hal_busio_uart_read(self, data, len, errcode);
}

size_t common_hal_usb_cdc_serial_write(usb_cdc_serial_obj_t *self, const uint8_t *data, size_t len, int *errcode) {
    return common_hal_busio_uart_write(self, data, len, errcode);
}

uint32_t common_hal_usb_cdc_serial_get_in_waiting(usb_cdc_serial_obj_t *self) {
    return common_hal_busio_uart_rx_characters_available(self);
}
// This layer queues no output of its own, so nothing is reported as waiting; the output reset and
// flush below return 0 likewise.
uint32_t common_hal_usb_cdc_serial_get_out_waiting(usb_cdc_serial_obj_t *) { return 0; }
void common_hal_usb_cdc_serial_reset_input_buffer(usb_cdc_serial_obj_t *self) {
    common_hal_busio_uart_clear_rx_buffer(self);
}
uint32_t common_hal_usb_cdc_serial_reset_output_buffer(usb_cdc_serial_obj_t *) { return 0; }
uint32_t common_hal_usb_cdc_serial_flush(usb_cdc_serial_obj_t *) { return 0; }

hv_float_t common_hal_usb_cdc_serial_get_timeout(usb_cdc_serial_obj_t *self) {
    return common_hal_busio_uart_get_timeout(self);
}
void common_hal_usb_cdc_serial_set_timeout(usb_cdc_serial_obj_t *self, hv_float_t timeout) {
    common_hal_busio_uart_set_timeout(self, timeout);
}
hv_float_t common_hal_usb_cdc_serial_get_write_timeout(usb_cdc_serial_obj_t *self) {
    return common_hal_busio_uart_get_write_timeout(self);
}
void common_hal_usb_cdc_serial_set_write_timeout(usb_cdc_serial_obj_t *self, hv_float_t write_timeout) {
    common_hal_busio_uart_set_write_timeout(self, write_timeout);
}

bool common_hal_usb_cdc_serial_get_connected(usb_cdc_serial_obj_t *self) {
    // Tells whether the UART object is still in use, not whether a host has opened the port.
    return !common_hal_busio_uart_deinited(self);
}

uintptr_t common_hal_usb_cdc_serial_ioctl(usb_cdc_serial_obj_t *self, uintptr_t request, uintptr_t arg, int *errcode) {
    if (request == stream_poll) {
        uintptr_t ready = 0;
        // With arg 5 and no bytes waiting the answer is 4; with at least one byte waiting it is 5.
        // Readiness is reported only for the bits asked about.
        if ((arg & poll_rd) && common_hal_usb_cdc_serial_get_in_waiting(self) > 0) ready |= poll_rd;
        // Writing counts as ready whenever it is asked about, without consulting the UART.
        if (arg & poll_wr) ready |= poll_wr;
        return ready;
    }
    // Succeeds at once, matching the flush function above.
    if (request == stream_flush) return 0;
    *errcode = einval;
    // The one path that sets errcode, so callers should look at errcode only after getting this
    // value.
    return stream_error;
}
