// The rotary encoder record of this port: two pins whose edges interrupt, and the decoder state the
// interrupt handler steps. The pin-change callback records the RTOS links into its lists are held in room
// only the port sees as them (IncrementalEncoder.cpp checks that they fit), so that the layers above need no
// RTOS header to hold the record.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "common-hal/microcontroller/Pin.h"
#include "py/obj.h"

inline constexpr size_t ROTARYIO_CALLBACK_BYTES = 16;

typedef struct {
    hv_obj_base_t base;
    const mcu_pin_obj_t *volatile pin_a;  // null: deinitialised (the handler then does nothing)
    const mcu_pin_obj_t *pin_b;
    // One per pin: the callback record (handler, the pin's bit) and a pointer back to this encoder.
    alignas(4) uint8_t callbacks[2][ROTARYIO_CALLBACK_BYTES];
    // Written by the interrupt handler, read and written by Python code, as single-byte and single-word
    // stores without a lock.
    volatile uint8_t state;  // the last pin levels, A << 1 | B
    int8_t divisor;          // quadrature steps per counted position
    volatile int8_t sub_count;
    volatile int32_t position;
} rotaryio_incrementalencoder_obj_t;
