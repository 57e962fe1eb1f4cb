// I2C controller driver interface. A transfer is a list of messages to one 7-bit target address; each
// message is a write or a read, optionally preceded by a repeated start (I2C_MSG_RESTART) and followed by a
// stop (I2C_MSG_STOP; the last message always ends with one). A transfer takes the wire time of its bytes
// at the bus's clock on the board's clock.
#pragma once

#include <stdint.h>

#include "rtos/device.h"

#define I2C_MSG_WRITE 0u
#define I2C_MSG_READ (1u << 0)
#define I2C_MSG_STOP (1u << 1)
#define I2C_MSG_RESTART (1u << 2)
#define I2C_MSG_ADDR_10_BITS (1u << 3)

struct i2c_msg {
    uint8_t *buf;
    uint32_t len;
    uint8_t flags;
};

// Operations of an I2C controller driver; every I2C device's `api` points to one of these.
struct i2c_driver_api {
    int (*transfer)(const struct device *dev, struct i2c_msg *msgs, uint8_t num_msgs, uint16_t addr);
};

// Runs the messages as one transaction: 0; -EIO when the target does not acknowledge its address or a
// written byte; -EBUSY when the bus is held; -RTOS_ENOTSUP for what the controller cannot do (10-bit
// addresses); -EINVAL for a bad message list; -ENODEV when the device is not ready.
int i2c_transfer(const struct device *dev, struct i2c_msg *msgs, uint8_t num_msgs, uint16_t addr);
