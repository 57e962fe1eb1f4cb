// The two CDC-ACM serial channels of the USB device, as UART devices.
// Channel 0 (the console) is the board's console device (sim/devices/console.h: the terminal, a pty or
// pipes). Channel 1 (the data channel) is a pty of its own, opened when the host first attaches it; its
// path is printed on standard error ("ondrel: data channel on /dev/pts/N").
// Bytes the host sends arrive in interrupt context. They wait in the channel's receive FIFO until the
// device is enabled and receive interrupts are on, then the UART callback drains them. A full FIFO holds
// the host back, as a USB endpoint that NAKs would: the readers of the console and of the data pty wait
// for room before taking more bytes from their host, so the host's writes wait in the pty (bytes injected
// by tests beyond the FIFO are dropped). Sent bytes are gathered and written out by a transmit thread shortly after; power-off
// writes out what is left. Bytes written while the host is not attached wait in the channel (4 KiB, more
// are dropped) and go out when it attaches, so output just after set-up is not lost.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include "rtos/drivers/uart.h"
#include "rtos/usb/usbd.h"
#include "sim/devices/console.h"
#include "sim/rtos/internal.h"
#include "sim/rtos/sim.h"
#include "sim/rtos/usb_sim.h"

namespace {
constexpr size_t rx_capacity = 4096;
constexpr size_t tx_capacity = 4096;

struct cdc_acm_channel {
    int index;
    pthread_mutex_t lock;  // guards the FIFOs and flags below
    pthread_cond_t tx_cond;
    pthread_cond_t rx_room;      // signalled when bytes leave the receive FIFO
    pthread_mutex_t write_lock;  // held while bytes are being written to the host
    uint8_t rx[rx_capacity];
    size_t rx_head, rx_count;
    uint8_t tx[tx_capacity];
    size_t tx_count;
    bool attached;
    bool rx_irq_enabled;
    bool rx_ready;  // latched by uart_irq_update
    bool tx_thread_started;
    bool pty_opened;
    int pty_fd;
    char pty_path[64];
    uart_irq_callback_user_data_t callback;
    void *callback_data;
};

cdc_acm_channel channels[2] = {
    {0, PTHREAD_MUTEX_INITIALIZER, {}, {}, PTHREAD_MUTEX_INITIALIZER, {}, 0, 0, {}, 0, false, false, false, false,
        false, -1, {}, nullptr, nullptr},
    {1, PTHREAD_MUTEX_INITIALIZER, {}, {}, PTHREAD_MUTEX_INITIALIZER, {}, 0, 0, {}, 0, false, false, false, false,
        false, -1, {}, nullptr, nullptr},
};
pthread_once_t conds_once = PTHREAD_ONCE_INIT;
void init_conds() {
    for (cdc_acm_channel &ch : channels) {
        sim_cond_init(&ch.tx_cond);
        sim_cond_init(&ch.rx_room);
    }
}

cdc_acm_channel *channel_of(const struct device *dev) { return (cdc_acm_channel *)dev->data; }

void write_to_host(cdc_acm_channel *ch, const uint8_t *data, size_t len) {
    if (ch->index == 0) {
        console_write(data, len);
        return;
    }
    while (len > 0 && ch->pty_fd >= 0) {
        ssize_t n = write(ch->pty_fd, data, len);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // nobody reads the pty (its buffer is full): the bytes are dropped
        data += n;
        len -= (size_t)n;
    }
}

// Writes out what is gathered (lock held on entry and on return).
void drain_tx(cdc_acm_channel *ch) {
    uint8_t out[tx_capacity];
    size_t n = ch->tx_count;
    for (size_t i = 0; i < n; i++) out[i] = ch->tx[i];
    ch->tx_count = 0;
    pthread_mutex_lock(&ch->write_lock);
    sim_cond_broadcast(&ch->tx_cond);
    pthread_mutex_unlock(&ch->lock);
    write_to_host(ch, out, n);
    pthread_mutex_unlock(&ch->write_lock);
    pthread_mutex_lock(&ch->lock);
}

void *tx_thread(void *arg) {
    cdc_acm_channel *ch = (cdc_acm_channel *)arg;
    sim_board_thread_started();
    pthread_mutex_lock(&ch->lock);
    for (;;) {
        while (ch->tx_count == 0 || !ch->attached) sim_cond_wait_until(&ch->tx_cond, &ch->lock, K_TICKS_FOREVER);
        drain_tx(ch);
    }
    return nullptr;
}

void flush_at_power_off() {
    for (cdc_acm_channel &ch : channels) {
        pthread_mutex_lock(&ch.lock);
        if (ch.tx_count > 0) drain_tx(&ch);  // what the channel still holds, host or not
        pthread_mutex_unlock(&ch.lock);
        // Wait for a write the transmit thread has in progress.
        pthread_mutex_lock(&ch.write_lock);
        pthread_mutex_unlock(&ch.write_lock);
    }
}

// Interrupt context: runs the channel's receive callback while bytes wait and it may take them.
void run_callback(void *arg) {
    cdc_acm_channel *ch = (cdc_acm_channel *)arg;
    pthread_mutex_lock(&ch->lock);
    bool deliver = ch->attached && ch->rx_irq_enabled && ch->callback != nullptr && ch->rx_count > 0;
    uart_irq_callback_user_data_t cb = ch->callback;
    void *data = ch->callback_data;
    pthread_mutex_unlock(&ch->lock);
    if (deliver) cb(board_cdc_acm_uart[ch->index], data);
}

void receive_byte(cdc_acm_channel *ch, uint8_t byte) {
    pthread_mutex_lock(&ch->lock);
    if (ch->rx_count < rx_capacity) {
        ch->rx[(ch->rx_head + ch->rx_count) % rx_capacity] = byte;
        ch->rx_count++;
    }
    pthread_mutex_unlock(&ch->lock);
    run_callback(ch);
}

// Console bytes, in interrupt context.
void console_receive(uint8_t byte) { receive_byte(&channels[0], byte); }

// On a host reader's thread (not in interrupt context): waits until the receive FIFO has room for a byte
// (with `drained`: until it is empty).
void wait_for_rx_room(cdc_acm_channel *ch, bool drained = false) {
    pthread_once(&conds_once, init_conds);
    size_t most = drained ? 0 : rx_capacity - 1;
    pthread_mutex_lock(&ch->lock);
    while (ch->rx_count > most) sim_cond_wait_until(&ch->rx_room, &ch->lock, K_TICKS_FOREVER);
    pthread_mutex_unlock(&ch->lock);
}

void console_wait_for_room(bool drained) { wait_for_rx_room(&channels[0], drained); }

struct pty_delivery {
    cdc_acm_channel *ch;
    uint8_t byte;
};
void deliver_pty_byte(void *arg) {
    pty_delivery *d = (pty_delivery *)arg;
    receive_byte(d->ch, d->byte);
}

void *pty_reader(void *arg) {
    cdc_acm_channel *ch = (cdc_acm_channel *)arg;
    uint8_t buf[256];
    for (;;) {
        struct pollfd pfd = {ch->pty_fd, POLLIN, 0};
        if (poll(&pfd, 1, 1000) <= 0) continue;
        ssize_t n = read(ch->pty_fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            usleep(100000);  // no program has the pty open; wait for one
            continue;
        }
        for (ssize_t i = 0; i < n; i++) {
            wait_for_rx_room(ch);
            pty_delivery d{ch, buf[i]};
            sim_run_in_isr(deliver_pty_byte, &d);
        }
    }
    return nullptr;
}

void open_data_pty(cdc_acm_channel *ch) {
    int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        if (master >= 0) close(master);
        fprintf(stderr, "ondrel: cannot open a pty for the data channel\n");
        return;
    }
    struct termios t;
    if (tcgetattr(master, &t) == 0) {
        cfmakeraw(&t);
        tcsetattr(master, TCSANOW, &t);
    }
    pthread_mutex_lock(&ch->lock);
    snprintf(ch->pty_path, sizeof ch->pty_path, "%s", ptsname(master));
    ch->pty_fd = master;
    pthread_mutex_unlock(&ch->lock);
    fprintf(stderr, "ondrel: data channel on %s\n", ch->pty_path);
    sim_start_detached(pty_reader, ch);
}

