// The I2S0 controller and its codec (see i2s_codec.h). A device thread plays the queue: it takes the
// block at the head, hands its frames to the output file, waits on the board's clock until the block's
// last frame has gone out, then returns the block to the slab. The time of each block's end is counted
// from the frames sent since the stream (re)started, so pacing does not drift.
#include "sim/devices/i2s_codec.h"

#include <errno.h>
#include <pthread.h>
#include <string.h>
#include <time.h>

#include "sim/devices/wav_file.h"
#include "sim/rtos/internal.h"

namespace {
constexpr uint32_t QUEUE_LENGTH = 8;

enum class stream_state : uint8_t { not_ready, ready, running, error };

}  // namespace

struct i2s_codec {
    pthread_mutex_t mutex;  // guards every field below
    pthread_cond_t cond;    // the device thread's and the writers' wake-up
    bool thread_started;
    stream_state state;
    bool stop_after_block;  // STOP while running
    bool draining;          // DRAIN while running
    i2s_config config;
    void *queue[QUEUE_LENGTH];  // blocks queued, oldest first; queue[0] is the one playing while `current`
    size_t sizes[QUEUE_LENGTH];
    uint32_t queued;
    bool current;     // queue[0] is being sent
    bool gap;         // the running stream ran out of blocks; the next one restarts the pacing
    k_ticks_t epoch;  // uptime at which the frames counted by `epoch_frames` began
    uint64_t epoch_frames;
    bool have_writer;
    pthread_t writer;             // the thread that queued the last block
    uint64_t writer_first_ns;     // its CPU time at its first write
    uint64_t earlier_writers_ns;  // what the writers before it used
    i2s_codec_stats stats;
};

i2s_codec board_i2s0_codec = {PTHREAD_MUTEX_INITIALIZER, {}, false, stream_state::not_ready, false, false, {}, {}, {},
    0, false, false, 0, 0, false, {}, 0, 0, {false, false, 0, 0, 0, 0, 0, 0, 0, -1, -1, 0, false, 0}};

