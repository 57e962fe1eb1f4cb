// The I2C and SPI port layers over scripted controllers: the messages each I2C operation sends and the
// mapping of driver results to the three codes Python sees; the SPI configuration records (a change goes
// to the other record, the same settings keep the current one) and the transfers' buffers.
#include <gtest/gtest.h>

#include <errno.h>

#include <vector>

#include "rtos/drivers/i2c.h"
#include "rtos/drivers/spi.h"
#include "rtos/errno.h"
#include "shared-bindings/busio/I2C.h"
#include "shared-bindings/busio/SPI.h"

namespace {
// Puts scripted drivers beneath the I2C and SPI port functions and checks what reaches the driver
// and what comes back to the caller. A port call goes through the device's API table into a
// lambda, which records the request in a global state object and answers with the result the test
// has set there. The lambdas capture nothing, so those globals are their only link to the test.
// Each fixture's SetUp resets its state and then builds the bus on the scripted device.
struct recorded_msg {
    uint32_t len;
    uint8_t flags;
};
// The result stays in force for every transfer until a test changes it; the address and messages
// are those of the latest transfer only.
struct scripted_i2c {
    int result = 0;
    uint16_t addr = 0;
    std::vector<recorded_msg> msgs;
};
scripted_i2c i2c_state;

const i2c_driver_api scripted_i2c_api = {
    [](const struct device *, struct i2c_msg *msgs, uint8_t num_msgs, uint16_t addr) {
        i2c_state.addr = addr;
        i2c_state.msgs.clear();
        // Length and flags are copied out because the message array belongs to the caller and need
        // not exist once the call has returned.
        for (uint8_t i = 0; i < num_msgs; i++) i2c_state.msgs.push_back({msgs[i].len, msgs[i].flags});
        return i2c_state.result;
    },
};
const struct device scripted_i2c_device = {"i2c-scripted", &scripted_i2c_api, nullptr, nullptr};

class I2CPort : public ::testing::Test {
protected:
    busio_i2c_obj_t bus{};
    void SetUp() override {
        // The reset comes before construction, so anything recorded afterwards belongs to the
        // current test.
        i2c_state = scripted_i2c{};
        common_hal_busio_i2c_construct_from_device(&bus, &scripted_i2c_device);
    }
};

TEST_F(I2CPort, DriverResultsBecomeTheThreeCodes) {
    struct {
        // Only "not supported" and "busy" keep codes of their own; every other failure listed is
        // folded into -5. The port values are written as plain numbers because they are what the
        // caller sees, whatever the driver's constants are.
        int driver;
        int port;
    } cases[] = {{0, 0}, {-RTOS_ENOTSUP, -95}, {-EBUSY, -16}, {-EIO, -5}, {-EINVAL, -5}, {-ENODEV, -5}, {-EAGAIN, -5}};
    uint8_t buf[2] = {1, 2};
    for (const auto &c : cases) {
        i2c_state.result = c.driver;
        EXPECT_EQ(common_hal_busio_i2c_write(&bus, 0x40, buf, 2), c.port) << c.driver;
        EXPECT_EQ(common_hal_busio_i2c_read(&bus, 0x40, buf, 2), c.port) << c.driver;
        EXPECT_EQ(common_hal_busio_i2c_write_read(&bus, 0x40, buf, 1, buf, 1), c.port) << c.driver;
        // A probe gives only yes or no, so every driver error, busy included, reads as no device.
        EXPECT_EQ(common_hal_busio_i2c_probe(&bus, 0x40), c.driver == 0) << c.driver;
    }
}

TEST_F(I2CPort, EachOperationSendsItsMessages) {
    uint8_t buf[4] = {};
    EXPECT_TRUE(common_hal_busio_i2c_probe(&bus, 0x21));
    EXPECT_EQ(i2c_state.addr, 0x21);
    ASSERT_EQ(i2c_state.msgs.size(), 1u);
    // A probe is a write of no bytes: the address alone goes out, and the driver's result tells
    // whether it was answered.
    EXPECT_EQ(i2c_state.msgs[0].len, 0u);
    EXPECT_EQ(i2c_state.msgs[0].flags, I2C_MSG_WRITE | I2C_MSG_STOP);

    common_hal_busio_i2c_write(&bus, 0x22, buf, 3);
    ASSERT_EQ(i2c_state.msgs.size(), 1u);
    EXPECT_EQ(i2c_state.msgs[0].len, 3u);
    EXPECT_EQ(i2c_state.msgs[0].flags, I2C_MSG_WRITE | I2C_MSG_STOP);

    common_hal_busio_i2c_read(&bus, 0x23, buf, 4);
    ASSERT_EQ(i2c_state.msgs.size(), 1u);
    EXPECT_EQ(i2c_state.msgs[0].len, 4u);
    EXPECT_EQ(i2c_state.msgs[0].flags, I2C_MSG_READ | I2C_MSG_STOP);

    common_hal_busio_i2c_write_read(&bus, 0x24, buf, 1, buf, 2);
    EXPECT_EQ(i2c_state.addr, 0x24);
    ASSERT_EQ(i2c_state.msgs.size(), 2u);
    EXPECT_EQ(i2c_state.msgs[0].len, 1u);
    // No stop after the write part: the bus is kept, and the read follows with a repeated start. A
    // stop here would split the operation into two transactions.
    EXPECT_EQ(i2c_state.msgs[0].flags, I2C_MSG_WRITE);
    EXPECT_EQ(i2c_state.msgs[1].len, 2u);
    EXPECT_EQ(i2c_state.msgs[1].flags, I2C_MSG_READ | I2C_MSG_STOP | I2C_MSG_RESTART);
}

TEST_F(I2CPort, AnEmptyReadSucceedsWithoutATransfer) {
    // The driver is set to fail, so a result of 0 shows that it was not asked. With length 0 the
    // null buffer is never needed.
    i2c_state.result = -EIO;
    EXPECT_EQ(common_hal_busio_i2c_read(&bus, 0x40, nullptr, 0), 0);
    EXPECT_TRUE(i2c_state.msgs.empty());
}

TEST_F(I2CPort, TheLockIsReentrantForItsHolder) {
    EXPECT_TRUE(common_hal_busio_i2c_try_lock(&bus));
    // Locks are not counted: after two successful attempts, a single unlock gives the bus up.
    EXPECT_TRUE(common_hal_busio_i2c_try_lock(&bus));
    EXPECT_TRUE(common_hal_busio_i2c_has_lock(&bus));
    common_hal_busio_i2c_unlock(&bus);
    EXPECT_FALSE(common_hal_busio_i2c_has_lock(&bus));
    common_hal_busio_i2c_unlock(&bus);
}

// An SPI controller that completes each transfer inside the call, recording the configuration record it
// was given (by address) and the buffers.
struct scripted_spi {
    // Pointers to the records are kept, not copies, so tests can tell which record was used. The
    // fields read through them are the record's current ones, so they must be checked before a
    // later configure reuses that record.
    std::vector<const struct spi_config *> configs;
    bool had_tx = false;
    std::vector<uint8_t> sent;
    int result = 0;
};
scripted_spi spi_state;

const spi_driver_api scripted_spi_api = {
    [](const struct device *, const struct spi_config *config, const struct spi_buf_set *tx,
        const struct spi_buf_set *rx, struct k_poll_signal *signal) {
        spi_state.configs.push_back(config);
        spi_state.had_tx = tx != nullptr;
        spi_state.sent.clear();
        if (tx != nullptr) {
            // The sent bytes are copied during the call, while the caller's buffer is certain to
            // be valid. Only the first buffer of a set is looked at.
            const uint8_t *p = (const uint8_t *)tx->buffers[0].buf;
            spi_state.sent.assign(p, p + tx->buffers[0].len);
        }
        if (rx != nullptr) {
            uint8_t *p = (uint8_t *)rx->buffers[0].buf;
            // Received bytes count up from 0xC0, so the position of each can be checked: index 3
            // holds 0xC3.
            for (size_t i = 0; i < rx->buffers[0].len; i++) p[i] = (uint8_t)(0xC0 + i);
        }
        // The result travels in the signal, which is raised before the call returns. The 0
        // returned below only says that the transfer was started, so a failing result reaches the
        // port through the signal alone.
        k_poll_signal_raise(signal, spi_state.result);
        return 0;
    },
    nullptr,
};
const struct device scripted_spi_device = {"spi-scripted", &scripted_spi_api, nullptr, nullptr};

class SPIPort : public ::testing::Test {
protected:
    busio_spi_obj_t bus{};
    void SetUp() override {
        spi_state = scripted_spi{};
        common_hal_busio_spi_construct_from_device(&bus, &scripted_spi_device);
    }
    // Needs at least one transfer to have run, as back() on an empty vector is undefined.
    const struct spi_config *last_config() { return spi_state.configs.back(); }
};

TEST_F(SPIPort, AChangedConfigurationGoesToTheOtherRecord) {
    uint8_t b = 0;
    common_hal_busio_spi_write(&bus, &b, 1);
    const struct spi_config *first = last_config();
    // The settings in force before any configure call: 100 kHz, and 0x100, which is 8 << 5, for
    // 8-bit words with both mode bits clear.
    EXPECT_EQ(first->frequency, 100000u);
    EXPECT_EQ(first->operation, 0x100u);

    common_hal_busio_spi_configure(&bus, 100000, 0, 0, 8);  // the same settings: the same record
    common_hal_busio_spi_write(&bus, &b, 1);
    EXPECT_EQ(last_config(), first);

    common_hal_busio_spi_configure(&bus, 2000000, 1, 1, 9);
    common_hal_busio_spi_write(&bus, &b, 1);
    const struct spi_config *second = last_config();
    EXPECT_NE(second, first);
    EXPECT_EQ(second->frequency, 2000000u);
    // The word size sits above the low five bits: 9 << 5 is 0x120, and the two mode bits are added
    // to it.
    EXPECT_EQ(second->operation, (9u << 5) | SPI_MODE_CPOL | SPI_MODE_CPHA);
    EXPECT_EQ(common_hal_busio_spi_get_frequency(&bus), 2000000u);

    common_hal_busio_spi_configure(&bus, 2000000, 0, 1, 8);  // only the mode differs
    common_hal_busio_spi_write(&bus, &b, 1);
    // There are two records used in turn, so the second change comes back to the first address,
    // now with new contents.
    EXPECT_EQ(last_config(), first);
    EXPECT_EQ(last_config()->operation, (8u << 5) | SPI_MODE_CPHA);
}

TEST_F(SPIPort, AReadSendsTheWriteValueOrNoBufferForZero) {
    uint8_t in[4] = {};
    ASSERT_TRUE(common_hal_busio_spi_read(&bus, in, 4, 0));
    // A write value of 0 passes no transmit buffer at all; any other value needs one filled with
    // it, as the second read shows with four bytes of 0xA5.
    EXPECT_FALSE(spi_state.had_tx);
    EXPECT_EQ(in[3], 0xC3);
    ASSERT_TRUE(common_hal_busio_spi_read(&bus, in, 4, 0xA5));
    EXPECT_TRUE(spi_state.had_tx);
    EXPECT_EQ(spi_state.sent, std::vector<uint8_t>(4, 0xA5));
}

TEST_F(SPIPort, TheSignalledResultDecides) {
    uint8_t out[2] = {1, 2}, in[2] = {};
    EXPECT_TRUE(common_hal_busio_spi_transfer(&bus, out, in, 2));
    EXPECT_EQ(spi_state.sent, std::vector<uint8_t>({1, 2}));
    spi_state.result = -EIO;
    EXPECT_FALSE(common_hal_busio_spi_transfer(&bus, out, in, 2));
    EXPECT_FALSE(common_hal_busio_spi_write(&bus, out, 2));
    // Nothing to send: success without a transfer.
    size_t transfers = spi_state.configs.size();
    EXPECT_TRUE(common_hal_busio_spi_write(&bus, out, 0));
    EXPECT_EQ(spi_state.configs.size(), transfers);
}

TEST_F(SPIPort, WaitingForTheLockGivesUpAtOnceForAZeroTimeout) {
    // The lock is free at this point, yet a timeout of 0 still returns false and takes nothing.
    // With 10 the same free lock is obtained.
    EXPECT_FALSE(common_hal_busio_spi_wait_for_lock(&bus, 0));
    EXPECT_FALSE(common_hal_busio_spi_has_lock(&bus));
    EXPECT_TRUE(common_hal_busio_spi_wait_for_lock(&bus, 10));
    EXPECT_TRUE(common_hal_busio_spi_has_lock(&bus));
    common_hal_busio_spi_unlock(&bus);
}
}  // namespace
