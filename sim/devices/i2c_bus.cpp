// The I2C1 controller model: the board_i2c1 device and its driver operations.
#include "sim/devices/i2c_bus.h"

#include <errno.h>
#include <pthread.h>

#include "rtos/board.h"
#include "rtos/drivers/i2c.h"

namespace {
// Lengths in bus clocks. A one-byte write, then a two-byte read ending in a stop, takes 10 + 9 +
// 10 + 18 + 1 = 48 clocks, 480 us at 100 kHz.
constexpr uint32_t start_clocks = 1, byte_clocks = 9, stop_clocks = 1;

pthread_mutex_t bus_mutex = PTHREAD_MUTEX_INITIALIZER;  // held for a whole transfer; guards everything below
i2c_target *targets[128];
wire_clock wire;
sim_bus_counters counters;

// The target's calls run first while the clocks are only summed; the wire time is taken once at
// the end, with the mutex still held, so other transfers queue behind it.
int transfer(const struct device *, struct i2c_msg *msgs, uint8_t num_msgs, uint16_t addr) {
    if (addr > 0x7F) return -EINVAL;
    pthread_mutex_lock(&bus_mutex);
    i2c_target *target = targets[addr];
    uint64_t clocks = 0;
    int result = 0;
    bool in_transaction = false;  // a start has been sent and no stop yet
    bool reading = false;
    for (uint8_t m = 0; m < num_msgs && result == 0; m++) {
        const i2c_msg &msg = msgs[m];
        bool read = (msg.flags & I2C_MSG_READ) != 0;
        if (!in_transaction || (msg.flags & I2C_MSG_RESTART) || read != reading) {
            clocks += start_clocks + byte_clocks;
            in_transaction = true;
            reading = read;
            // The address clocks are already added, so an absent target costs 10 + 1 = 11 clocks.
            // Past this check `target` is not null, which the byte loop and the stop rely on.
            if (target == nullptr || !target->i2c_start(read)) {
                result = -EIO;
                break;
            }
        }
        for (uint32_t i = 0; i < msg.len; i++) {
            clocks += byte_clocks;
            if (read) {
                msg.buf[i] = target->i2c_read();
            } else if (!target->i2c_write(msg.buf[i])) {
                result = -EIO;
                break;
            }
            // A refused byte has taken its 9 clocks but is not counted here; address bytes are not
            // either.
            counters.bytes++;
        }
        if (result == 0 && (msg.flags & I2C_MSG_STOP)) {
            clocks += stop_clocks;
            in_transaction = false;
            target->i2c_stop();
        }
    }
    if (result != 0) {
        // The controller ends a refused transaction with a stop.
        clocks += stop_clocks;
        if (target != nullptr) target->i2c_stop();
    }
    // Refused transfers count too; only an address above 0x7F returns before this.
    counters.transactions++;
    wire.take(clocks, I2C_BUS_HZ);
    counters.wire_ns = wire.wire_ns();
    pthread_mutex_unlock(&bus_mutex);
    return result;
}

const i2c_driver_api i2c1_api = {transfer};
}  // namespace

const struct device board_i2c1 = {"i2c@9000", &i2c1_api, nullptr, nullptr};

// The bus keeps the pointer itself, so the target must outlive its place in the table, which
// i2c_bus_reset clears.
int i2c_bus_attach(uint8_t address, i2c_target *target) {
    if (address > 0x7F || target == nullptr) return -EINVAL;
    pthread_mutex_lock(&bus_mutex);
    int rc = targets[address] != nullptr ? -EADDRINUSE : 0;
    if (rc == 0) targets[address] = target;
    pthread_mutex_unlock(&bus_mutex);
    return rc;
}

void i2c_bus_reset(void) {
    pthread_mutex_lock(&bus_mutex);
    for (i2c_target *&t : targets) t = nullptr;
    counters = {};
    // Reset along with the counters, because the next transfer overwrites counters.wire_ns from
    // it.
    wire = wire_clock{};
    pthread_mutex_unlock(&bus_mutex);
}

sim_bus_counters i2c_bus_counters(void) {
    pthread_mutex_lock(&bus_mutex);
    sim_bus_counters c = counters;
    pthread_mutex_unlock(&bus_mutex);
    return c;
}
