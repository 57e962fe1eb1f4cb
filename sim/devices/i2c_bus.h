// The board's I2C1 controller (board_i2c1, 100 kHz) and the targets on its bus.
//
// A transfer runs its messages as the wire would: a start (or repeated start) with the address byte, then
// the message's bytes, each acknowledged by the receiver, and a stop after a message flagged STOP. A
// message continues the previous one without a new start unless it is flagged RESTART or changes the
// direction. The target at the address is told of each step; no target there leaves the address
// unacknowledged (-EIO), and so does a target that refuses a written byte. The transfer then waits for the
// wire time of what was sent (a start, 9 clocks per byte with its acknowledge bit, a stop) at the bus's
// clock, on the board's clock.
#pragma once

#include <stdint.h>

#include "sim/devices/wire_clock.h"

constexpr uint32_t I2C_BUS_HZ = 100000;

// A chip on the bus. Its calls come from the transferring thread with the bus held, so one transfer's
// steps never interleave with another's; a model that is also read from outside (the control socket)
// guards its state itself.
class i2c_target {
public:
    // A start or repeated start selected this target; `read` is the address byte's R/W bit. Answers whether
    // the target acknowledges its address.
    virtual bool i2c_start(bool read) = 0;
    // A byte written to the target; answers whether it acknowledges it.
    virtual bool i2c_write(uint8_t byte) = 0;
    // The next byte the target sends.
    virtual uint8_t i2c_read() = 0;
    // A stop ended the transaction.
    virtual void i2c_stop() = 0;

protected:
    ~i2c_target() = default;
};

// Puts `target` at the 7-bit `address`: 0, -EINVAL (not a 7-bit address), -EADDRINUSE (taken).
int i2c_bus_attach(uint8_t address, i2c_target *target);
// Takes every target off the bus and zeroes the counters.
void i2c_bus_reset(void);
sim_bus_counters i2c_bus_counters(void);
