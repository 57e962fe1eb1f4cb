// The generic I2C driver call: checks the message list and dispatches to the controller's driver.
#include <errno.h>

#include "rtos/drivers/i2c.h"
#include "rtos/errno.h"

int i2c_transfer(const struct device *dev, struct i2c_msg *msgs, uint8_t num_msgs, uint16_t addr) {
    if (!device_is_ready(dev) || dev->api == nullptr) return -ENODEV;
    if (num_msgs == 0 || msgs == nullptr) return -EINVAL;
    for (uint8_t i = 0; i < num_msgs; i++) {
        if (msgs[i].len > 0 && msgs[i].buf == nullptr) return -EINVAL;
        if (msgs[i].flags & I2C_MSG_ADDR_10_BITS) return -RTOS_ENOTSUP;
    }
    msgs[num_msgs - 1].flags |= I2C_MSG_STOP;
    return ((const i2c_driver_api *)dev->api)->transfer(dev, msgs, num_msgs, addr);
}
