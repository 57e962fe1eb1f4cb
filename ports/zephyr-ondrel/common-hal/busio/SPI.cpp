// The SPI port layer over the RTOS SPI driver: one bus of the device tree, its re-entrant lock, two
// configuration records, and transfers started asynchronously and waited for while background work runs.
#include "shared-bindings/busio/SPI.h"

#include <string.h>

#include "py/gc.h"
#include "py/hal.h"
#include "py/misc.h"
#include "rtos/drivers/spi.h"
#include "rtos/kernel.h"
#include "supervisor/background_callback.h"
#include "supervisor/port.h"
#include "supervisor/shared/tick.h"

// Performs SPI exchanges on a device tree bus, with the lock, settings and completion signal kept
// as raw bytes in the record. Construction initialises them all and has to precede any other use.
// Write, read and transfer all go through transceive, which uses the configuration record that
// configure last made current. Transfers do not check the lock, so callers obtain it first through
// try_lock or wait_for_lock.
static_assert(sizeof(struct k_mutex) <= BUSIO_MUTEX_BYTES && alignof(struct k_mutex) <= 8,
    "the bus record's room holds the RTOS mutex");
// The size must match exactly, as the two records lie side by side: the second starts 12 bytes
// after the first, which keeps it aligned to 4.
static_assert(sizeof(struct spi_config) == BUSIO_SPI_CONFIG_BYTES && alignof(struct spi_config) <= 4,
    "the bus record's rooms hold the configuration records");
static_assert(sizeof(struct k_poll_signal) <= BUSIO_SPI_SIGNAL_BYTES && alignof(struct k_poll_signal) <= 8,
    "the bus record's room holds the completion signal");

namespace {
constexpr uint32_t default_frequency = 100000;
constexpr uint32_t default_operation = SPI_WORD_SET(8) | SPI_OP_MODE_MASTER | SPI_TRANSFER_MSB;
static_assert(default_operation == 0x100, "8-bit words, mode 0, controller, most significant bit first");

struct k_mutex *mutex_of(busio_spi_obj_t *self) {
    return reinterpret_cast<struct k_mutex *>(self->mutex);
}
struct spi_config *config_of(busio_spi_obj_t *self, uint8_t index) {
    return reinterpret_cast<struct spi_config *>(self->config[index]);
}
struct k_poll_signal *signal_of(busio_spi_obj_t *self) {
    return reinterpret_cast<struct k_poll_signal *>(self->signal);
}

// Starts the exchange and waits for its completion signal, running background work meanwhile. A pending
// keyboard interrupt abandons the wait as a failure, but only once the driver has finished with the
// buffers (they belong to the caller, who frees them when this returns).
bool transceive(busio_spi_obj_t *self, const uint8_t *out, uint8_t *in, size_t len) {
    if (len == 0) return true;
    struct spi_buf tx_buf = {(void *)out, len};
    struct spi_buf rx_buf = {in, len};
    struct spi_buf_set tx = {&tx_buf, 1};
    struct spi_buf_set rx = {&rx_buf, 1};
    struct k_poll_signal *signal = signal_of(self);
    // Must come before the start: a signal left raised by the previous transfer would end the wait
    // below at once.
    k_poll_signal_reset(signal);
    // A direction without a buffer is passed as a null set. If the start fails no completion will
    // follow, so the function returns without waiting.
    if (spi_transceive_signal(self->spi_device, config_of(self, self->active_config), out != nullptr ? &tx : nullptr,
            in != nullptr ? &rx : nullptr, signal)
        != 0) {
        return false;
    }
    unsigned int signaled = 0;
    int result = 0;
    for (;;) {
        // Completion is tested before the interrupt, so a transfer that has already finished
        // reports its own result even with an interrupt pending.
        k_poll_signal_check(signal, &signaled, &result);
        if (signaled) break;
        if (hv_hal_is_interrupted()) {
            // The buffer descriptors live in this stack frame, which is a further reason not to
            // return while the driver is still working.
            k_poll_signal_wait(signal, K_FOREVER);
            return false;
        }
        background_callback_run_all();
    }
    return result == 0;
}
}  // namespace

void common_hal_busio_spi_construct_from_device(busio_spi_obj_t *self, const struct device *spi_device) {
    self->spi_device = spi_device;
    k_mutex_init(mutex_of(self));
    self->has_lock = false;
    self->active_config = 0;
    k_poll_signal_init(signal_of(self));
    for (uint8_t i = 0; i < 2; i++) {
        struct spi_config *config = config_of(self, i);
        // Clears the fields that are not set below, so that both records start out fully defined.
        memset(config, 0, sizeof(*config));
        config->frequency = default_frequency;
        config->operation = default_operation;
    }
}