namespace {
i2s_codec *codec_of(const struct device *dev) { return (i2s_codec *)dev->data; }

uint32_t frame_bytes(const i2s_config &c) { return (uint32_t)(c.word_size / 8) * c.channels; }

int64_t ticks_to_ms(k_ticks_t t) { return t * 1000 / CONFIG_SYS_CLOCK_TICKS_PER_SEC; }

// Mutex held: the stream returns to ready; queued blocks stay for the next START.
void stream_ready(i2s_codec *c) {
    c->state = stream_state::ready;
    c->stop_after_block = false;
    c->draining = false;
    c->stats.running = false;
}

// Mutex held: the frames of the head block as 16-bit stereo, into the output file; finds the first sound.
void play_frames(i2s_codec *c, const uint8_t *block, size_t size, k_ticks_t start) {
    const i2s_config &cfg = c->config;
    size_t n = size / frame_bytes(cfg);
    static int16_t out[2 * 4096];
    size_t done = 0;
    while (done < n) {
        size_t chunk = n - done < 4096 ? n - done : 4096;
        for (size_t f = 0; f < chunk; f++) {
            int16_t s[2];
            for (unsigned ch = 0; ch < 2; ch++) {
                size_t index = (done + f) * cfg.channels + (cfg.channels == 2 ? ch : 0);
                s[ch] = cfg.word_size == 8 ? (int16_t)((int8_t)block[index] * 256)
                                           : (int16_t)(block[2 * index] | (block[2 * index + 1] << 8));
            }
            out[2 * f] = s[0];
            out[2 * f + 1] = s[1];
            if (c->stats.first_sound_ms < 0 && (s[0] != 0 || s[1] != 0)) {
                c->stats.first_sound_ms =
                    ticks_to_ms(start + (k_ticks_t)((done + f) * CONFIG_SYS_CLOCK_TICKS_PER_SEC / cfg.frame_clk_freq));
            }
        }
        if (wav_file_is_open() && wav_file_append(out, chunk) != 0) {
            printk("i2s: the audio output file could not be written; no more frames go to it\n");
        }
        done += chunk;
    }
    c->stats.frames += n;
    c->stats.blocks++;
}

// Mutex held: the head block goes back to its slab.
void release_head(i2s_codec *c) {
    k_mem_slab_free(c->config.mem_slab, c->queue[0]);
    memmove(c->queue, c->queue + 1, (c->queued - 1) * sizeof c->queue[0]);
    memmove(c->sizes, c->sizes + 1, (c->queued - 1) * sizeof c->sizes[0]);
    c->queued--;
    c->current = false;
    sim_cond_broadcast(&c->cond);
}

void *device_thread(void *arg) {
    i2s_codec *c = (i2s_codec *)arg;
    sim_board_thread_started();
    pthread_mutex_lock(&c->mutex);
    for (;;) {
        if (c->state != stream_state::running) {
            sim_cond_wait_until(&c->cond, &c->mutex, K_TICKS_FOREVER);
            continue;
        }
        if (c->queued == 0) {
            if (c->draining) {
                stream_ready(c);
                continue;
            }
            c->gap = true;
            sim_cond_wait_until(&c->cond, &c->mutex, K_TICKS_FOREVER);
            continue;
        }
        k_ticks_t now = k_uptime_ticks();
        if (c->gap) {
            c->epoch = now;
            c->epoch_frames = 0;
            c->gap = false;
        }
        c->current = true;
        size_t frames = c->sizes[0] / frame_bytes(c->config);
        if (c->stats.first_block_ms < 0) c->stats.first_block_ms = ticks_to_ms(now);
        play_frames(c, (const uint8_t *)c->queue[0], c->sizes[0], now);
        c->epoch_frames += frames;
        k_ticks_t end =
            c->epoch + (k_ticks_t)(c->epoch_frames * CONFIG_SYS_CLOCK_TICKS_PER_SEC / c->config.frame_clk_freq);
        // A DROP meanwhile returns the block itself and clears `current`.
        while (c->current && k_uptime_ticks() < end) sim_cond_wait_until(&c->cond, &c->mutex, end);
        if (!c->current) continue;
        release_head(c);
        if (c->stop_after_block) {
            stream_ready(c);
        } else if (c->queued == 0 && !c->draining) {
            c->stats.underruns++;
            c->gap = true;
        }
    }
    return nullptr;
}

// Mutex held: starts the device thread on first use.
void ensure_thread(i2s_codec *c) {
    if (c->thread_started) return;
    sim_cond_init(&c->cond);
    pthread_t thread;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    sim_board_thread_spawning();
    if (pthread_create(&thread, &attr, device_thread, c) != 0) {
        sim_board_thread_ended();
    } else {
        c->thread_started = true;
    }
    pthread_attr_destroy(&attr);
}

// Mutex held: counts the CPU time of the thread that queues a block.
void count_writer_time(i2s_codec *c) {
    struct timespec ts;
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts) != 0) return;
    uint64_t now = (uint64_t)ts.tv_sec * 1000000000u + (uint64_t)ts.tv_nsec;
    pthread_t self = pthread_self();
    if (!c->have_writer || !pthread_equal(self, c->writer)) {
        c->earlier_writers_ns = c->stats.writer_cpu_ns;
        c->writer = self;
        c->writer_first_ns = now;
        c->have_writer = true;
    }
    c->stats.writer_cpu_ns = c->earlier_writers_ns + (now - c->writer_first_ns);
}

// Mutex held: every queued block goes back to the slab at once.
void drop_queue(i2s_codec *c) {
    while (c->queued > 0) release_head(c);
    c->gap = true;
}

int codec_configure(const struct device *dev, enum i2s_dir dir, const struct i2s_config *cfg) {
    i2s_codec *c = codec_of(dev);
    if (dir != I2S_DIR_TX) return -EINVAL;
    if ((cfg->word_size != 8 && cfg->word_size != 16) || (cfg->channels != 1 && cfg->channels != 2)
        || cfg->frame_clk_freq == 0 || cfg->mem_slab == nullptr || cfg->block_size == 0
        || cfg->block_size % frame_bytes(*cfg) != 0) {
        return -EINVAL;
    }
    i2s_fmt_t format = cfg->format & I2S_FMT_DATA_FORMAT_MASK;
    if (format != I2S_FMT_DATA_FORMAT_I2S && format != I2S_FMT_DATA_FORMAT_LEFT_JUSTIFIED) return -EINVAL;
    pthread_mutex_lock(&c->mutex);
    if (c->state == stream_state::running) {
        pthread_mutex_unlock(&c->mutex);
        return -EIO;
    }
    ensure_thread(c);
    if (!c->thread_started) {
        pthread_mutex_unlock(&c->mutex);
        return -ENOMEM;
    }
    drop_queue(c);
    c->config = *cfg;
    stream_ready(c);
    c->stats.configured = true;
    c->stats.rate = cfg->frame_clk_freq;
    c->stats.word_size = cfg->word_size;
    c->stats.channels = cfg->channels;
    if (c->stats.file_rate == 0) {
        c->stats.file_rate = cfg->frame_clk_freq;
        wav_file_set_rate(cfg->frame_clk_freq);
    } else if (c->stats.file_rate != cfg->frame_clk_freq && !c->stats.rate_changed) {
        c->stats.rate_changed = true;
        printk("i2s: stream at %u Hz; the output file keeps %u Hz\n", (unsigned)cfg->frame_clk_freq,
            (unsigned)c->stats.file_rate);
    }
    pthread_mutex_unlock(&c->mutex);
    return 0;
}

