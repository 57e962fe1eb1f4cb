// The board's I2S output: the I2S0 controller with a codec on its pins. The controller takes the driver's
// blocks at the configured frame rate, paced on the board's clock (so the virtual clock of `ondrel run`
// skips the time a block takes to play while every board thread waits), and the codec turns each block's
// frames into 16-bit stereo: 8-bit words are widened by shifting left by 8, a one-channel stream plays on
// both sides. Every frame the driver is given goes to the output WAV file (when one is set), nothing else:
// a gap in the stream adds no silence to the file but counts as an underrun.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "rtos/drivers/i2s.h"

extern const struct i2s_driver_api i2s_codec_api;
// The controller's state, the `data` of its device record.
struct i2s_codec;
extern struct i2s_codec board_i2s0_codec;

struct i2s_codec_stats {
    bool configured;
    bool running;
    uint32_t rate;           // frames per second of the last configuration
    uint8_t word_size;       // bits
    uint8_t channels;        // of the stream
    uint64_t frames;         // frames played since power-up
    uint32_t blocks;         // blocks played since power-up
    uint32_t underruns;      // times the running stream finished a block with none queued after it
    uint32_t queued;         // blocks the controller holds now (the one being sent included)
    int64_t first_block_ms;  // uptime at which the first block began to play, or -1
    int64_t first_sound_ms;  // uptime at which the first frame with a non-zero sample played, or -1
    uint32_t file_rate;      // the rate of the output file, 0 before the first stream
    bool rate_changed;       // a later stream had another rate than the file's
    // Host CPU time of the threads that queued blocks (the playback thread fills each block before it
    // queues it), each counted from its first write on: what producing the sound cost.
    uint64_t writer_cpu_ns;
};
void i2s_codec_get_stats(struct i2s_codec_stats *out);
// Sends the frames played from now on to a WAV file at `path` (16-bit stereo at the first stream's rate).
// 0, or a negative errno.
int i2s_codec_set_output(const char *path);
// The diagnostic summary written to the log: frames, underruns, the time of the first sound.
void i2s_codec_log_summary(void);