// ---- Driver operations ----
int cdc_poll_in(const struct device *dev, unsigned char *c) { return uart_fifo_read(dev, c, 1) == 1 ? 0 : -1; }

void cdc_poll_out(const struct device *dev, unsigned char c) {
    cdc_acm_channel *ch = channel_of(dev);
    pthread_once(&conds_once, init_conds);
    pthread_mutex_lock(&ch->lock);
    if (!ch->tx_thread_started) {
        ch->tx_thread_started = true;
        sim_board_thread_spawning();
        if (!sim_start_detached(tx_thread, ch)) sim_board_thread_ended();
    }
    // While the host takes the bytes, wait for room; without a host, a full channel drops them.
    while (ch->tx_count == tx_capacity && ch->attached) sim_cond_wait_until(&ch->tx_cond, &ch->lock, K_TICKS_FOREVER);
    if (ch->tx_count < tx_capacity) ch->tx[ch->tx_count++] = c;
    if (ch->tx_count == 1) sim_cond_broadcast(&ch->tx_cond);
    pthread_mutex_unlock(&ch->lock);
}

int cdc_fifo_read(const struct device *dev, uint8_t *rx_data, int size) {
    cdc_acm_channel *ch = channel_of(dev);
    pthread_mutex_lock(&ch->lock);
    int n = 0;
    while (n < size && ch->rx_count > 0) {
        rx_data[n++] = ch->rx[ch->rx_head];
        ch->rx_head = (ch->rx_head + 1) % rx_capacity;
        ch->rx_count--;
    }
    if (n > 0) sim_cond_broadcast(&ch->rx_room);
    pthread_mutex_unlock(&ch->lock);
    return n;
}

