// Costs of the simulated board's device models, beside what the wire allows: pin edges delivered to an
// interrupt handler per second (the encoder needs 4 per detent), and I2C and SPI transfers through the bus
// models with the virtual clock on, so the host's cost of a transfer shows apart from its wire time. For
// each bus: the host's rate in bytes per second, and the wire limit of the same bytes at the bus's clock
// (the board's time they take, which on the board is the rate a program sees at best).
#include <stdio.h>
#include <time.h>

#include "rtos/board.h"
#include "rtos/drivers/gpio.h"
#include "rtos/drivers/i2c.h"
#include "rtos/drivers/spi.h"
#include "rtos/kernel.h"
#include "sim/devices/gpio.h"
#include "sim/devices/i2c_bus.h"
#include "sim/devices/register_chip.h"
#include "sim/devices/spi_bus.h"
#include "sim/devices/spi_probe.h"
#include "sim/rtos/internal.h"
#include "sim/rtos/sim.h"

namespace {
double now_s() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

volatile unsigned edges = 0;
void on_edge(const struct device *, struct gpio_callback *, gpio_port_pins_t) { edges = edges + 1; }

void bench_edges() {
    gpio_callback cb;
    gpio_init_callback(&cb, on_edge, 1u << 5);
    gpio_pin_configure(&board_gpio_p1, 5, GPIO_INPUT | GPIO_PULL_UP);
    gpio_add_callback(&board_gpio_p1, &cb);
    gpio_pin_interrupt_configure(&board_gpio_p1, 5, GPIO_INT_EDGE_BOTH);
    unsigned n = 0;
    double t0 = now_s(), t = 0;
    while ((t = now_s() - t0) < 0.5) {
        for (int i = 0; i < 1000; i++) sim_gpio_drive(1, 5, (int)(n++ & 1));
    }
    printf(
        "pin edges to an interrupt handler: %.0f per second on the host (%u delivered of %u); an encoder at "
        "1000 detents/s needs 4000\n",
        n / t, edges, n);
    gpio_remove_callback(&board_gpio_p1, &cb);
}

void bench_i2c() {
    register_chip chip("regs", 0x40);
    i2c_bus_attach(0x40, &chip);
    uint8_t reg = 0, in[32];
    i2c_msg msgs[2] = {{&reg, 1, I2C_MSG_WRITE}, {in, sizeof in, I2C_MSG_READ | I2C_MSG_RESTART | I2C_MSG_STOP}};
    sim_bus_counters before = i2c_bus_counters();
    k_ticks_t board0 = k_uptime_ticks();
    double t0 = now_s(), t = 0;
    unsigned n = 0;
    while ((t = now_s() - t0) < 0.5) {
        for (int i = 0; i < 100; i++, n++) i2c_transfer(&board_i2c1, msgs, 2, 0x40);
    }
    sim_bus_counters c = i2c_bus_counters();
    double bytes = (double)(c.bytes - before.bytes);
    double wire_s = (c.wire_ns - before.wire_ns) / 1e9;
    double board_s = (k_uptime_ticks() - board0) / (double)CONFIG_SYS_CLOCK_TICKS_PER_SEC;
    printf(
        "I2C 32-byte register reads (pointer write, repeated start, read) at 100 kHz: host %.0f bytes/s; "
        "wire limit %.0f bytes/s (%u transfers, wire time %.3f s, board clock %.3f s)\n",
        bytes / t, bytes / wire_s, n, wire_s, board_s);
    i2c_bus_reset();
}

void bench_spi() {
    spi_probe probe("probe", board_pin{1, 12});
    spi_bus_attach(&probe, 1, 12);
    gpio_pin_configure(&board_gpio_p1, 12, GPIO_OUTPUT | GPIO_OUTPUT_INIT_HIGH);
    static uint8_t out[4096];
    spi_buf tx{out, sizeof out};
    spi_buf_set txs{&tx, 1};
    spi_config cfg{8000000, SPI_WORD_SET(8), 0};
    k_poll_signal signal;
    k_poll_signal_init(&signal);
    sim_bus_counters before = spi_bus_counters();
    double t0 = now_s(), t = 0;
    unsigned n = 0;
    while ((t = now_s() - t0) < 0.5) {
        gpio_pin_set_raw(&board_gpio_p1, 12, 0);
        k_poll_signal_reset(&signal);
        spi_transceive_signal(&board_spi4, &cfg, &txs, nullptr, &signal);
        gpio_pin_set_raw(&board_gpio_p1, 12, 1);
        probe.transactions(true);
        n++;
    }
    sim_bus_counters c = spi_bus_counters();
    double bytes = (double)(c.bytes - before.bytes);
    double wire_s = (c.wire_ns - before.wire_ns) / 1e9;
    printf(
        "SPI 4096-byte writes at 8 MHz to a selected probe: host %.0f bytes/s; wire limit %.0f bytes/s "
        "(%u transfers, wire time %.3f s)\n",
        bytes / t, bytes / wire_s, n, wire_s);
    spi_bus_reset();
}
}  // namespace

int main() {
    sim_gpio_reset();
    bench_edges();
    // Waits for wire time cost no host time from here: the host's figures are the models' own cost. This
    // thread counts as the board's, so its waits let the clock jump.
    sim_board_thread_spawning();
    sim_board_thread_started();
    sim_clock_set_virtual(true);
    bench_i2c();
    bench_spi();
    return 0;
}
