// The SPI4 controller model with the recording probe: chip selects driven as GPIO outputs, frames of 8
// and 9 bits, MISO, the transfer's format as the probe records it, counters and wire time.
#include <gtest/gtest.h>

#include "rtos/board.h"
#include "rtos/drivers/gpio.h"
#include "rtos/drivers/spi.h"
#include "sim/devices/gpio.h"
#include "sim/devices/spi_bus.h"
#include "sim/devices/spi_probe.h"

namespace {
// Sends frames through the simulated SPI controller to two recording probes, then compares what
// they recorded, what came back on MISO and what the bus counted. A probe takes part only while
// its select pin is driven low through the GPIO driver, so tests bracket their transfers with
// select(). exchange() turns the signal-based transfer into a plain return code. Bus and GPIO
// state is shared between tests and reset around each of them.
constexpr gpio_pin_t cs_a = 12, cs_b = 11;  // D10, D9

class SPIBus : public ::testing::Test {
protected:
    void SetUp() override {
        sim_gpio_reset();
        spi_bus_reset();
        ASSERT_EQ(spi_bus_attach(&a, 1, cs_a), 0);
        ASSERT_EQ(spi_bus_attach(&b, 1, cs_b), 0);
        // Selects idle high, so neither probe listens until a test pulls its pin low.
        gpio_pin_configure(&board_gpio_p1, cs_a, GPIO_OUTPUT | GPIO_OUTPUT_INIT_HIGH);
        gpio_pin_configure(&board_gpio_p1, cs_b, GPIO_OUTPUT | GPIO_OUTPUT_INIT_HIGH);
        k_poll_signal_init(&signal);
    }
    void TearDown() override {
        spi_bus_reset();
        sim_gpio_reset();
    }
    // The bus is given the addresses of these members; TearDown resets it while they still exist.
    spi_probe a{"a", board_pin{1, cs_a}}, b{"b", board_pin{1, cs_b}};
    k_poll_signal signal;

