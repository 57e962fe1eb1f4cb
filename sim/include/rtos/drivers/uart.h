// UART driver interface: polled output and interrupt-driven input. The receive interrupt calls the
// callback set with uart_irq_callback_user_data_set in interrupt context; the callback calls
// uart_irq_update, then reads bytes with uart_fifo_read while uart_irq_rx_ready says some are waiting.
#pragma once

#include <stdint.h>

#include "rtos/device.h"

typedef void (*uart_irq_callback_user_data_t)(const struct device *dev, void *user_data);

// Operations of a UART driver; every UART device's `api` points to one of these. Null entries are
// operations the driver does not offer.
struct uart_driver_api {
    int (*poll_in)(const struct device *dev, unsigned char *c);
    void (*poll_out)(const struct device *dev, unsigned char c);
    int (*fifo_read)(const struct device *dev, uint8_t *rx_data, int size);
    void (*irq_rx_enable)(const struct device *dev);
    void (*irq_rx_disable)(const struct device *dev);
    int (*irq_rx_ready)(const struct device *dev);
    int (*irq_update)(const struct device *dev);
    void (*irq_callback_set)(const struct device *dev, uart_irq_callback_user_data_t cb, void *user_data);
};

// 0 with a byte in *c, -1 when none is waiting, a negative errno (-RTOS_ENOSYS: not offered).
int uart_poll_in(const struct device *dev, unsigned char *c);
// Sends one byte, waiting while the transmitter is busy.
void uart_poll_out(const struct device *dev, unsigned char c);
// Reads up to `size` received bytes; answers the count (0 when none is waiting).
int uart_fifo_read(const struct device *dev, uint8_t *rx_data, int size);
void uart_irq_rx_enable(const struct device *dev);
void uart_irq_rx_disable(const struct device *dev);
// 1 when received bytes are waiting (valid after uart_irq_update), else 0.
int uart_irq_rx_ready(const struct device *dev);
// Latches the interrupt state for the _ready calls; answers 1.
int uart_irq_update(const struct device *dev);
// 0, or -RTOS_ENOSYS when the driver has no interrupt-driven input.
int uart_irq_callback_user_data_set(const struct device *dev, uart_irq_callback_user_data_t cb, void *user_data);
