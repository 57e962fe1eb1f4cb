// The UART0 model: output to its sink and buffer with the wire time of 115200 baud, input through the
// receive interrupt, and an overrun that drops what the FIFO cannot hold.
#include <gtest/gtest.h>

#include <string>

#include "rtos/board.h"
#include "rtos/drivers/uart.h"
#include "rtos/kernel.h"
#include "sim/devices/uart0.h"

namespace {
// Exercises the simulated UART in both directions: polled output is collected by a sink and by the
// model's own buffer, and injected input arrives through the receive callback or waits in the
// FIFO. The sink has no context argument, so it appends to this global, which SetUp clears for
// each test.
std::string sunk;
void sink(uint8_t byte, k_ticks_t) { sunk += (char)byte; }

struct rx_state {
    std::string got;
    bool in_isr = true;
};
// Reads until the FIFO is empty, so one call can collect several bytes.
void on_rx(const struct device *dev, void *data) {
    rx_state *s = (rx_state *)data;
    s->in_isr = s->in_isr && k_is_in_isr();
    if (!uart_irq_update(dev) || !uart_irq_rx_ready(dev)) return;
    uint8_t c;
    while (uart_fifo_read(dev, &c, 1) == 1) s->got += (char)c;
}

class UART0 : public ::testing::Test {
protected:
    void SetUp() override {
        uart0_reset();
        sunk.clear();
    }
    void TearDown() override {
        uart0_set_output_sink(nullptr);
        uart0_reset();
    }
};

TEST_F(UART0, SentBytesReachTheSinkAndTheBufferAtTheLinesRate) {
    uart0_set_output_sink(sink);
    k_ticks_t start = k_uptime_ticks();
    for (char c : std::string("hello")) uart_poll_out(&board_uart0, (unsigned char)c);
    EXPECT_EQ(sunk, "hello");
    uint8_t out[16];
    size_t n = uart0_take_output(out, sizeof out);
    EXPECT_EQ(std::string((char *)out, n), "hello");
    // Taking the output removes it from the buffer, so a second take finds nothing.
    EXPECT_EQ(uart0_take_output(out, sizeof out), 0u);
    // 5 bytes of 10 bits at 115200 baud.
    EXPECT_EQ(uart0_counters().wire_ns, 50ull * 1000000000ull / 115200ull);
    // 50 bits last 14.2 ticks, cut to 14 by integer division.
    EXPECT_GE(k_uptime_ticks() - start, 50 * 32768 / 115200);
}

TEST_F(UART0, ReceivedBytesRunTheCallbackInInterruptContext) {
    rx_state s;
    ASSERT_EQ(uart_irq_callback_user_data_set(&board_uart0, on_rx, &s), 0);
    uart_irq_rx_enable(&board_uart0);
    const uint8_t data[] = {'a', 'b', 3, 'c'};
    EXPECT_EQ(uart0_receive(data, sizeof data), 4u);
    // The literal is split because "\x03c" would be read as one longer hex escape.
    EXPECT_EQ(s.got, std::string("ab\x03"
                                 "c"));
    EXPECT_TRUE(s.in_isr);
}

TEST_F(UART0, WithoutAReaderTheFifoHolds256BytesAndDropsTheRest) {
    uint8_t data[300];
    for (int i = 0; i < 300; i++) data[i] = (uint8_t)i;
    // No receive interrupt is enabled to drain the FIFO, so 256 of the 300 bytes are accepted and
    // 44 are lost.
    EXPECT_EQ(uart0_receive(data, sizeof data), 256u);
    uint8_t c = 0;
    EXPECT_EQ(uart_poll_in(&board_uart0, &c), 0);
    EXPECT_EQ(c, 0);
}
}  // namespace
