// The UART0 model: the board_uart0 device and its driver operations.
#include "sim/devices/uart0.h"

#include <pthread.h>

#include "rtos/board.h"
#include "rtos/drivers/uart.h"
#include "sim/rtos/sim.h"

namespace {
constexpr size_t rx_capacity = 256;
constexpr size_t out_capacity = 4096;
constexpr uint32_t clocks_per_byte = 10;  // start bit, 8 data bits, stop bit

// Lock order is tx_lock, then lock, as in poll_out. Nothing may take tx_lock while holding lock,
// or two threads could block each other.
pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;  // guards everything below
uint8_t rx[rx_capacity];
// A ring: rx_head is the oldest byte and the next one goes to (rx_head + rx_count) % rx_capacity.
// Keeping a count tells full from empty, where the two positions coincide.
size_t rx_head = 0, rx_count = 0;
bool rx_irq_enabled = false;
bool rx_ready = false;  // latched by uart_irq_update
uart_irq_callback_user_data_t callback = nullptr;
void *callback_data = nullptr;
uint8_t out[out_capacity];
size_t out_head = 0, out_count = 0;
uart0_sink_fn sink = nullptr;
sim_bus_counters counters;
pthread_mutex_t tx_lock = PTHREAD_MUTEX_INITIALIZER;  // the transmitter: one byte at a time
wire_clock tx_wire;                                   // guarded by tx_lock

// Interrupt context: the firmware's receive callback, while bytes wait and it may take them.
void run_callback(void *) {
    pthread_mutex_lock(&lock);
    // The decision and the callback are copied under the lock, but the call comes after unlocking:
    // a callback that reads the FIFO takes this same non-recursive lock.
    bool deliver = rx_irq_enabled && callback != nullptr && rx_count > 0;
    uart_irq_callback_user_data_t cb = callback;
    void *data = callback_data;
    pthread_mutex_unlock(&lock);
    if (deliver) cb(&board_uart0, data);
}

int poll_in(const struct device *dev, unsigned char *c) { return uart_fifo_read(dev, c, 1) == 1 ? 0 : -1; }

void poll_out(const struct device *, unsigned char c) {
    pthread_mutex_lock(&tx_lock);
    // May sleep, so only tx_lock is held and reception goes on meanwhile. At 32768 ticks a second
    // a byte lasts 327680 / 115200 ticks: the first waits 2 and owes 97280 / 115200 of a tick, the
    // second waits 3.
    tx_wire.take(clocks_per_byte, UART0_BAUD);
    k_ticks_t now = k_uptime_ticks();
    pthread_mutex_lock(&lock);
    if (out_count == out_capacity) {
        out_head = (out_head + 1) % out_capacity;  // the oldest byte gives way
        out_count--;
    }
    // The index uses the count before its increment: head 4095 with one byte waiting writes to
    // (4095 + 1) % 4096 = 0.
    out[(out_head + out_count++) % out_capacity] = c;
    counters.bytes++;
    counters.transactions++;
    // Copied here, where both locks are held, so uart0_counters needs only lock.
    counters.wire_ns = tx_wire.wire_ns();
    uart0_sink_fn to = sink;
    pthread_mutex_unlock(&lock);
    // Called without lock but still under tx_lock, so the sink sees bytes in sending order. A sink
    // must not send on this UART itself: it would wait for its own tx_lock.
    if (to != nullptr) to(c, now);
    pthread_mutex_unlock(&tx_lock);
}

int fifo_read(const struct device *, uint8_t *rx_data, int size) {
    pthread_mutex_lock(&lock);
    int n = 0;
    while (n < size && rx_count > 0) {
        rx_data[n++] = rx[rx_head];
        rx_head = (rx_head + 1) % rx_capacity;
        rx_count--;
    }
    pthread_mutex_unlock(&lock);
    return n;
}

void irq_rx_enable(const struct device *) {
    pthread_mutex_lock(&lock);
    rx_irq_enabled = true;
    pthread_mutex_unlock(&lock);
    // Bytes may have arrived while the interrupt was off. Without this run they would wait for the
    // next arrival.
    sim_run_in_isr(run_callback, nullptr);
}

void irq_rx_disable(const struct device *) {
    pthread_mutex_lock(&lock);
    rx_irq_enabled = false;
    pthread_mutex_unlock(&lock);
}

int irq_update(const struct device *) {
    pthread_mutex_lock(&lock);
    // Reading the FIFO does not change rx_ready, so a handler must update again to see that it has
    // drained the bytes.
    rx_ready = rx_count > 0;
    pthread_mutex_unlock(&lock);
    return 1;
}

int irq_rx_ready(const struct device *) {
    pthread_mutex_lock(&lock);
    bool ready = rx_ready;
    pthread_mutex_unlock(&lock);
    return ready ? 1 : 0;
}

void irq_callback_set(const struct device *, uart_irq_callback_user_data_t cb, void *user_data) {
    pthread_mutex_lock(&lock);
    callback = cb;
    callback_data = user_data;
    pthread_mutex_unlock(&lock);
}

const uart_driver_api uart0_api = {
    poll_in, poll_out, fifo_read, irq_rx_enable, irq_rx_disable, irq_rx_ready, irq_update, irq_callback_set};
}  // namespace

const struct device board_uart0 = {"uart@8000", &uart0_api, nullptr, nullptr};

void uart0_set_output_sink(uart0_sink_fn to) {
    pthread_mutex_lock(&lock);
    // A poll_out that has already copied the old sink may still call it after this returns.
    sink = to;
    pthread_mutex_unlock(&lock);
}

size_t uart0_take_output(uint8_t *dst, size_t max) {
    pthread_mutex_lock(&lock);
    size_t n = 0;
    while (n < max && out_count > 0) {
        dst[n++] = out[out_head];
        out_head = (out_head + 1) % out_capacity;
        out_count--;
    }
    pthread_mutex_unlock(&lock);
    return n;
}

size_t uart0_receive(const uint8_t *data, size_t len) {
    size_t taken = 0;
    for (size_t i = 0; i < len; i++) {
        // The lock is released between bytes so the callback can drain the FIFO; a call can
        // therefore take more than 256 bytes.
        pthread_mutex_lock(&lock);
        bool room = rx_count < rx_capacity;
        if (room) {
            rx[(rx_head + rx_count++) % rx_capacity] = data[i];
            counters.bytes++;
            taken++;
        }
        pthread_mutex_unlock(&lock);
        // Byte by byte, as the wire delivers them: the handler sees each one (an interrupt character
        // among them acts at once).
        if (room) sim_run_in_isr(run_callback, nullptr);
    }
    return taken;
}

void uart0_reset(void) {
    pthread_mutex_lock(&lock);
    rx_head = rx_count = out_head = out_count = 0;
    rx_irq_enabled = rx_ready = false;
    callback = nullptr;
    callback_data = nullptr;
    counters = {};
    pthread_mutex_unlock(&lock);
    // Taken only after lock is released, to keep the lock order. The output sink survives a reset.
    pthread_mutex_lock(&tx_lock);
    tx_wire = wire_clock{};
    pthread_mutex_unlock(&tx_lock);
}

sim_bus_counters uart0_counters(void) {
    pthread_mutex_lock(&lock);
    sim_bus_counters c = counters;
    pthread_mutex_unlock(&lock);
    return c;
}