    // len counts bytes, not frames, and applies to both directions; a null out or in leaves that
    // direction without a buffer set. A refused transfer returns its code at once, otherwise the
    // result carried by the signal is returned.
    int exchange(const spi_config &cfg, void *out, void *in, size_t len) {
        spi_buf tx{out, len}, rx{in, len};
        spi_buf_set txs{&tx, 1}, rxs{&rx, 1};
        // The signal is reused, so a completion left from the previous exchange must not pass for
        // this one.
        k_poll_signal_reset(&signal);
        int rc = spi_transceive_signal(
            &board_spi4, &cfg, out != nullptr ? &txs : nullptr, in != nullptr ? &rxs : nullptr, &signal);
        if (rc != 0) return rc;
        unsigned signaled = 0;
        // Starts as a failure, so a signal that was never raised cannot read as success.
        int result = -1;
        k_poll_signal_check(&signal, &signaled, &result);
        EXPECT_EQ(signaled, 1u);  // this controller completes inside the call
        return result;
    }
    void select(gpio_pin_t pin, bool on) { gpio_pin_set_raw(&board_gpio_p1, pin, on ? 0 : 1); }
};

TEST_F(SPIBus, FramesReachOnlyTheSelectedTargetAndItsAnswerComesBack) {
    spi_config cfg{1000000, SPI_WORD_SET(8), 0};
    a.set_replies({0x11, 0x22, 0x33});
    uint8_t out[3] = {0xA0, 0xA1, 0xA2}, in[3] = {};
    ASSERT_EQ(exchange(cfg, out, in, 3), 0);  // nobody selected: MISO floats high
    EXPECT_EQ(in[0], 0xFF);
    select(cs_a, true);
    ASSERT_EQ(exchange(cfg, out, in, 3), 0);
    select(cs_a, false);
    // The first reply is still there: the earlier transfer, with nobody selected, used up none and
    // was not recorded either.
    EXPECT_EQ(in[0], 0x11);
    EXPECT_EQ(in[2], 0x33);
    auto ta = a.transactions(false);
    ASSERT_EQ(ta.size(), 1u);
    EXPECT_EQ(ta[0].frames, (std::vector<uint16_t>{0xA0, 0xA1, 0xA2}));
    EXPECT_TRUE(ta[0].complete);
    EXPECT_TRUE(b.transactions(false).empty());
}

TEST_F(SPIBus, WithItsRepliesUsedUpTheProbeEchoesThePreviousFrame) {
    spi_config cfg{1000000, SPI_WORD_SET(8), 0};
    uint8_t out[3] = {1, 2, 3}, in[3] = {};
    select(cs_b, true);
    ASSERT_EQ(exchange(cfg, out, in, 3), 0);
    // No frame came before the first, so it reads as all ones; from then on the input lags the
    // output by one frame.
    EXPECT_EQ(in[0], 0xFF);
    EXPECT_EQ(in[1], 1);
    EXPECT_EQ(in[2], 2);
}

TEST_F(SPIBus, TheProbeRecordsFrequencyModeWordSizeAndBitOrder) {
    struct {
        uint32_t operation;
        uint8_t mode;
        bool lsb;
    } cases[] = {{SPI_WORD_SET(8), 0, false}, {SPI_WORD_SET(8) | SPI_MODE_CPHA, 1, false},
        {SPI_WORD_SET(8) | SPI_MODE_CPOL, 2, false},
        {SPI_WORD_SET(8) | SPI_MODE_CPOL | SPI_MODE_CPHA | SPI_TRANSFER_LSB, 3, true}};
    for (const auto &c : cases) {
        spi_config cfg{250000, c.operation, 0};
        uint8_t out = 0x5A;
        select(cs_a, true);
        ASSERT_EQ(exchange(cfg, &out, nullptr, 1), 0);
        select(cs_a, false);
        // Passing true also empties the probe's record; otherwise the second round would find two
        // transactions instead of one.
        auto t = a.transactions(true);
        ASSERT_EQ(t.size(), 1u);
        EXPECT_EQ(t[0].format.frequency, 250000u);
        EXPECT_EQ(t[0].format.mode(), c.mode);
        EXPECT_EQ(t[0].format.bits, 8);
        EXPECT_EQ(t[0].format.lsb_first, c.lsb);
    }
}

TEST_F(SPIBus, NineBitFramesAreTwoBytesLowFirstAndAReadSendsTheFill) {
    spi_config cfg{1000000, SPI_WORD_SET(9), 0};
    uint8_t out[4] = {0x34, 0x01, 0xFF, 0x00};  // 0x134, 0x0FF
    // One reply for three frames: the first gets 0x1AB, the second echoes 0x134, and the third, in
    // the next call, echoes 0x0FF and overwrites the start of in.
    a.set_replies({0x1AB});
    uint8_t in[4] = {};
    select(cs_a, true);
    ASSERT_EQ(exchange(cfg, out, in, 4), 0);
    ASSERT_EQ(exchange(cfg, nullptr, in, 2), 0);  // no transmit buffer: the fill, 0
    select(cs_a, false);
    auto t = a.transactions(false);
    // Both calls fall within one selection, so the probe sees a single transaction of three
    // frames.
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].frames, (std::vector<uint16_t>{0x134, 0x0FF, 0x000}));
    EXPECT_EQ(t[0].format.bits, 9);
    EXPECT_EQ(in[0], 0xFF);  // the echo of 0x0FF (the previous frame)
    EXPECT_EQ(in[1], 0x00);
    EXPECT_EQ(exchange(cfg, out, in, 3), -EINVAL);  // half a frame
}

TEST_F(SPIBus, BadConfigurationsAreRefusedBeforeAnyFrame) {
    uint8_t out = 1;
    for (spi_config cfg : {spi_config{1000000, SPI_WORD_SET(10), 0}, spi_config{1000000, SPI_WORD_SET(7), 0},
             spi_config{0, SPI_WORD_SET(8), 0}}) {
        EXPECT_EQ(exchange(cfg, &out, nullptr, 1), -EINVAL);
    }
    EXPECT_EQ(spi_bus_counters().transactions, 0u);
    // SetUp already attached a probe to this select pin.
    EXPECT_EQ(spi_bus_attach(&a, 1, cs_a), -EADDRINUSE);
}

TEST_F(SPIBus, CountsBytesAndTransactionsAndTakesTheWireTimeAtTheConfiguredFrequency) {
    uint8_t out[100] = {};
    spi_config fast{8000000, SPI_WORD_SET(8), 0}, nine{1000000, SPI_WORD_SET(9), 0};
    k_ticks_t start = k_uptime_ticks();
    ASSERT_EQ(exchange(fast, out, nullptr, 100), 0);  // 800 clocks at 8 MHz: 100 us
    ASSERT_EQ(exchange(nine, out, nullptr, 100), 0);  // 50 frames of 9 clocks at 1 MHz: 450 us
    sim_bus_counters c = spi_bus_counters();
    // A 9-bit frame counts as two bytes, so 50 frames add 100 to the 100 bytes sent before.
    EXPECT_EQ(c.bytes, 200u);
    // Transfers are counted even though no probe was selected.
    EXPECT_EQ(c.transactions, 2u);
    EXPECT_EQ(c.wire_ns, 550000u);
    // 550 us is 18.02 ticks, which integer division makes 18. It is only a lower bound, since the
    // clock may run on further.
    EXPECT_GE(k_uptime_ticks() - start, 550 * 32768 / 1000000);
}
}  // namespace
