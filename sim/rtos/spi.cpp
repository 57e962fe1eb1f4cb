// The generic SPI driver calls: each dispatches to the controller's driver.
#include <errno.h>

#include "rtos/drivers/spi.h"

namespace {
// Null for a device that is not ready or has no driver table, which the calls below turn into
// -ENODEV.
const spi_driver_api *api_of(const struct device *dev) {
    return device_is_ready(dev) && dev->api != nullptr ? (const spi_driver_api *)dev->api : nullptr;
}
}  // namespace

int spi_transceive(const struct device *dev, const struct spi_config *config, const struct spi_buf_set *tx,
    const struct spi_buf_set *rx) {
    const spi_driver_api *api = api_of(dev);
    if (api == nullptr) return -ENODEV;
    if (config == nullptr) return -EINVAL;
    // The null signal tells the driver that no completion signal is wanted; its result goes back
    // unchanged.
    return api->transceive(dev, config, tx, rx, nullptr);
}

int spi_transceive_signal(const struct device *dev, const struct spi_config *config, const struct spi_buf_set *tx,
    const struct spi_buf_set *rx, struct k_poll_signal *signal) {
    const spi_driver_api *api = api_of(dev);
    if (api == nullptr) return -ENODEV;
    // Checked after the device, so a null config on a device that is not ready still gives
    // -ENODEV.
    if (config == nullptr || signal == nullptr) return -EINVAL;
    return api->transceive(dev, config, tx, rx, signal);
}

int spi_release(const struct device *dev, const struct spi_config *config) {
    const spi_driver_api *api = api_of(dev);
    if (api == nullptr) return -ENODEV;
    // A driver may leave release out; that counts as success.
    return api->release != nullptr ? api->release(dev, config) : 0;
}
