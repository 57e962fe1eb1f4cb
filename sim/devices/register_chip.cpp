/*
 * Serves one register array to two sides, the I2C bus and outside callers, under one lock. Bus
 * transfers move the register pointer; outside reads and writes leave it alone.
 */
#include "sim/devices/register_chip.h"

#include <string.h>

register_chip::register_chip(std::string name, uint8_t address, unsigned size)
    : board_part(part_kind::registers, std::move(name)),
      address(address),
      size(size < 1     ? 1
           : size > 256 ? 256
                        : size) {}

bool register_chip::read(unsigned first, unsigned count, uint8_t *out) const {
    // Written as a subtraction so that a huge count cannot wrap past the check.
    if (first >= size || count > size - first) return false;
    pthread_mutex_lock(&lock_);
    memcpy(out, regs_ + first, count);
    pthread_mutex_unlock(&lock_);
    return true;
}

bool register_chip::write(unsigned first, const uint8_t *values, unsigned count) {
    if (first >= size || count > size - first) return false;
    pthread_mutex_lock(&lock_);
    memcpy(regs_ + first, values, count);
    pthread_mutex_unlock(&lock_);
    return true;
}

bool register_chip::i2c_start(bool read) {
    pthread_mutex_lock(&lock_);
    // Only a write start expects a pointer byte; the pointer itself survives.
    expect_pointer_ = !read;
    pthread_mutex_unlock(&lock_);
    return true;
}

bool register_chip::i2c_write(uint8_t byte) {
    pthread_mutex_lock(&lock_);
    bool ack = true;
    if (expect_pointer_) {
        expect_pointer_ = false;
        ack = byte < size;
        // A refused byte leaves the old pointer.
        if (ack) pointer_ = byte;
    } else {
        regs_[pointer_] = byte;
        pointer_ = (pointer_ + 1) % size;
    }
    pthread_mutex_unlock(&lock_);
    return ack;
}

uint8_t register_chip::i2c_read() {
    pthread_mutex_lock(&lock_);
    uint8_t v = regs_[pointer_];
    pointer_ = (pointer_ + 1) % size;
    pthread_mutex_unlock(&lock_);
    return v;
}
