// The board's I2S audio output record. The kernel objects of playback (the memory slab of driver blocks
// and the playback thread) are held in room only the port sees as them (I2SOut.cpp checks that they fit),
// so that the layers above need no RTOS header to hold the record.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "common-hal/microcontroller/Pin.h"
#include "py/obj.h"

struct device;  // the RTOS device record (seen by the port only)

inline constexpr size_t AUDIOBUSIO_KERNEL_OBJECT_BYTES = 32;

typedef struct {
    hv_obj_base_t base;
    const struct device *i2s_dev;  // null once deinitialised
    // Not used by this port: the device tree fixes the pins.
    const mcu_pin_obj_t *bit_clock;
    const mcu_pin_obj_t *word_select;
    const mcu_pin_obj_t *data;
    const mcu_pin_obj_t *main_clock;
    hv_obj_t sample;                                              // the source playing, or null
    alignas(8) uint8_t mem_slab[AUDIOBUSIO_KERNEL_OBJECT_BYTES];  // 4 blocks of block_size queued to the driver
    uint8_t *slab_buffer;                                         // the slab's storage (collected heap)
    alignas(8) uint8_t thread[AUDIOBUSIO_KERNEL_OBJECT_BYTES];    // the playback thread
    uint8_t *thread_stack;                                        // allocated per play
    void *thread_id;                                              // null when no thread runs
    size_t block_size;                                            // bytes per driver block
    bool left_justified;
    volatile bool playing;
    volatile bool paused;
    volatile bool loop;
    volatile bool stopping;
    bool single_buffer;  // kept, not used
    uint8_t bytes_per_sample;
    uint8_t channel_count;
} audiobusio_i2sout_obj_t;
