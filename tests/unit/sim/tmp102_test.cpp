// The TMP102 model against its datasheet (SBOS397): the temperature encoding table, the register reset
// values, the pointer, conversions at the configured rate, shutdown with one-shot, and the comparator.
#include <gtest/gtest.h>

#include <memory>

#include "rtos/board.h"
#include "rtos/drivers/i2c.h"
#include "sim/devices/i2c_bus.h"
#include "sim/devices/tmp102.h"

namespace {
k_ticks_t fake_now = 0;
k_ticks_t fake_clock() { return fake_now; }
constexpr k_ticks_t second = CONFIG_SYS_CLOCK_TICKS_PER_SEC;
constexpr k_ticks_t quarter = second / 4;  // the period at the reset rate, 4 Hz

TEST(TMP102, EncodesTemperaturesAsTheDatasheetsTableShows) {
    // Datasheet, temperature data format (12-bit, then 13-bit extended mode), digital output in hex.
    struct {
        double celsius;
        uint16_t twelve, thirteen;
    } table[] = {{128, 0x7FF, 0x800}, {127.9375, 0x7FF, 0x7FF}, {100, 0x640, 0x640}, {80, 0x500, 0x500},
        {75, 0x4B0, 0x4B0}, {50, 0x320, 0x320}, {25, 0x190, 0x190}, {0.25, 0x004, 0x004}, {0.0625, 0x001, 0x001},
        {0, 0x000, 0x000}, {-0.0625, 0xFFF, 0x1FFF}, {-0.25, 0xFFC, 0x1FFC}, {-25, 0xE70, 0x1E70}, {-55, 0xC90, 0x1C90},
        {150, 0x7FF, 0x960}};
    for (const auto &row : table) {
        EXPECT_EQ(tmp102_model::encode(row.celsius, false), row.twelve << 4) << row.celsius;
        // Extended mode: 13 bits left-justified by 3, bit 0 set.
        EXPECT_EQ(tmp102_model::encode(row.celsius, true), (row.thirteen << 3) | 1) << row.celsius;
    }
}

class TMP102Bus : public ::testing::Test {
protected:
    void SetUp() override {
        fake_now = 0;  // power-up
        sensor = std::make_unique<tmp102_model>("temp", 0x48, 25.0, fake_clock);
        i2c_bus_reset();
        ASSERT_EQ(i2c_bus_attach(0x48, sensor.get()), 0);
        fake_now = tmp102_model::conversion_ticks;  // the first conversion is done
    }
    void TearDown() override { i2c_bus_reset(); }
    std::unique_ptr<tmp102_model> sensor;