int codec_write(const struct device *dev, void *mem_block, size_t size) {
    i2s_codec *c = codec_of(dev);
    pthread_mutex_lock(&c->mutex);
    int rc = 0;
    if (c->state == stream_state::not_ready || size == 0 || size > c->config.block_size
        || size % frame_bytes(c->config) != 0) {
        rc = -EINVAL;
    } else if (c->state == stream_state::error) {
        rc = -EIO;
    } else {
        k_ticks_t deadline = c->config.timeout < 0 ? K_TICKS_FOREVER : sim_timeout_deadline(K_MSEC(c->config.timeout));
        while (c->queued == QUEUE_LENGTH && rc == 0) {
            if (!sim_cond_wait_until(&c->cond, &c->mutex, deadline)) rc = -EAGAIN;
        }
        if (rc == 0) {
            count_writer_time(c);
            c->queue[c->queued] = mem_block;
            c->sizes[c->queued] = size;
            c->queued++;
            sim_cond_broadcast(&c->cond);
        }
    }
    pthread_mutex_unlock(&c->mutex);
    return rc;
}

int codec_trigger(const struct device *dev, enum i2s_dir dir, enum i2s_trigger_cmd cmd) {
    i2s_codec *c = codec_of(dev);
    if (dir != I2S_DIR_TX) return -EINVAL;
    pthread_mutex_lock(&c->mutex);
    int rc = 0;
    switch (cmd) {
        case I2S_TRIGGER_START:
            if (c->state == stream_state::running && c->stop_after_block) {
                c->stop_after_block = false;  // a STOP that has not taken effect yet is called off
            } else if (c->state != stream_state::ready || c->queued == 0) {
                rc = -EIO;
            } else {
                c->state = stream_state::running;
                c->stats.running = true;
                c->gap = true;
            }
            break;
        case I2S_TRIGGER_STOP:
            if (c->state != stream_state::running) {
                rc = -EIO;
            } else if (c->current) {
                c->stop_after_block = true;
            } else {
                stream_ready(c);
            }
            break;
        case I2S_TRIGGER_DRAIN:
            // While ready with blocks queued, the stream drains them once started.
            if (c->state != stream_state::running && !(c->state == stream_state::ready && c->queued > 0)) {
                rc = -EIO;
            } else {
                c->draining = true;
            }
            break;
        case I2S_TRIGGER_DROP:
            if (c->state == stream_state::not_ready) {
                rc = -EIO;
            } else {
                drop_queue(c);
                stream_ready(c);
            }
            break;
        case I2S_TRIGGER_PREPARE:
            if (c->state != stream_state::error) {
                rc = -EIO;
            } else {
                drop_queue(c);
                stream_ready(c);
            }
            break;
        default:
            rc = -EINVAL;
    }
    sim_cond_broadcast(&c->cond);
    pthread_mutex_unlock(&c->mutex);
    return rc;
}
}  // namespace

const struct i2s_driver_api i2s_codec_api = {codec_configure, codec_write, codec_trigger};

void i2s_codec_get_stats(struct i2s_codec_stats *out) {
    i2s_codec *c = &board_i2s0_codec;
    pthread_mutex_lock(&c->mutex);
    *out = c->stats;
    out->queued = c->queued;
    pthread_mutex_unlock(&c->mutex);
}

int i2s_codec_set_output(const char *path) {
    i2s_codec *c = &board_i2s0_codec;
    pthread_mutex_lock(&c->mutex);
    int rc = wav_file_open(path);
    if (rc == 0 && c->stats.file_rate != 0) wav_file_set_rate(c->stats.file_rate);
    pthread_mutex_unlock(&c->mutex);
    return rc;
}

void i2s_codec_log_summary(void) {
    i2s_codec_stats s;
    i2s_codec_get_stats(&s);
    if (!s.configured) return;
    printk("i2s: %llu frames in %u blocks, %u underruns, first sound at %lld ms, playback CPU %.6f s\n",
        (unsigned long long)s.frames, (unsigned)s.blocks, (unsigned)s.underruns, (long long)s.first_sound_ms,
        (double)s.writer_cpu_ns / 1e9);
}
