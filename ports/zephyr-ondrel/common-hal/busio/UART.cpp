// The UART port layer over the RTOS UART driver.
#include "common-hal/busio/UART.h"

#include "rtos/drivers/uart.h"
#include "rtos/errno.h"
#include "rtos/logging/log.h"
#include "supervisor/port.h"
#include "shared/runtime/interrupt_char.h"
#include "supervisor/shared/hooks.h"

LOG_MODULE_REGISTER(busio_uart, LOG_LEVEL_ERR);

namespace {
constexpr k_ticks_t ticks_per_second = CONFIG_SYS_CLOCK_TICKS_PER_SEC;

// Receive interrupt: move the received bytes into the queue. The interrupt character empties the queue
// and interrupts the program instead of being queued.
void uart_callback(const struct device *dev, void *user_data) {
    busio_uart_obj_t *self = (busio_uart_obj_t *)user_data;
    if (!uart_irq_update(dev) || !uart_irq_rx_ready(dev)) return;
    uint8_t c;
    bool received = false;
    while (uart_fifo_read(dev, &c, 1) == 1) {
        received = true;
        if ((int)c == hook_interrupt_char()) {
            k_msgq_purge(&self->msgq);
            // The queue is empty again, so reception must not stay paused.
            self->rx_paused = false;
            hook_keyboard_interrupt();
        } else if (!self->rx_paused) {
            if (k_msgq_put(&self->msgq, &c, K_NO_WAIT) != 0) self->rx_paused = true;
        }
    }
    // A main thread idling until an interrupt (the supervisor's waits) looks at the new bytes now.
    if (received) port_wake_main_task();
}

k_timeout_t timeout_from_seconds(hv_float_t seconds) {
    if (seconds < 0) return K_FOREVER;
    uint64_t us = (uint64_t)((double)seconds * 1000000.0);
    return K_TICKS((k_ticks_t)((us * (uint64_t)ticks_per_second + 999999) / 1000000));
}

hv_float_t seconds_from_timeout(k_timeout_t t) {
    if (k_timeout_is_forever(t)) return -1;
    return (hv_float_t)t.ticks / (hv_float_t)ticks_per_second;
}
}  // namespace

void common_hal_busio_uart_construct_from_device(busio_uart_obj_t *self, const struct device *uart_device,
    uint16_t receiver_buffer_size, uint8_t *receiver_buffer) {
    self->uart_device = uart_device;
    int rc = uart_irq_callback_user_data_set(uart_device, uart_callback, self);
    if (rc < 0) LOG_ERR("Failed to set UART IRQ callback: %d", -RTOS_ENOSYS);
    k_msgq_init(&self->msgq, (char *)receiver_buffer, 1, receiver_buffer_size);
    self->timeout = K_FOREVER;
    self->write_timeout = K_FOREVER;
    self->rx_paused = false;
    uart_irq_rx_enable(uart_device);
}

size_t common_hal_busio_uart_read(busio_uart_obj_t *self, uint8_t *data, size_t len, int *errcode) {
    (void)errcode;
    size_t count = 0;
    while (count < len && k_msgq_get(&self->msgq, &data[count], self->timeout) == 0) count++;
    if (count > 0) self->rx_paused = false;
    return count;
}

size_t common_hal_busio_uart_write(busio_uart_obj_t *self, const uint8_t *data, size_t len, int *errcode) {
    (void)errcode;
    for (size_t i = 0; i < len; i++) uart_poll_out(self->uart_device, data[i]);
    return len;
}

uint32_t common_hal_busio_uart_rx_characters_available(busio_uart_obj_t *self) { return k_msgq_num_used_get(&self->msgq); }

void common_hal_busio_uart_clear_rx_buffer(busio_uart_obj_t *self) {
    k_msgq_purge(&self->msgq);
    self->rx_paused = false;
}

hv_float_t common_hal_busio_uart_get_timeout(busio_uart_obj_t *self) { return seconds_from_timeout(self->timeout); }
void common_hal_busio_uart_set_timeout(busio_uart_obj_t *self, hv_float_t timeout) {
    self->timeout = timeout_from_seconds(timeout);
}
hv_float_t common_hal_busio_uart_get_write_timeout(busio_uart_obj_t *self) {
    return seconds_from_timeout(self->write_timeout);
}
void common_hal_busio_uart_set_write_timeout(busio_uart_obj_t *self, hv_float_t write_timeout) {
    self->write_timeout = timeout_from_seconds(write_timeout);
}

bool common_hal_busio_uart_deinited(busio_uart_obj_t *self) { return !device_is_ready(self->uart_device); }
