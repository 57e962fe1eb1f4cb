// The UART port layer over a scripted UART device: bytes the device receives reach the queue from the
// receive interrupt; reads wait up to the timeout; writes send every byte; the interrupt character empties
// the queue and interrupts the program; a full queue pauses reception, which resumes when there is room.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <string>

#include "common-hal/busio/UART.h"
#include "py/hal.h"
#include "py/state.h"
#include "rtos/drivers/uart.h"
#include "rtos/kernel.h"
#include "shared/runtime/interrupt_char.h"
#include "sim/rtos/sim.h"

namespace {
// A UART whose receiver holds what the test puts in and whose transmitter keeps what is sent. Its receive
// interrupt fires when the test says so (fire_receive_interrupt), and only while it is enabled.
struct scripted_uart {
    std::deque<uint8_t> receiver;
    std::string sent;
    bool rx_enabled = false;
    // Stays null until construction registers a callback through the driver table, so run_callback
    // tests it before calling.
    uart_irq_callback_user_data_t callback = nullptr;
    void *user_data = nullptr;
};
// The one device state behind scripted_device.data: the driver functions change it through
// state_of, and the tests look at it directly.
scripted_uart uart_state;
bool uart_ready = true;

scripted_uart &state_of(const struct device *dev) { return *(scripted_uart *)dev->data; }

// The initialisers are positional, so their order must match the members of uart_driver_api.
const uart_driver_api scripted_api = {
    nullptr,
    [](const struct device *dev, unsigned char c) { state_of(dev).sent.push_back((char)c); },
    [](const struct device *dev, uint8_t *rx_data, int size) {
        scripted_uart &u = state_of(dev);
        int n = 0;
        // Stops at the buffer's end or when the receiver is empty, whichever comes first. Bytes
        // that do not fit stay in the receiver for a later call.
        while (n < size && !u.receiver.empty()) {
            rx_data[n++] = u.receiver.front();
            u.receiver.pop_front();
        }
        return n;
    },
    [](const struct device *dev) { state_of(dev).rx_enabled = true; },
    [](const struct device *dev) { state_of(dev).rx_enabled = false; },
    [](const struct device *dev) { return state_of(dev).receiver.empty() ? 0 : 1; },
    [](const struct device *) { return 1; },
    [](const struct device *dev, uart_irq_callback_user_data_t cb, void *user_data) {
        state_of(dev).callback = cb;
        state_of(dev).user_data = user_data;
    },
};
const struct device scripted_device = {
    "uart-scripted", &scripted_api, &uart_state, [](const struct device *) { return uart_ready; }};

void run_callback(void *) {
    // With reception disabled the interrupt does nothing and the bytes stay in the receiver, which
    // is what lets the pause tests count them there.
    if (uart_state.rx_enabled && uart_state.callback != nullptr) {
        uart_state.callback(&scripted_device, uart_state.user_data);
    }
}

class UART : public ::testing::Test {
protected:
    // Eight bytes, so that a short literal is enough to overflow the queue.
    static constexpr uint16_t queue_size = 8;
    busio_uart_obj_t uart{};
    uint8_t queue[queue_size]{};

    void SetUp() override {
        // The reset has to come before construction, which stores the callback and enables
        // reception in this same state.
        uart_state = scripted_uart{};
        uart_ready = true;
        // The interrupt character and the pending exception belong to the whole runtime, not to
        // the fixture, so they would carry over into the next test. -1 matches no byte.
        hv_hal_set_interrupt_char(-1);
        HV_STATE_THREAD(hv_pending_exception) = HV_OBJ_NULL;
        common_hal_busio_uart_construct_from_device(&uart, &scripted_device, queue_size, queue);
    }
    void TearDown() override {
        hv_hal_set_interrupt_char(-1);
        HV_STATE_THREAD(hv_pending_exception) = HV_OBJ_NULL;
    }

    // The device receives `bytes` and raises its receive interrupt.
    void receive(const std::string &bytes) {
        // All bytes are in the receiver before the single interrupt is raised, so one run of the
        // callback has to take as many as the queue can hold.
        for (char c : bytes) uart_state.receiver.push_back((uint8_t)c);
        fire_receive_interrupt();
    }
    void fire_receive_interrupt() { sim_run_in_isr(run_callback, nullptr); }

