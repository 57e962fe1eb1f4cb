// The I2S audio output over the RTOS I2S driver. Playing a source takes a memory slab of four blocks from
// the collected heap and a playback thread: the thread takes a free block from the slab (the driver frees
// each block once it has sent it, so the slab paces the thread), fills it from the source and queues it.
// Blocks carry the source's own samples (format, width and rate), except that a one-channel source has
// each sample sent on both channels of the always two-channel stream.
//
// The board's output object lives outside the collected heap, so the port reports the source playing and
// the slab's storage to the collector itself (common_hal_audiobusio_i2sout_gc_collect).
#include "shared-bindings/audiobusio/I2SOut.h"

#include <errno.h>
#include <string.h>

#include "common-hal/zephyr_error.h"
#include "py/gc.h"
#include "py/misc.h"
#include "rtos/drivers/i2s.h"
#include "rtos/errno.h"
#include "rtos/kernel.h"
#include "shared-module/audiocore/__init__.h"

static_assert(sizeof(struct k_mem_slab) <= AUDIOBUSIO_KERNEL_OBJECT_BYTES && alignof(struct k_mem_slab) <= 8,
    "the I2S record's room holds the memory slab");
static_assert(sizeof(struct k_thread) <= AUDIOBUSIO_KERNEL_OBJECT_BYTES && alignof(struct k_thread) <= 8,
    "the I2S record's room holds the playback thread");

namespace {
constexpr uint32_t BLOCK_COUNT = 4;
constexpr size_t THREAD_STACK_BYTES = 2048;
constexpr int THREAD_PRIORITY = 5;
constexpr int32_t WRITE_TIMEOUT_MS = 1000;

// The output made from the device tree's instance (there is one), stopped by the port reset.
audiobusio_i2sout_obj_t *board_output = nullptr;

k_mem_slab *slab_of(audiobusio_i2sout_obj_t *self) { return (k_mem_slab *)(void *)self->mem_slab; }
k_thread *thread_of(audiobusio_i2sout_obj_t *self) { return (k_thread *)(void *)self->thread; }

// The slab's blocks are whole words apart; a block's data is block_size bytes of it.
size_t slab_stride(size_t block_size) { return (block_size + 3) & ~(size_t)3; }

// Copies one source buffer into the room left in a block (answers the bytes written): unchanged, or for a
// one-channel source each sample twice, left and right. What does not fit is not played.
size_t copy_into(audiobusio_i2sout_obj_t *self, uint8_t *out, size_t room, const uint8_t *in, uint32_t length) {
    if (in == nullptr) return 0;
    if (self->channel_count != 1) {
        size_t n = length < room ? length : room;
        memcpy(out, in, n);
        return n;
    }
    size_t width = self->bytes_per_sample;
    size_t samples = length / width;
    if (samples > room / (2 * width)) samples = room / (2 * width);
    for (size_t i = 0; i < samples; i++) {
        memcpy(out + 2 * i * width, in + i * width, width);
        memcpy(out + (2 * i + 1) * width, in + i * width, width);
    }
    return 2 * samples * width;
}

void fill_buffer(audiobusio_i2sout_obj_t *self, uint8_t *block, size_t size) {
    hv_obj_t sample = self->sample;  // one read: stop clears it from the interpreter's thread
    const audiosample_p_t *proto = audiosample_get_protocol(sample);
    size_t offset = 0;
    if (proto != nullptr && !self->paused && !self->stopping) {
        // Buffers in a row that held nothing: a source that keeps handing out nothing ends the playback
        // instead of holding this thread for ever.
        int empty = 0;
        while (offset < size) {
            uint8_t *buffer = nullptr;
            uint32_t length = 0;
            audioio_get_buffer_result_t result = proto->get_buffer(sample, false, 0, &buffer, &length);
            if (result == GET_BUFFER_ERROR || (length == 0 && ++empty >= 2)) {
                self->stopping = true;
                break;
            }
            if (length != 0) empty = 0;
            if (result == GET_BUFFER_DONE && self->loop) proto->reset_buffer(sample, false, 0);
            offset += copy_into(self, block + offset, size - offset, buffer, length);
            if (result == GET_BUFFER_DONE && !self->loop) {
                self->stopping = true;
                i2s_trigger(self->i2s_dev, I2S_DIR_TX, I2S_TRIGGER_DRAIN);
                break;
            }
        }
    }
    memset(block + offset, 0, size - offset);
}

void audio_thread_func(void *p1, void *, void *) {
    audiobusio_i2sout_obj_t *self = (audiobusio_i2sout_obj_t *)p1;
    k_mem_slab *slab = slab_of(self);
    while (!self->stopping) {
        void *block = nullptr;
        if (k_mem_slab_alloc(slab, &block, K_FOREVER) != 0) break;
        if (self->stopping) {
            k_mem_slab_free(slab, block);
            break;
        }
        fill_buffer(self, (uint8_t *)block, self->block_size);
        int rc = i2s_write(self->i2s_dev, block, self->block_size);
        if (rc < 0) {
            printk("i2s_write failed: %d\n", rc);
            k_mem_slab_free(slab, block);
            self->playing = false;
            break;
        }
    }
}

// Ends the playback thread and gives back its stack and the slab: the driver's queue is dropped first, so
// a thread waiting for a block gets one and sees `stopping`, and again once the thread has ended, since a
// thread that was filling a block meanwhile queues it after the first drop; no block of the slab may stay
// with the driver when the slab's storage goes back to the heap.
void release_playback(audiobusio_i2sout_obj_t *self) {
    self->stopping = true;
    i2s_trigger(self->i2s_dev, I2S_DIR_TX, I2S_TRIGGER_DROP);
    if (self->thread_id != nullptr) {
        k_thread_join(thread_of(self), K_FOREVER);
        self->thread_id = nullptr;
        i2s_trigger(self->i2s_dev, I2S_DIR_TX, I2S_TRIGGER_DROP);
    }
    if (self->thread_stack != nullptr) {
        k_thread_stack_free(self->thread_stack);
        self->thread_stack = nullptr;
    }
    if (self->slab_buffer != nullptr) {
        m_free(self->slab_buffer);
        self->slab_buffer = nullptr;
    }
    self->sample = HV_OBJ_NULL;
}

// A failure while starting: playback is released and the kernel error raised.
[[noreturn]] void fail_start(audiobusio_i2sout_obj_t *self, int err) {
    release_playback(self);
    raise_zephyr_error(err);
    __builtin_unreachable();
}
}  // namespace

