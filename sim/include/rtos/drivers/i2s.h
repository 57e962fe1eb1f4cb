// I2S controller driver interface (transmit only on this board). The stream is configured with a memory
// slab whose blocks carry the samples: the caller takes a block from the slab, fills it and queues it with
// i2s_write; the driver returns every block to the slab once it has sent it (or dropped it). Samples are
// little-endian words of `word_size` bits, interleaved by channel, in two's complement.
//
// States: not ready (before the first configuration) -> ready (configured, nothing sent) -> running
// (START) -> ready again after STOP (at the end of the block being sent), DRAIN (once the queue has been
// sent) or DROP (at once, the queue returned to the slab). A block written while ready waits for START.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "rtos/device.h"
#include "rtos/kernel.h"

enum i2s_dir {
    I2S_DIR_RX = 0,
    I2S_DIR_TX = 1,
    I2S_DIR_BOTH = 2,
};

enum i2s_trigger_cmd {
    I2S_TRIGGER_START = 0,    // ready -> running; needs a queued block (-EIO otherwise); calls off a pending STOP
    I2S_TRIGGER_STOP = 1,     // running -> ready after the current block; the queue is kept
    I2S_TRIGGER_DRAIN = 2,    // running (or ready with blocks queued) -> ready once every queued block is sent
    I2S_TRIGGER_DROP = 3,     // any configured state -> ready now; queued blocks go back to the slab
    I2S_TRIGGER_PREPARE = 4,  // leaves an error state for ready
};

typedef uint8_t i2s_fmt_t;
#define I2S_FMT_DATA_FORMAT_I2S ((i2s_fmt_t)0)
#define I2S_FMT_DATA_FORMAT_PCM_SHORT ((i2s_fmt_t)1)
#define I2S_FMT_DATA_FORMAT_PCM_LONG ((i2s_fmt_t)2)
#define I2S_FMT_DATA_FORMAT_LEFT_JUSTIFIED ((i2s_fmt_t)3)
#define I2S_FMT_DATA_FORMAT_RIGHT_JUSTIFIED ((i2s_fmt_t)4)
#define I2S_FMT_DATA_FORMAT_MASK ((i2s_fmt_t)0x7)

typedef uint8_t i2s_opt_t;

struct i2s_config {
    uint8_t word_size;            // bits per sample: 8 or 16 on this board's codec
    uint8_t channels;             // 1 or 2
    i2s_fmt_t format;             // I2S_FMT_DATA_FORMAT_*
    i2s_opt_t options;            // 0: the controller drives both clocks
    uint32_t frame_clk_freq;      // frames per second
    struct k_mem_slab *mem_slab;  // where blocks come from and go back to
    size_t block_size;            // bytes per block
    int32_t timeout;              // ms i2s_write waits for room in the queue (-1: for ever)
};

// Operations of an I2S controller driver; every I2S device's `api` points to one of these.
struct i2s_driver_api {
    int (*configure)(const struct device *dev, enum i2s_dir dir, const struct i2s_config *cfg);
    int (*write)(const struct device *dev, void *mem_block, size_t size);
    int (*trigger)(const struct device *dev, enum i2s_dir dir, enum i2s_trigger_cmd cmd);
};

// Configures a direction while it is not running. 0, -EINVAL (a value the controller cannot take or a
// direction it has not), -EIO (running), -ENODEV (no driver).
int i2s_configure(const struct device *dev, enum i2s_dir dir, const struct i2s_config *cfg);
// Queues a block taken from the configured slab; `size` bytes of it are sent (at most block_size, a whole
// number of frames). 0, -EINVAL (bad size, not configured), -EIO (error state), -EAGAIN (the queue stayed
// full for the timeout), -ENODEV.
int i2s_write(const struct device *dev, void *mem_block, size_t size);
// 0, -EINVAL (a direction it has not), -EIO (the command does not apply in this state), -ENODEV.
int i2s_trigger(const struct device *dev, enum i2s_dir dir, enum i2s_trigger_cmd cmd);
