// SPI controller driver interface. A configuration record names the clock frequency and the operation word
// (word size, clock polarity and phase, bit order); the driver may remember the last record by its address,
// so a changed configuration is passed as a record at another address. Chip selects are the caller's GPIO
// pins. A transfer takes the wire time of its bytes at the configured frequency on the board's clock.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "rtos/device.h"
#include "rtos/kernel.h"

#define SPI_OP_MODE_MASTER 0u
#define SPI_MODE_CPOL (1u << 1)
#define SPI_MODE_CPHA (1u << 2)
#define SPI_MODE_LOOP (1u << 3)
#define SPI_TRANSFER_MSB 0u
#define SPI_TRANSFER_LSB (1u << 4)
#define SPI_WORD_SIZE_SHIFT 5
#define SPI_WORD_SET(bits) ((uint32_t)(bits) << SPI_WORD_SIZE_SHIFT)
#define SPI_WORD_SIZE_GET(operation) (((operation) >> SPI_WORD_SIZE_SHIFT) & 0x3Fu)

struct spi_config {
    uint32_t frequency;  // Hz
    uint32_t operation;  // SPI_WORD_SET(bits) | SPI_MODE_* | SPI_TRANSFER_*
    uint16_t slave;
};

// Buffers hold whole frames: one byte per frame of up to 8 bits, two bytes (low byte first) per frame of 9
// to 16 bits. A null `buf` in a transmit buffer sends `len` bytes of the driver's fill (0x00); in a receive
// buffer it discards `len` bytes.
struct spi_buf {
    void *buf;
    size_t len;
};
struct spi_buf_set {
    const struct spi_buf *buffers;
    size_t count;
};

// Operations of an SPI controller driver; every SPI device's `api` points to one of these.
struct spi_driver_api {
    int (*transceive)(const struct device *dev, const struct spi_config *config, const struct spi_buf_set *tx,
        const struct spi_buf_set *rx, struct k_poll_signal *signal);
    int (*release)(const struct device *dev, const struct spi_config *config);
};

// Exchanges frames: as many as the longer of the two sets holds (the shorter is padded with the fill or
// discarded). Either set may be null. 0, or a negative errno (-EINVAL bad configuration, -ENODEV).
int spi_transceive(const struct device *dev, const struct spi_config *config, const struct spi_buf_set *tx,
    const struct spi_buf_set *rx);
// Starts the same exchange and answers 0 once it is under way (or a negative errno when it cannot start);
// `signal` is raised with the transfer's result (0 or a negative errno) when it has completed. The buffers
// must stay valid until then.
int spi_transceive_signal(const struct device *dev, const struct spi_config *config, const struct spi_buf_set *tx,
    const struct spi_buf_set *rx, struct k_poll_signal *signal);
int spi_release(const struct device *dev, const struct spi_config *config);
