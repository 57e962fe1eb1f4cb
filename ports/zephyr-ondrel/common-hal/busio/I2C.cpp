// The I2C port layer over the RTOS I2C driver: one bus of the device tree, its re-entrant lock, and
// transfers whose driver results are mapped to the three codes Python code sees.
#include "shared-bindings/busio/I2C.h"

#include <errno.h>

#include "rtos/drivers/i2c.h"
#include "rtos/errno.h"
#include "py/hv_errno.h"
#include "rtos/kernel.h"

// Runs I2C transfers on a device tree bus and guards the bus with a mutex stored as raw bytes in
// the record. Construction must come first, since it initialises the mutex that try_lock and
// unlock use. The transfer functions do not check the lock themselves, so callers take it
// beforehand. Write, read and write_read build driver messages and pass the result through
// map_result, while probe reduces it to yes or no.
static_assert(sizeof(struct k_mutex) <= BUSIO_MUTEX_BYTES && alignof(struct k_mutex) <= 8,
    "the bus record's room holds the RTOS mutex");

namespace {
struct k_mutex *mutex_of(busio_i2c_obj_t *self) {
    return reinterpret_cast<struct k_mutex *>(self->mutex);
}

// The driver's "not supported" becomes -95, "busy" stays -16, every other failure is -5.
int map_result(int rc) {
    // Zero is the only success; a positive driver result would also end up as -5.
    if (rc == 0) return 0;
    if (rc == -RTOS_ENOTSUP) return -HV_EOPNOTSUPP;
    if (rc == -EBUSY) return -HV_EBUSY;
    return -HV_EIO;
}
}  // namespace

void common_hal_busio_i2c_construct_from_device(busio_i2c_obj_t *self, const struct device *i2c_device) {
    self->i2c_device = i2c_device;
    k_mutex_init(mutex_of(self));
    self->has_lock = false;
}

bool common_hal_busio_i2c_deinited(busio_i2c_obj_t *) { return false; }
void common_hal_busio_i2c_deinit(busio_i2c_obj_t *) {}
void common_hal_busio_i2c_never_reset(busio_i2c_obj_t *) {}

bool common_hal_busio_i2c_try_lock(busio_i2c_obj_t *self) {
    // K_NO_WAIT makes this a single attempt that returns at once when another thread holds the
    // mutex.
    self->has_lock = k_mutex_lock(mutex_of(self), K_NO_WAIT) == 0;
    return self->has_lock;
}

bool common_hal_busio_i2c_has_lock(busio_i2c_obj_t *self) { return self->has_lock; }

void common_hal_busio_i2c_unlock(busio_i2c_obj_t *self) {
    self->has_lock = false;
    k_mutex_unlock(mutex_of(self));
}

bool common_hal_busio_i2c_probe(busio_i2c_obj_t *self, uint8_t addr) {
    // A write without data puts just the address on the bus, so success means that a device
    // acknowledged it.
    struct i2c_msg msg = {nullptr, 0, I2C_MSG_WRITE | I2C_MSG_STOP};
    return i2c_transfer(self->i2c_device, &msg, 1, addr) == 0;
}

int common_hal_busio_i2c_write(busio_i2c_obj_t *self, uint16_t addr, const uint8_t *data, size_t len) {
    struct i2c_msg msg = {(uint8_t *)data, (uint32_t)len, I2C_MSG_WRITE | I2C_MSG_STOP};
    return map_result(i2c_transfer(self->i2c_device, &msg, 1, addr));
}

int common_hal_busio_i2c_read(busio_i2c_obj_t *self, uint16_t addr, uint8_t *data, size_t len) {
    // An empty read succeeds without touching the bus, so it says nothing about whether a device
    // is present.
    if (len == 0) return 0;
    struct i2c_msg msg = {data, (uint32_t)len, I2C_MSG_READ | I2C_MSG_STOP};
    return map_result(i2c_transfer(self->i2c_device, &msg, 1, addr));
}

int common_hal_busio_i2c_write_read(
    busio_i2c_obj_t *self, uint16_t addr, uint8_t *out_data, size_t out_len, uint8_t *in_data, size_t in_len) {
    // The write carries no stop and the read begins with a restart, so the bus is not released
    // between them. Devices that take a register number and then return its content rely on this.
    struct i2c_msg msgs[2] = {
        {out_data, (uint32_t)out_len, I2C_MSG_WRITE},
        {in_data, (uint32_t)in_len, I2C_MSG_READ | I2C_MSG_STOP | I2C_MSG_RESTART},
    };
    return map_result(i2c_transfer(self->i2c_device, msgs, 2, addr));
}
