// The generic I2S driver calls: each dispatches to the controller's driver.
#include <errno.h>

#include "rtos/drivers/i2s.h"

namespace {
// Readiness is checked again on each call. A null device, one that is not ready and one without
// operations, such as board_i2s0, all give null, which the callers report as -ENODEV.
const i2s_driver_api *api_of(const struct device *dev) {
    return device_is_ready(dev) && dev->api != nullptr ? (const i2s_driver_api *)dev->api : nullptr;
}
}  // namespace

int i2s_configure(const struct device *dev, enum i2s_dir dir, const struct i2s_config *cfg) {
    const i2s_driver_api *api = api_of(dev);
    if (api == nullptr) return -ENODEV;
    // Tested after the device, so a missing driver is reported as -ENODEV even when the
    // configuration is null too.
    if (cfg == nullptr) return -EINVAL;
    return api->configure(dev, dir, cfg);
}

int i2s_write(const struct device *dev, void *mem_block, size_t size) {
    const i2s_driver_api *api = api_of(dev);
    if (api == nullptr) return -ENODEV;
    if (mem_block == nullptr) return -EINVAL;
    // Only the pointer is checked here; the size goes to the driver as given.
    return api->write(dev, mem_block, size);
}

int i2s_trigger(const struct device *dev, enum i2s_dir dir, enum i2s_trigger_cmd cmd) {
    const i2s_driver_api *api = api_of(dev);
    if (api == nullptr) return -ENODEV;
    return api->trigger(dev, dir, cmd);
}