    // Reads a register the way the datasheet's read sequence does: pointer write, repeated start, 2 bytes.
    void read(uint8_t pointer, uint8_t out[2]) {
        i2c_msg msgs[2] = {{&pointer, 1, I2C_MSG_WRITE}, {out, 2, I2C_MSG_READ | I2C_MSG_RESTART | I2C_MSG_STOP}};
        ASSERT_EQ(i2c_transfer(&board_i2c1, msgs, 2, 0x48), 0);
    }
    uint16_t read16(uint8_t pointer) {
        uint8_t b[2] = {};
        read(pointer, b);
        return (uint16_t)(b[0] << 8 | b[1]);
    }
    void write16(uint8_t pointer, uint16_t value) {
        uint8_t b[3] = {pointer, (uint8_t)(value >> 8), (uint8_t)value};
        i2c_msg msg{b, 3, I2C_MSG_WRITE | I2C_MSG_STOP};
        ASSERT_EQ(i2c_transfer(&board_i2c1, &msg, 1, 0x48), 0);
    }
};

TEST_F(TMP102Bus, ReadsTemperatureMsbFirstAndTheResetValuesOfItsRegisters) {
    uint8_t b[2];
    read(0, b);
    EXPECT_EQ(b[0], 0x19);  // 25 C = 0x190
    EXPECT_EQ(b[1], 0x00);
    EXPECT_EQ(read16(1), 0x60A0);
    EXPECT_EQ(read16(2), 0x4B00);  // T_LOW 75 C
    EXPECT_EQ(read16(3), 0x5000);  // T_HIGH 80 C
    // The pointer stays: a plain read gets T_HIGH again.
    uint8_t again[2];
    i2c_msg msg{again, 2, I2C_MSG_READ | I2C_MSG_STOP};
    ASSERT_EQ(i2c_transfer(&board_i2c1, &msg, 1, 0x48), 0);
    EXPECT_EQ(again[0], 0x50);
}

TEST_F(TMP102Bus, ANewTemperatureShowsAtTheNextConversionOfTheConfiguredRate) {
    sensor->set_temperature(-25);
    EXPECT_EQ(read16(0), 0x1900);  // still the last conversion
    fake_now += quarter;           // the next one at 4 Hz
    EXPECT_EQ(read16(0), 0xE700);
    write16(1, 0x6020);  // CR1 CR0 = 00: 0.25 Hz
    sensor->set_temperature(0.0625);
    fake_now += quarter;  // the conversion already scheduled
    EXPECT_EQ(read16(0), 0x0010);
    sensor->set_temperature(50);
    fake_now += 3 * second;  // less than the 4 s period
    EXPECT_EQ(read16(0), 0x0010);
    fake_now += second;
    EXPECT_EQ(read16(0), 0x3200);
}

TEST_F(TMP102Bus, ExtendedModeReadsThirteenBitsWithBitZeroSet) {
    write16(1, 0x60B0);  // EM
    sensor->set_temperature(150);
    fake_now += quarter;
    EXPECT_EQ(read16(0), (0x960 << 3) | 1);
    EXPECT_EQ(read16(1) & 0x0010, 0x0010);
}

TEST_F(TMP102Bus, InShutdownAOneShotConvertsOnceAndSetsOS) {
    write16(1, 0x61A0);  // SD
    sensor->set_temperature(30);
    fake_now += 2 * second;
    EXPECT_EQ(read16(0), 0x1900);  // no conversions in shutdown
    write16(1, 0xE1A0);            // OS with SD
    EXPECT_EQ(read16(1) & 0x8000, 0);
    fake_now += tmp102_model::conversion_ticks;  // 26 ms
    EXPECT_EQ(read16(1) & 0x8000, 0x8000);
    EXPECT_EQ(read16(0), 30 * 16 << 4);
    sensor->set_temperature(40);
    fake_now += 2 * second;
    EXPECT_EQ(read16(0), 30 * 16 << 4);  // back in shutdown after the one conversion
}

TEST_F(TMP102Bus, TheAlertBitFollowsTheComparatorWithItsFaultQueueAndPolarity) {
    write16(1, 0x68A0);  // F1 F0 = 01: two consecutive faults
    sensor->set_temperature(81);
    fake_now += quarter;  // one conversion above T_HIGH
    EXPECT_EQ(read16(1) & 0x0020, 0x0020);
    fake_now += quarter;  // the second
    EXPECT_EQ(read16(1) & 0x0020, 0);
    sensor->set_temperature(77);  // between the limits: stays active
    fake_now += second;
    EXPECT_EQ(read16(1) & 0x0020, 0);
    write16(1, 0x6CA0);  // POL = 1 inverts the bit
    EXPECT_EQ(read16(1) & 0x0020, 0x0020);
    sensor->set_temperature(70);
    fake_now += 2 * quarter;  // two conversions below T_LOW
    EXPECT_EQ(read16(1) & 0x0020, 0);
}

TEST_F(TMP102Bus, TheTemperatureRegisterIgnoresWritesAndReadOnlyBitsKeep) {
    write16(0, 0x1234);
    EXPECT_EQ(read16(0), 0x1900);
    write16(1, 0x0000);  // R1 R0 stay 11; AL is the comparator's
    EXPECT_EQ(read16(1), 0x6020);
}
}  // namespace
