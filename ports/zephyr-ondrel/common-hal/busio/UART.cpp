// The UART port layer over the RTOS UART driver.
#include "common-hal/busio/UART.h"

#include "rtos/drivers/uart.h"
#include "rtos/kernel.h"
#include "rtos/errno.h"
#include "rtos/logging/log.h"
#include "supervisor/port.h"
#include "shared/runtime/interrupt_char.h"
#include "supervisor/shared/hooks.h"

LOG_MODULE_REGISTER(busio_uart, LOG_LEVEL_ERR);

static_assert(sizeof(struct k_msgq) <= BUSIO_UART_QUEUE_BYTES && alignof(struct k_msgq) <= 8,
    "the UART record's room holds the RTOS message queue");

namespace {
constexpr k_ticks_t ticks_per_second = CONFIG_SYS_CLOCK_TICKS_PER_SEC;

struct k_msgq *queue(busio_uart_obj_t *self) {
    return reinterpret_cast<struct k_msgq *>(self->msgq);
}

k_timeout_t as_timeout(int64_t ticks) { return ticks < 0 ? K_FOREVER : K_TICKS((k_ticks_t)ticks); }

// Receive interrupt: move the received bytes into the queue. The interrupt character empties the queue
// and interrupts the program instead of being queued. When the queue is full, the bytes not yet taken stay
// in the device (a USB channel then holds the host back) and receive interrupts are off until a read or a
// purge makes room again (resume_if_room).
void uart_callback(const struct device *dev, void *user_data) {
    busio_uart_obj_t *self = (busio_uart_obj_t *)user_data;
    if (!uart_irq_update(dev) || !uart_irq_rx_ready(dev)) return;
    uint8_t c;
    bool received = false;
    for (;;) {
        if (k_msgq_num_free_get(queue(self)) == 0) {
            self->rx_paused = true;
            uart_irq_rx_disable(dev);
            break;
        }
        if (uart_fifo_read(dev, &c, 1) != 1) break;
        received = true;
        if ((int)c == hook_interrupt_char()) {
            k_msgq_purge(queue(self));
            hook_keyboard_interrupt();
        } else {
            k_msgq_put(queue(self), &c, K_NO_WAIT);
        }
    }
    // A main thread idling until an interrupt (the supervisor's waits) looks at the new bytes now.
    if (received) port_wake_main_task();
}

// Turns reception back on once the queue has room. With interrupts locked the receive interrupt cannot
// pause the queue between the test and the enable.
void resume_if_room(busio_uart_obj_t *self) {
    if (!self->rx_paused) return;
    unsigned int key = irq_lock();
    if (self->rx_paused && k_msgq_num_free_get(queue(self)) > 0) {
        self->rx_paused = false;
        uart_irq_rx_enable(self->uart_device);  // bytes held in the device come in now
    }
    irq_unlock(key);
}

// Timeouts in ticks as the record keeps them: -1 is forever.
int64_t timeout_from_seconds(hv_float_t seconds) {
    if (seconds < 0) return -1;
    uint64_t us = (uint64_t)((double)seconds * 1000000.0);
    return (int64_t)((us * (uint64_t)ticks_per_second + 999999) / 1000000);
}

hv_float_t seconds_from_timeout(int64_t ticks) {
    if (ticks < 0) return -1;
    return (hv_float_t)ticks / (hv_float_t)ticks_per_second;
}
}  // namespace

void common_hal_busio_uart_construct_from_device(
    busio_uart_obj_t *self, const struct device *uart_device, uint16_t receiver_buffer_size, uint8_t *receiver_buffer) {
    self->uart_device = uart_device;
    int rc = uart_irq_callback_user_data_set(uart_device, uart_callback, self);
    if (rc < 0) LOG_ERR("Failed to set UART IRQ callback: %d", -RTOS_ENOSYS);
    k_msgq_init(queue(self), (char *)receiver_buffer, 1, receiver_buffer_size);
    self->timeout_ticks = -1;
    self->write_timeout_ticks = -1;
    self->rx_paused = false;
    uart_irq_rx_enable(uart_device);
}

size_t common_hal_busio_uart_read(busio_uart_obj_t *self, uint8_t *data, size_t len, int *errcode) {
    (void)errcode;
    size_t count = 0;
    // Each byte taken makes room, so bytes held back in the device come in before the next one is awaited.
    while (count < len && k_msgq_get(queue(self), &data[count], as_timeout(self->timeout_ticks)) == 0) {
        count++;
        resume_if_room(self);
    }
    return count;
}

size_t common_hal_busio_uart_write(busio_uart_obj_t *self, const uint8_t *data, size_t len, int *errcode) {
    (void)errcode;
    for (size_t i = 0; i < len; i++) uart_poll_out(self->uart_device, data[i]);
    return len;
}

uint32_t common_hal_busio_uart_rx_characters_available(busio_uart_obj_t *self) {
    return k_msgq_num_used_get(queue(self));
}

void common_hal_busio_uart_clear_rx_buffer(busio_uart_obj_t *self) {
    k_msgq_purge(queue(self));
    resume_if_room(self);
}

void common_hal_busio_uart_handle_queued_interrupt_char(busio_uart_obj_t *self) {
    int interrupt_char = hook_interrupt_char();
    if (interrupt_char < 0) return;
    // Each queued byte is taken and put back behind the others, so after one round the order is as before.
    unsigned int key = irq_lock();
    uint32_t queued = k_msgq_num_used_get(queue(self));
    bool found = false;
    for (uint32_t i = 0; i < queued; i++) {
        uint8_t c;
        if (k_msgq_get(queue(self), &c, K_NO_WAIT) != 0) break;
        if ((int)c == interrupt_char) found = true;
        k_msgq_put(queue(self), &c, K_NO_WAIT);
    }
    if (found) {
        k_msgq_purge(queue(self));
        hook_keyboard_interrupt();
    }
    irq_unlock(key);
    if (found) resume_if_room(self);
}

hv_float_t common_hal_busio_uart_get_timeout(busio_uart_obj_t *self) {
    return seconds_from_timeout(self->timeout_ticks);
}
void common_hal_busio_uart_set_timeout(busio_uart_obj_t *self, hv_float_t timeout) {
    self->timeout_ticks = timeout_from_seconds(timeout);
}
hv_float_t common_hal_busio_uart_get_write_timeout(busio_uart_obj_t *self) {
    return seconds_from_timeout(self->write_timeout_ticks);
}
void common_hal_busio_uart_set_write_timeout(busio_uart_obj_t *self, hv_float_t write_timeout) {
    self->write_timeout_ticks = timeout_from_seconds(write_timeout);
}

bool common_hal_busio_uart_deinited(busio_uart_obj_t *self) { return !device_is_ready(self->uart_device); }
