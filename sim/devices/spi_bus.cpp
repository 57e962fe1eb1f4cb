// The SPI4 controller model: the board_spi4 device and its driver operations.
#include "sim/devices/spi_bus.h"

#include <errno.h>
#include <pthread.h>

#include "rtos/board.h"
#include "rtos/drivers/spi.h"
#include "sim/devices/gpio.h"

namespace {
constexpr int max_targets = 16;
// The bus only borrows `target`: spi_bus_reset drops the pointer without deleting it, so a target
// must outlive its attachment.
struct attached {
    spi_target *target;
    int port, pin;
};

pthread_mutex_t bus_mutex = PTHREAD_MUTEX_INITIALIZER;  // held for a whole transfer; guards everything below
attached targets[max_targets];
int target_count = 0;
wire_clock wire;
sim_bus_counters counters;

// Walks the bytes of a buffer set frame by frame.
struct frame_cursor {
    const spi_buf_set *set;
    size_t buffer = 0, offset = 0;

    size_t total() const {
        size_t n = 0;
        for (size_t i = 0; set != nullptr && i < set->count; i++) n += set->buffers[i].len;
        return n;
    }
    // A frame may not straddle two buffers, because `next` hands out one address per frame. With
    // two-byte frames, buffers of 4 and 2 bytes pass, while 3 and 3 are refused although they add
    // up to 6.
    bool uneven(size_t frame_bytes) const {
        for (size_t i = 0; set != nullptr && i < set->count; i++) {
            if (set->buffers[i].len % frame_bytes != 0) return true;
        }
        return false;
    }
    // The buffer and offset of the next frame; false past the end. Moves on by `frame_bytes`.
    bool next(size_t frame_bytes, uint8_t **at) {
        // A loop, not a single step, so that zero-length buffers are passed over.
        while (set != nullptr && buffer < set->count && offset >= set->buffers[buffer].len) {
            buffer++;
            offset = 0;
        }
        if (set == nullptr || buffer >= set->count) return false;
        // A buffer with a null `buf` still uses up its length: the caller gets true and a null
        // address, and then sends the fill or drops the answer.
        uint8_t *base = (uint8_t *)set->buffers[buffer].buf;
        *at = base != nullptr ? base + offset : nullptr;
        offset += frame_bytes;
        return true;
    }
};

// Runs the whole transfer on the calling thread with bus_mutex held, so a target's spi_exchange
// must not call the spi_bus functions, which take the same mutex. Bad settings or buffers return
// before the lock, with nothing counted and the signal not raised.
int transceive(const struct device *, const struct spi_config *config, const struct spi_buf_set *tx,
    const struct spi_buf_set *rx, struct k_poll_signal *signal) {
    uint32_t bits = SPI_WORD_SIZE_GET(config->operation);
    if ((bits != 8 && bits != 9) || config->frequency == 0) return -EINVAL;
    size_t frame_bytes = bits > 8 ? 2 : 1;
    frame_cursor out{tx}, in{rx};
    if (out.uneven(frame_bytes) || in.uneven(frame_bytes)) return -EINVAL;
    // The longer side sets the length. With 8-bit frames, 1 byte to send and 3 to receive make 3
    // frames, the last two sending 0.
    size_t bytes = out.total() > in.total() ? out.total() : in.total();
    size_t frames = bytes / frame_bytes;
    spi_frame_format format{config->frequency, (uint8_t)bits, (config->operation & SPI_MODE_CPOL) != 0,
        (config->operation & SPI_MODE_CPHA) != 0, (config->operation & SPI_TRANSFER_LSB) != 0};
    uint16_t mask = (uint16_t)((1u << bits) - 1);
    bool loop = (config->operation & SPI_MODE_LOOP) != 0;

    pthread_mutex_lock(&bus_mutex);
    // The selection is sampled once, before the first frame, so a chip select that moves during
    // the transfer does not change who takes part. The array cannot overflow, since target_count
    // never exceeds max_targets.
    spi_target *selected[max_targets];
    int selected_count = 0;
    for (int i = 0; i < target_count; i++) {
        if (sim_gpio_line_level(targets[i].port, targets[i].pin) == 0) selected[selected_count++] = targets[i].target;
    }
    for (size_t f = 0; f < frames; f++) {
        uint8_t *at = nullptr;
        uint16_t mosi = 0;  // the fill
        if (out.next(frame_bytes, &at) && at != nullptr)
            mosi = frame_bytes == 2 ? (uint16_t)(at[0] | at[1] << 8) : at[0];
        mosi &= mask;
        // Starting from all ones (0x1FF for 9 bits) leaves the idle value when no target is
        // selected and lets the answers be ANDed in.
        uint16_t miso = mask;
        for (int i = 0; i < selected_count; i++) miso &= selected[i]->spi_exchange(mosi, format);
        // Loopback replaces the answer, but the selected targets have still been given the frame.
        if (loop) miso = mosi;
        // The answer is stored after the outgoing frame was read, so both sets may use the same
        // memory.
        if (in.next(frame_bytes, &at) && at != nullptr) {
            at[0] = (uint8_t)miso;
            if (frame_bytes == 2) at[1] = (uint8_t)(miso >> 8);
        }
    }
    counters.bytes += bytes;
    counters.transactions++;
    // Wire time is charged by bits, not buffer bytes: 4 bytes of 9-bit frames are 2 frames, or 18
    // bits.
    wire.take((uint64_t)frames * bits, config->frequency);
    counters.wire_ns = wire.wire_ns();
    pthread_mutex_unlock(&bus_mutex);
    // Raised after the unlock, so a thread woken by the signal does not find the bus still held by
    // this transfer.
    if (signal != nullptr) k_poll_signal_raise(signal, 0);
    return 0;
}

int release(const struct device *, const struct spi_config *) { return 0; }

const spi_driver_api spi4_api = {transceive, release};

// A chip-select line changed (any pin: the table says whose it is).
void chip_select_changed(void *ctx, int port, int pin, int level, k_ticks_t) {
    spi_target *target = (spi_target *)ctx;
    (void)port;
    (void)pin;
    target->spi_select(level == 0);
}
}  // namespace