bool common_hal_busio_spi_deinited(busio_spi_obj_t *) { return false; }
void common_hal_busio_spi_deinit(busio_spi_obj_t *) {}
void common_hal_busio_spi_mark_deinit(busio_spi_obj_t *) {}
void common_hal_busio_spi_never_reset(busio_spi_obj_t *) {}

bool common_hal_busio_spi_configure(
    busio_spi_obj_t *self, uint32_t baudrate, uint8_t polarity, uint8_t phase, uint8_t bits) {
    // Controller role and most significant bit first are zero bits, as the default of 0x100 is the
    // word size alone. Leaving them out here still allows a match: 100000 baud, mode 0 and 8 bits
    // on a new bus changes nothing.
    uint32_t operation = SPI_WORD_SET(bits) | (polarity ? SPI_MODE_CPOL : 0u) | (phase ? SPI_MODE_CPHA : 0u);
    const struct spi_config *active = config_of(self, self->active_config);
    if (active->frequency == baudrate && active->operation == operation) return true;
    // Switches between 0 and 1. With record 0 current, new settings go into record 1, and the next
    // change overwrites record 0.
    self->active_config ^= 1;
    struct spi_config *next = config_of(self, self->active_config);
    next->frequency = baudrate;
    next->operation = operation;
    return true;
}

bool common_hal_busio_spi_try_lock(busio_spi_obj_t *self) {
    self->has_lock = k_mutex_lock(mutex_of(self), K_NO_WAIT) == 0;
    return self->has_lock;
}

bool common_hal_busio_spi_has_lock(busio_spi_obj_t *self) { return self->has_lock; }

void common_hal_busio_spi_unlock(busio_spi_obj_t *self) {
    self->has_lock = false;
    k_mutex_unlock(mutex_of(self));
}

bool common_hal_busio_spi_wait_for_lock(busio_spi_obj_t *self, uint32_t timeout_ms) {
    // The sum is 64 bits wide, so even the largest timeout does not wrap.
    uint64_t deadline = supervisor_ticks_ms64() + timeout_ms;
    for (;;) {
        // Deadline and keyboard interrupt are checked before each attempt, and background work
        // runs between attempts so that the system stays responsive.
        if (supervisor_ticks_ms64() >= deadline || hv_hal_is_interrupted()) return false;
        if (common_hal_busio_spi_try_lock(self)) return true;
        background_callback_run_all();
    }
}

bool common_hal_busio_spi_write(busio_spi_obj_t *self, const uint8_t *data, size_t len) {
    return transceive(self, data, nullptr, len);
}

bool common_hal_busio_spi_read(busio_spi_obj_t *self, uint8_t *data, size_t len, uint8_t write_value) {
    // A zero fill needs no transmit buffer, and an empty read must not reach the allocation below.
    if (write_value == 0 || len == 0) return transceive(self, nullptr, data, len);
    // The fill goes out as a real buffer; the collected heap serves while a program runs, the port heap when
    // not (a display refresh between runs).
    bool on_heap = gc_alloc_possible();
    // The choice of heap is kept in on_heap, so the buffer returns to the heap it came from even
    // if background work during the transfer changes what gc_alloc_possible would answer.
    uint8_t *fill = on_heap ? (uint8_t *)m_malloc_maybe(len) : (uint8_t *)port_malloc(len, true);
    // Running out of memory is reported as a failed transfer.
    if (fill == nullptr) return false;
    memset(fill, write_value, len);
    // transceive returns only when the driver is done with fill, so it can be freed right after.
    bool ok = transceive(self, fill, data, len);
    if (on_heap) {
        m_free(fill);
    } else {
        port_free(fill);
    }
    return ok;
}

// Both directions run at once and share one length, so each buffer must hold len bytes.
bool common_hal_busio_spi_transfer(busio_spi_obj_t *self, const uint8_t *data_out, uint8_t *data_in, size_t len) {
    return transceive(self, data_out, data_in, len);
}

uint32_t common_hal_busio_spi_get_frequency(busio_spi_obj_t *self) {
    // This is the frequency asked for in configure, not a rate measured or reported by the driver.
    return config_of(self, self->active_config)->frequency;
}
