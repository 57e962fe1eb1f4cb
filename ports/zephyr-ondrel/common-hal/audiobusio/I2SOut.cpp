// The I2S audio output over the RTOS I2S driver: construction from the device tree's instance and
// deinitialisation.
#include "shared-bindings/audiobusio/I2SOut.h"

#include "rtos/kernel.h"

// Binds an I2S output record to a device and resets its playback state to idle. The device pointer
// doubles as the liveness mark: construction sets it, deinit clears it, and deinited tests it. The
// assertions tie the record's raw byte rooms to the kernel types they stand for.
static_assert(sizeof(struct k_mem_slab) <= AUDIOBUSIO_KERNEL_OBJECT_BYTES && alignof(struct k_mem_slab) <= 8,
    "the I2S record's room holds the memory slab");
static_assert(sizeof(struct k_thread) <= AUDIOBUSIO_KERNEL_OBJECT_BYTES && alignof(struct k_thread) <= 8,
    "the I2S record's room holds the playback thread");

// The rooms for the slab and the thread are not initialised here; the null thread_id and
// slab_buffer mark them as not in use.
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
}

bool common_hal_audiobusio_i2sout_deinited(audiobusio_i2sout_obj_t *self) { return self->i2s_dev == nullptr; }

void common_hal_audiobusio_i2sout_deinit(audiobusio_i2sout_obj_t *self) { self->i2s_dev = nullptr; }
