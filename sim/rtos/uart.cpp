// The generic UART driver calls: each dispatches to the device's driver operations.
#include <errno.h>

#include "rtos/drivers/uart.h"
#include "rtos/errno.h"

namespace {
// Each call finds the driver's operation table through api_of, which gives null for a null device
// or one without a table, and passes its arguments on if the operation is there. Otherwise calls
// with a result return -RTOS_ENOSYS and the void ones do nothing, so a driver may leave operations
// null. Nothing is stored or locked here.
const uart_driver_api *api_of(const struct device *dev) {
    return dev != nullptr && dev->api != nullptr ? (const uart_driver_api *)dev->api : nullptr;
}
}  // namespace

int uart_poll_in(const struct device *dev, unsigned char *c) {
    const uart_driver_api *api = api_of(dev);
    return api != nullptr && api->poll_in != nullptr ? api->poll_in(dev, c) : -RTOS_ENOSYS;
}

// Without a poll_out operation the byte is dropped and the caller is not told.
void uart_poll_out(const struct device *dev, unsigned char c) {
    const uart_driver_api *api = api_of(dev);
    if (api != nullptr && api->poll_out != nullptr) api->poll_out(dev, c);
}

int uart_fifo_read(const struct device *dev, uint8_t *rx_data, int size) {
    const uart_driver_api *api = api_of(dev);
    return api != nullptr && api->fifo_read != nullptr ? api->fifo_read(dev, rx_data, size) : -RTOS_ENOSYS;
}

void uart_irq_rx_enable(const struct device *dev) {
    const uart_driver_api *api = api_of(dev);
    if (api != nullptr && api->irq_rx_enable != nullptr) api->irq_rx_enable(dev);
}

void uart_irq_rx_disable(const struct device *dev) {
    const uart_driver_api *api = api_of(dev);
    if (api != nullptr && api->irq_rx_disable != nullptr) api->irq_rx_disable(dev);
}

// Compare the result with zero: a missing operation gives a negative number, which a plain
// condition would take as ready.
int uart_irq_rx_ready(const struct device *dev) {
    const uart_driver_api *api = api_of(dev);
    return api != nullptr && api->irq_rx_ready != nullptr ? api->irq_rx_ready(dev) : -RTOS_ENOSYS;
}

int uart_irq_update(const struct device *dev) {
    const uart_driver_api *api = api_of(dev);
    return api != nullptr && api->irq_update != nullptr ? api->irq_update(dev) : -RTOS_ENOSYS;
}

int uart_irq_callback_user_data_set(const struct device *dev, uart_irq_callback_user_data_t cb, void *user_data) {
    const uart_driver_api *api = api_of(dev);
    if (api == nullptr || api->irq_callback_set == nullptr) return -RTOS_ENOSYS;
    // The operation returns nothing, so the 0 below only says that the driver was given the
    // callback.
    api->irq_callback_set(dev, cb, user_data);
    return 0;
}