void common_hal_audiobusio_i2sout_construct_from_device(audiobusio_i2sout_obj_t *self, const struct device *i2s_dev) {
    self->i2s_dev = i2s_dev;
    self->sample = HV_OBJ_NULL;
    self->slab_buffer = nullptr;
    self->thread_stack = nullptr;
    self->thread_id = nullptr;
    self->block_size = 0;
    self->playing = false;
    self->paused = false;
    self->loop = false;
    self->stopping = false;
    self->left_justified = false;
    board_output = self;
}

bool common_hal_audiobusio_i2sout_deinited(audiobusio_i2sout_obj_t *self) { return self->i2s_dev == nullptr; }

void common_hal_audiobusio_i2sout_deinit(audiobusio_i2sout_obj_t *self) {
    if (common_hal_audiobusio_i2sout_deinited(self)) return;
    common_hal_audiobusio_i2sout_stop(self);
    self->i2s_dev = nullptr;
    if (board_output == self) board_output = nullptr;
}

void common_hal_audiobusio_i2sout_play(audiobusio_i2sout_obj_t *self, hv_obj_t sample, bool loop) {
    common_hal_audiobusio_i2sout_stop(self);
    const audiosample_base_t *source = audiosample_base(sample);
    self->bytes_per_sample = source->bits_per_sample / 8;
    self->channel_count = source->channel_count;
    self->stopping = false;
    self->paused = false;
    self->sample = sample;
    self->loop = loop;
    self->block_size = source->max_buffer_length * (source->channel_count == 1 ? 2 : 1);
    size_t stride = slab_stride(self->block_size);
    self->slab_buffer = (uint8_t *)m_malloc_maybe_without_collect(m_array_size(stride, BLOCK_COUNT));
    if (self->slab_buffer == nullptr) fail_start(self, -ENOMEM);
    int rc = k_mem_slab_init(slab_of(self), self->slab_buffer, stride, BLOCK_COUNT);
    if (rc != 0) fail_start(self, rc);

    struct i2s_config config = {};
    config.word_size = source->bits_per_sample;
    config.channels = 2;
    config.format = self->left_justified ? I2S_FMT_DATA_FORMAT_LEFT_JUSTIFIED : I2S_FMT_DATA_FORMAT_I2S;
    config.options = 0;
    config.frame_clk_freq = source->sample_rate;
    config.mem_slab = slab_of(self);
    config.block_size = self->block_size;
    config.timeout = WRITE_TIMEOUT_MS;
    do {
        rc = i2s_configure(self->i2s_dev, I2S_DIR_TX, &config);
    } while (rc == -EAGAIN);
    if (rc != 0) fail_start(self, rc);

    for (uint32_t i = 0; i < BLOCK_COUNT; i++) {
        void *block = nullptr;
        rc = k_mem_slab_alloc(slab_of(self), &block, K_NO_WAIT);
        if (rc != 0) fail_start(self, rc);
        fill_buffer(self, (uint8_t *)block, self->block_size);
        rc = i2s_write(self->i2s_dev, block, self->block_size);
        if (rc < 0) {
            printk("i2s_write failed: %d\n", rc);
            k_mem_slab_free(slab_of(self), block);
            fail_start(self, rc);
        }
    }

    self->thread_stack = k_thread_stack_alloc(THREAD_STACK_BYTES, 0);
    if (self->thread_stack == nullptr) fail_start(self, -ENOMEM);
    self->thread_id = k_thread_create(thread_of(self), self->thread_stack, THREAD_STACK_BYTES, audio_thread_func, self,
        nullptr, nullptr, THREAD_PRIORITY, 0, K_NO_WAIT);
    if (self->thread_id == nullptr) fail_start(self, -EAGAIN);
    rc = i2s_trigger(self->i2s_dev, I2S_DIR_TX, I2S_TRIGGER_START);
    if (rc != 0) fail_start(self, rc);
    self->playing = true;
}