const struct device board_spi4 = {"spi@a000", &spi4_api, nullptr, nullptr};

int spi_bus_attach(spi_target *target, int cs_port, int cs_pin) {
    if (target == nullptr || sim_gpio_input_level(cs_port, cs_pin) < 0) return -EINVAL;
    pthread_mutex_lock(&bus_mutex);
    int rc = target_count == max_targets ? -ENOSPC : 0;
    // The duplicate check runs even on a full bus, so a chip select already in use gives
    // -EADDRINUSE rather than -ENOSPC.
    for (int i = 0; i < target_count; i++) {
        if (targets[i].port == cs_port && targets[i].pin == cs_pin) rc = -EADDRINUSE;
    }
    if (rc == 0) targets[target_count++] = attached{target, cs_port, cs_pin};
    pthread_mutex_unlock(&bus_mutex);
    if (rc == 0) sim_gpio_watch(cs_port, cs_pin, chip_select_changed, target);
    return rc;
}

void spi_bus_reset(void) {
    pthread_mutex_lock(&bus_mutex);
    // Callback and target together name the watch made by spi_bus_attach. This must come before
    // target_count is cleared, as the loop depends on it.
    for (int i = 0; i < target_count; i++) sim_gpio_unwatch(chip_select_changed, targets[i].target);
    target_count = 0;
    counters = {};
    // The clock restarts with the counters because each transfer copies its total into
    // counters.wire_ns.
    wire = wire_clock{};
    pthread_mutex_unlock(&bus_mutex);
}

sim_bus_counters spi_bus_counters(void) {
    pthread_mutex_lock(&bus_mutex);
    sim_bus_counters c = counters;
    pthread_mutex_unlock(&bus_mutex);
    return c;
}
