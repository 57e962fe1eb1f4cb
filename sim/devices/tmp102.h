// The TI TMP102 digital temperature sensor on I2C (addresses 0x48-0x4B, set by its ADD0 pin), after its
// datasheet (SBOS397).
//
// Registers, chosen by the pointer register's two low bits (the first byte of a write): 00 temperature
// (read only), 01 configuration, 10 T_LOW, 11 T_HIGH; each is 16 bits, sent and received MSB first. The
// pointer is kept between transactions, so repeated reads need no new pointer write. Reading more than two
// bytes sends the register again.
// Temperature: 12-bit two's complement, 0.0625 C per LSB, left-justified (bits 15-4, bits 3-0 zero); in
// extended mode (EM = 1) 13 bits (bits 15-3) with bit 0 set. T_LOW and T_HIGH use the same format; at
// reset 75 C (0x4B00) and 80 C (0x5000).
// Configuration (reset 0x60A0): byte 1 OS R1 R0 F1 F0 POL TM SD, byte 2 CR1 CR0 AL EM 0 0 0 0.
//   R1 R0 = 11 (12-bit resolution, read only). F1 F0: fault queue, 1, 2, 4 or 6 consecutive faults.
//   POL inverts AL. TM: comparator (0) or interrupt (1) mode of the ALERT pin. SD: shutdown, conversions
//   stop. OS: in shutdown, writing 1 starts one conversion; OS reads 0 until it completes, 1 after.
//   CR1 CR0: conversion rate 0.25, 1, 4 (reset) or 8 Hz. EM: extended mode.
//   AL (read only): the comparator's state: with POL = 0 it reads 1 until the temperature reaches T_HIGH
//   for the fault queue's count of conversions, then 0 until it falls below T_LOW as many times.
// A conversion takes 26 ms; the temperature register holds the result of the last one completed. In
// continuous mode conversions complete every period after the first, which completes 26 ms after power-up
// or the end of shutdown. ALERT is not wired to a pin here.
#pragma once

#include <pthread.h>
#include <stdint.h>

#include "rtos/kernel.h"
#include "sim/devices/board_parts.h"
#include "sim/devices/i2c_bus.h"

class tmp102_model : public board_part, public i2c_target {
public:
    // `now` is the board's clock (k_uptime_ticks) unless a test gives its own.
    tmp102_model(std::string name, uint8_t address, double celsius, k_ticks_t (*now)(void) = k_uptime_ticks);
    const uint8_t address;
    // The temperature the sensor senses from now on; conversions after this moment see it.
    void set_temperature(double celsius);
    double temperature() const;
    // A register's contents as a read would give them now (pointer 0-3), for the control socket and tests.
    uint16_t register_value(unsigned pointer);
    // The register encoding of a temperature (12-bit, or 13-bit in extended mode), saturating at the
    // format's range.
    static uint16_t encode(double celsius, bool extended);

    bool i2c_start(bool read) override;
    bool i2c_write(uint8_t byte) override;
    uint8_t i2c_read() override;
    void i2c_stop() override {}

    static constexpr uint16_t config_reset = 0x60A0;
    static constexpr k_ticks_t conversion_ticks = 26 * CONFIG_SYS_CLOCK_TICKS_PER_SEC / 1000;

private:
    // Brings the conversions up to `now` (lock held).
    void catch_up(k_ticks_t now);
    void convert();
    uint16_t read_register(unsigned pointer);  // lock held, after catch_up
    void write_register_byte(unsigned byte_index, uint8_t value, k_ticks_t now);
    k_ticks_t period() const;
    bool shutdown() const { return (config_ & 0x0100) != 0; }
    bool extended() const { return (config_ & 0x0010) != 0; }

    k_ticks_t (*now_)(void);
    mutable pthread_mutex_t lock_ = PTHREAD_MUTEX_INITIALIZER;  // guards the fields below
    double celsius_;
    uint16_t config_ = config_reset;  // as written; OS and AL are computed on reads
    uint16_t temperature_ = 0;        // the last conversion's result
    uint16_t t_low_ = 0x4B00, t_high_ = 0x5000;
    k_ticks_t next_done_;             // when the next continuous conversion completes
    k_ticks_t one_shot_done_ = -1;    // a one-shot conversion in progress completes then; -1: none
    bool one_shot_finished_ = false;  // OS reads 1
    bool alert_ = false;              // the comparator is active
    int faults_ = 0;                  // consecutive conversions beyond the limit that would change alert_
    unsigned pointer_ = 0;
    unsigned byte_ = 0;  // next byte within the register (0 MSB, 1 LSB)
    bool expect_pointer_ = false;
    uint16_t latched_ = 0;  // the register being read, taken at the start of the read
};