void common_hal_audiobusio_i2sout_stop(audiobusio_i2sout_obj_t *self) {
    // A thread whose write failed has ended with `playing` cleared; its stack and slab are still held.
    if (!self->playing && self->thread_id == nullptr) return;
    self->playing = false;
    self->paused = false;
    release_playback(self);
}

bool common_hal_audiobusio_i2sout_get_playing(audiobusio_i2sout_obj_t *self) { return self->playing; }

void common_hal_audiobusio_i2sout_pause(audiobusio_i2sout_obj_t *self) {
    if (!self->playing || self->paused) return;
    self->paused = true;
    i2s_trigger(self->i2s_dev, I2S_DIR_TX, I2S_TRIGGER_STOP);
}

void common_hal_audiobusio_i2sout_resume(audiobusio_i2sout_obj_t *self) {
    if (!self->playing || !self->paused) return;
    self->paused = false;
    i2s_trigger(self->i2s_dev, I2S_DIR_TX, I2S_TRIGGER_START);
}

bool common_hal_audiobusio_i2sout_get_paused(audiobusio_i2sout_obj_t *self) { return self->paused; }

void common_hal_audiobusio_i2sout_reset(void) {
    if (board_output != nullptr) common_hal_audiobusio_i2sout_stop(board_output);
}

void common_hal_audiobusio_i2sout_gc_collect(void) {
    if (board_output == nullptr) return;
    if (board_output->sample != HV_OBJ_NULL) gc_collect_ptr(HV_OBJ_TO_PTR(board_output->sample));
    if (board_output->slab_buffer != nullptr) gc_collect_ptr(board_output->slab_buffer);
}