    std::string read(size_t len) {
        std::string out(len, '\0');
        int err = 0;
        // Until a test sets a timeout it is negative and a short read waits forever, so callers
        // ask only for bytes that are already queued or set a timeout first.
        size_t n = common_hal_busio_uart_read(&uart, (uint8_t *)out.data(), len, &err);
        out.resize(n);
        return out;
    }
};

TEST_F(UART, ConstructionRegistersTheCallbackAndEnablesReception) {
    EXPECT_NE(uart_state.callback, nullptr);
    EXPECT_EQ(uart_state.user_data, &uart);
    EXPECT_TRUE(uart_state.rx_enabled);
    EXPECT_FALSE(uart.rx_paused);
    EXPECT_LT(common_hal_busio_uart_get_timeout(&uart), 0);
    EXPECT_LT(common_hal_busio_uart_get_write_timeout(&uart), 0);
}

TEST_F(UART, ReceivedBytesAreReadInOrder) {
    receive("abc");
    EXPECT_EQ(common_hal_busio_uart_rx_characters_available(&uart), 3u);
    EXPECT_EQ(read(2), "ab");
    EXPECT_EQ(common_hal_busio_uart_rx_characters_available(&uart), 1u);
    receive("de");
    // The "c" left over from the first batch must come out ahead of the later "de".
    EXPECT_EQ(read(3), "cde");
    EXPECT_EQ(common_hal_busio_uart_rx_characters_available(&uart), 0u);
}

TEST_F(UART, AReadReturnsWhatCameWithinTheTimeout) {
    common_hal_busio_uart_set_timeout(&uart, 0.05f);
    receive("xy");
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(read(5), "xy");
    auto waited = std::chrono::steady_clock::now() - start;
    // The bound lies 5 ms below the timeout, so a small difference between the kernel's time and
    // the host's steady clock does not fail the test.
    EXPECT_GE(waited, std::chrono::milliseconds(45));  // the wait for the third byte
    common_hal_busio_uart_set_timeout(&uart, 0);
    EXPECT_EQ(read(1), "");
}

TEST_F(UART, TimeoutsAreKeptInKernelTicks) {
    // Seconds become ceil(microseconds * 32768 / 1000000) ticks; a negative time waits forever.
    struct {
        float seconds;
        // For 0.001 s, 1000 * 32768 / 1000000 is 32.768, which rounds up to 33. The getter then
        // gives 33 / 32768, about 0.001007 s, not the value that was set.
        double ticks;
    } cases[] = {{0.5f, 16384}, {1.0f, 32768}, {0.001f, 33}, {0.0f, 0}, {2.25f, 73728}};
    for (const auto &c : cases) {
        common_hal_busio_uart_set_timeout(&uart, c.seconds);
        EXPECT_FLOAT_EQ(common_hal_busio_uart_get_timeout(&uart), (float)(c.ticks / 32768.0)) << c.seconds;
        common_hal_busio_uart_set_write_timeout(&uart, c.seconds);
        EXPECT_FLOAT_EQ(common_hal_busio_uart_get_write_timeout(&uart), (float)(c.ticks / 32768.0)) << c.seconds;
    }
    common_hal_busio_uart_set_timeout(&uart, -1.0f);
    EXPECT_LT(common_hal_busio_uart_get_timeout(&uart), 0);
}

TEST_F(UART, AWriteSendsEveryByte) {
    int err = 0;
    const char text[] = "hello\r\n\0\xff";
    // sizeof text - 1 is 9: it drops only the terminator and keeps the zero byte inside the text,
    // where strlen would stop at 7.
    EXPECT_EQ(common_hal_busio_uart_write(&uart, (const uint8_t *)text, sizeof text - 1, &err), sizeof text - 1);
    EXPECT_EQ(uart_state.sent, std::string(text, sizeof text - 1));
}

TEST_F(UART, TheInterruptCharacterEmptiesTheQueueAndInterrupts) {
    hv_hal_set_interrupt_char(3);
    // The literal is split because a hex escape takes every hex digit after it, and "c" and "d"
    // are hex digits.
    receive(
        "ab\x03"
        "cd");
    EXPECT_TRUE(hv_hal_is_interrupted());
    // What came before the interrupt character is gone; what came after is kept.
    EXPECT_EQ(common_hal_busio_uart_rx_characters_available(&uart), 2u);
    EXPECT_EQ(read(2), "cd");
}

TEST_F(UART, WithoutAnInterruptCharacterEveryByteIsQueued) {
    receive("a\x03");
    EXPECT_FALSE(hv_hal_is_interrupted());
    EXPECT_EQ(read(2), "a\x03");
}

TEST_F(UART, AnInterruptCharacterQueuedBeforeItWasArmedIsActedOnWhenArmed) {
    receive("ab\x03z");
    hv_hal_set_interrupt_char(3);
    // The bytes were queued while 3 was ordinary data, so the receive interrupt did not act on it.
    // This call finds it in the queue, and here the "z" behind it is discarded too.
    common_hal_busio_uart_handle_queued_interrupt_char(&uart);
    EXPECT_TRUE(hv_hal_is_interrupted());
    EXPECT_EQ(common_hal_busio_uart_rx_characters_available(&uart), 0u);
}

TEST_F(UART, AFullQueuePausesReceptionAndAReadResumesIt) {
    // Thirteen bytes meet a queue of eight: "01234567" is queued and "89abc" stays in the device.
    receive("0123456789abc");
    EXPECT_EQ(common_hal_busio_uart_rx_characters_available(&uart), queue_size);
    EXPECT_TRUE(uart.rx_paused);
    EXPECT_FALSE(uart_state.rx_enabled);
    EXPECT_EQ(uart_state.receiver.size(), 5u);  // held in the device, not dropped
    fire_receive_interrupt();                   // a paused receiver takes nothing more
    EXPECT_EQ(uart_state.receiver.size(), 5u);

    EXPECT_EQ(read(3), "012");
    EXPECT_FALSE(uart.rx_paused);
    EXPECT_TRUE(uart_state.rx_enabled);
    // The read freed three places, so this interrupt moves "89a", fills the queue again and leaves
    // "bc" in the device.
    fire_receive_interrupt();
    EXPECT_EQ(uart_state.receiver.size(), 2u);
    EXPECT_TRUE(uart.rx_paused);
    EXPECT_EQ(read(8), "3456789a");
    fire_receive_interrupt();
    // Only two bytes are left, so with the default timeout the read of eight would never return.
    common_hal_busio_uart_set_timeout(&uart, 0);
    EXPECT_EQ(read(8), "bc");
    EXPECT_FALSE(uart.rx_paused);
}

TEST_F(UART, APurgeResumesAPausedReceiver) {
    receive("0123456789");
    ASSERT_TRUE(uart.rx_paused);
    common_hal_busio_uart_clear_rx_buffer(&uart);
    EXPECT_EQ(common_hal_busio_uart_rx_characters_available(&uart), 0u);
    EXPECT_FALSE(uart.rx_paused);
    EXPECT_TRUE(uart_state.rx_enabled);
    fire_receive_interrupt();
    // The purge drops the eight queued bytes only; "89" was still in the device and arrives with
    // the interrupt after it.
    EXPECT_EQ(read(2), "89");
}

TEST_F(UART, TheInterruptCharacterInAPausedReceiverStillInterrupts) {
    hv_hal_set_interrupt_char(3);
    receive(
        "01234567"
        "x\x03y");
    // Eight digits fill the queue, so "x", the interrupt character and "y" are still in the device
    // and nothing has acted on them yet.
    ASSERT_TRUE(uart.rx_paused);
    EXPECT_FALSE(hv_hal_is_interrupted());
    EXPECT_EQ(read(8), "01234567");
    fire_receive_interrupt();
    EXPECT_TRUE(hv_hal_is_interrupted());
    common_hal_busio_uart_set_timeout(&uart, 0);
    // The interrupt character removed the "x" queued just before it, so only "y" is left to read.
    EXPECT_EQ(read(8), "y");
}

TEST_F(UART, ADeviceThatIsNotReadyCountsAsDeinitialised) {
    EXPECT_FALSE(common_hal_busio_uart_deinited(&uart));
    // Nothing in the uart object changes here; the answer follows the device's own readiness.
    uart_ready = false;
    EXPECT_TRUE(common_hal_busio_uart_deinited(&uart));
}
}  // namespace