void cdc_irq_rx_enable(const struct device *dev) {
    cdc_acm_channel *ch = channel_of(dev);
    pthread_mutex_lock(&ch->lock);
    ch->rx_irq_enabled = true;
    pthread_mutex_unlock(&ch->lock);
    sim_run_in_isr(run_callback, ch);
}

void cdc_irq_rx_disable(const struct device *dev) {
    cdc_acm_channel *ch = channel_of(dev);
    pthread_mutex_lock(&ch->lock);
    ch->rx_irq_enabled = false;
    pthread_mutex_unlock(&ch->lock);
}

int cdc_irq_update(const struct device *dev) {
    cdc_acm_channel *ch = channel_of(dev);
    pthread_mutex_lock(&ch->lock);
    ch->rx_ready = ch->rx_count > 0;
    pthread_mutex_unlock(&ch->lock);
    return 1;
}

int cdc_irq_rx_ready(const struct device *dev) {
    cdc_acm_channel *ch = channel_of(dev);
    pthread_mutex_lock(&ch->lock);
    bool ready = ch->rx_ready;
    pthread_mutex_unlock(&ch->lock);
    return ready ? 1 : 0;
}

void cdc_irq_callback_set(const struct device *dev, uart_irq_callback_user_data_t cb, void *user_data) {
    cdc_acm_channel *ch = channel_of(dev);
    pthread_mutex_lock(&ch->lock);
    ch->callback = cb;
    ch->callback_data = user_data;
    pthread_mutex_unlock(&ch->lock);
}

const uart_driver_api cdc_acm_api = {cdc_poll_in, cdc_poll_out, cdc_fifo_read, cdc_irq_rx_enable, cdc_irq_rx_disable,
    cdc_irq_rx_ready, cdc_irq_update, cdc_irq_callback_set};
const struct device cdc_acm_0 = {"cdc_acm_uart0", &cdc_acm_api, &channels[0], nullptr};
const struct device cdc_acm_1 = {"cdc_acm_uart1", &cdc_acm_api, &channels[1], nullptr};

// The console's bytes belong to channel 0 from power-up, so nothing typed early is lost.
struct console_binding {
    console_binding() {
        console_set_receive_handler(console_receive);
        console_set_receive_gate(console_wait_for_room);
        sim_on_power_off(flush_at_power_off);
    }
} binding;
}  // namespace

const struct device *const board_cdc_acm_uart[2] = {&cdc_acm_0, &cdc_acm_1};

void sim_cdc_acm_attach(int index, bool attached) {
    if (index < 0 || index > 1) return;
    pthread_once(&conds_once, init_conds);
    cdc_acm_channel *ch = &channels[index];
    pthread_mutex_lock(&ch->lock);
    ch->attached = attached;
    bool open_pty = attached && index == 1 && !ch->pty_opened;
    if (open_pty) ch->pty_opened = true;
    sim_cond_broadcast(&ch->tx_cond);  // waiting output goes out, or waiting writers give up
    pthread_mutex_unlock(&ch->lock);
    if (open_pty) open_data_pty(ch);
    if (attached) sim_run_in_isr(run_callback, ch);
}

void sim_cdc_acm_inject(int index, const uint8_t *data, size_t len) {
    if (index < 0 || index > 1) return;
    for (size_t i = 0; i < len; i++) {
        pty_delivery d{&channels[index], data[i]};
        sim_run_in_isr(deliver_pty_byte, &d);
    }
}

const char *sim_cdc_acm_data_pty(void) { return channels[1].pty_fd >= 0 ? channels[1].pty_path : nullptr; }
