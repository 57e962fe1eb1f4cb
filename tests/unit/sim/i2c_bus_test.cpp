// The I2C1 controller model with the register-file chip: acknowledges, the register pointer, repeated
// starts, counters and the wire time of 100 kHz I2C (a start, 9 clocks per byte with its acknowledge, a stop).
#include <gtest/gtest.h>

#include "rtos/board.h"
#include "rtos/drivers/i2c.h"
#include "rtos/kernel.h"
#include "sim/devices/i2c_bus.h"
#include "sim/devices/register_chip.h"

namespace {
class I2CBus : public ::testing::Test {
protected:
    void SetUp() override {
        i2c_bus_reset();
        ASSERT_EQ(i2c_bus_attach(0x40, &chip), 0);
    }
    void TearDown() override { i2c_bus_reset(); }
    register_chip chip{"regs", 0x40, 16};

    int write(uint16_t addr, std::initializer_list<uint8_t> bytes) {
        uint8_t buf[32];
        size_t n = 0;
        for (uint8_t b : bytes) buf[n++] = b;
        i2c_msg msg{buf, (uint32_t)n, I2C_MSG_WRITE | I2C_MSG_STOP};
        return i2c_transfer(&board_i2c1, &msg, 1, addr);
    }
    int write_read(uint8_t reg, uint8_t *in, uint32_t len) {
        i2c_msg msgs[2] = {{&reg, 1, I2C_MSG_WRITE}, {in, len, I2C_MSG_READ | I2C_MSG_STOP | I2C_MSG_RESTART}};
        return i2c_transfer(&board_i2c1, msgs, 2, 0x40);
    }
};

TEST_F(I2CBus, OnlyTheWiredAddressAcknowledges) {
    EXPECT_EQ(write(0x40, {}), 0);
    EXPECT_EQ(write(0x41, {}), -EIO);
    EXPECT_EQ(i2c_bus_attach(0x40, &chip), -EADDRINUSE);
    EXPECT_EQ(i2c_bus_attach(0x80, &chip), -EINVAL);
}

TEST_F(I2CBus, WritesSetThePointerThenFillRegistersWithAutoIncrement) {
    ASSERT_EQ(write(0x40, {3, 0xA1, 0xB2, 0xC3}), 0);
    uint8_t regs[16];
    ASSERT_TRUE(chip.read(0, 16, regs));
    EXPECT_EQ(regs[3], 0xA1);
    EXPECT_EQ(regs[4], 0xB2);
    EXPECT_EQ(regs[5], 0xC3);
    uint8_t in[3] = {};
    ASSERT_EQ(write_read(4, in, 3), 0);  // the repeated start keeps the pointer just written
    EXPECT_EQ(in[0], 0xB2);
    EXPECT_EQ(in[1], 0xC3);
    EXPECT_EQ(in[2], 0x00);
    // A plain read goes on from where the pointer stands.
    uint8_t next = 0xFF;
    i2c_msg msg{&next, 1, I2C_MSG_READ | I2C_MSG_STOP};
    ASSERT_EQ(i2c_transfer(&board_i2c1, &msg, 1, 0x40), 0);
    EXPECT_EQ(next, 0x00);
}

TEST_F(I2CBus, ThePointerWrapsAfterTheLastRegisterAndAPointerBeyondIsRefused) {
    ASSERT_EQ(write(0x40, {15, 0x11, 0x22}), 0);
    uint8_t regs[16];
    ASSERT_TRUE(chip.read(0, 16, regs));
    EXPECT_EQ(regs[15], 0x11);
    EXPECT_EQ(regs[0], 0x22);
    EXPECT_EQ(write(0x40, {16, 0x33}), -EIO);
    EXPECT_FALSE(chip.read(10, 7, regs));
}

TEST_F(I2CBus, CountsBytesAndTransactionsAndTheWireTimeOfThem) {
    uint8_t in[4];
    ASSERT_EQ(write(0x40, {}), 0);         // start, address, stop: 11 clocks
    ASSERT_EQ(write(0x40, {0, 1, 2}), 0);  // 1 + 4 * 9 + 1 = 38 clocks
    ASSERT_EQ(write_read(0, in, 4), 0);    // 1 + 2 * 9 (address, pointer) + 1 + 5 * 9 + 1 = 66 clocks
    EXPECT_EQ(write(0x41, {5}), -EIO);     // refused address: 1 + 9 + 1 = 11 clocks
    sim_bus_counters c = i2c_bus_counters();
    EXPECT_EQ(c.bytes, 3u + 1u + 4u);
    EXPECT_EQ(c.transactions, 4u);
    EXPECT_EQ(c.wire_ns, (11u + 38u + 66u + 11u) * 10000u);
}

TEST_F(I2CBus, ALongRunOfShortTransfersLastsExactlyItsWireTimeOnTheBoardsClock) {
    // 1000 probes of 11 clocks at 100 kHz: 0.11 s = 3604.48 ticks; the fractions are carried, not lost.
    k_ticks_t start = k_uptime_ticks();
    for (int i = 0; i < 1000; i++) ASSERT_EQ(write(0x40, {}), 0);
    k_ticks_t took = k_uptime_ticks() - start;
    EXPECT_EQ(i2c_bus_counters().wire_ns, 110000000u);
    EXPECT_GE(took, 3604);
    EXPECT_LT(took, 3604 + 32768 / 2);  // sleeps on the host overshoot a little; never by the sum of the fractions
}

TEST(WireClock, CarriesTheFractionOfATickAcrossTransfersAndClockChanges) {
    wire_clock w;
    // 3 clocks at 98304 Hz are exactly one tick: the first two transfers owe, the third pays it.
    for (int i = 0; i < 3; i++) w.take(1, 98304);
    EXPECT_EQ(w.ticks_waited(), 1u);
    w.take(1000000, 1000000);  // one second
    EXPECT_EQ(w.ticks_waited(), 1u + 32768u);
    EXPECT_EQ(w.wire_ns(), 3u * 1000000000u / 98304u + 1000000000u);
}
}  // namespace
