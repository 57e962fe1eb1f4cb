// A generic I2C register-file chip: `size` 8-bit registers (256 by default) behind a register pointer.
// The first byte written after the address sets the pointer (a pointer past the last register is not
// acknowledged); further bytes are written from the pointer on, which then advances, wrapping to 0 after
// the last register. Reads send from the pointer on, advancing the same way. A repeated start keeps the
// pointer, so a write of the pointer followed by a read reads from there.
#pragma once

#include <pthread.h>
#include <stdint.h>

#include "sim/devices/board_parts.h"
#include "sim/devices/i2c_bus.h"

class register_chip : public board_part, public i2c_target {
public:
    register_chip(std::string name, uint8_t address, unsigned size = 256);
    const uint8_t address;
    const unsigned size;
    // Outside access (the control socket): false when the range leaves the register file.
    bool read(unsigned first, unsigned count, uint8_t *out) const;
    bool write(unsigned first, const uint8_t *values, unsigned count);

    bool i2c_start(bool read) override;
    bool i2c_write(uint8_t byte) override;
    uint8_t i2c_read() override;
    void i2c_stop() override {}

private:
    mutable pthread_mutex_t lock_ = PTHREAD_MUTEX_INITIALIZER;  // guards the fields below
    uint8_t regs_[256] = {};
    unsigned pointer_ = 0;
    bool expect_pointer_ = false;  // the next written byte is the pointer
};
