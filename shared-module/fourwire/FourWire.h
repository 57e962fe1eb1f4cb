// The four-wire SPI display transport record: the SPI bus, the data/command, chip-select and reset lines.
// Without a data/command line it sends 9-bit groups (a data/command bit before each byte).
#pragma once

#include <stdint.h>

#include "common-hal/busio/SPI.h"
#include "py/obj.h"
#include "shared-module/displayio/bus_core.h"

typedef struct {
    hv_obj_base_t base;
    busio_spi_obj_t *bus;        // the SPI object in use: the program's or inline_bus
    busio_spi_obj_t inline_bus;  // the bus kept alive here once the program's own object is gone
    hv_obj_t command;            // DigitalInOut or None
    hv_obj_t chip_select;
    hv_obj_t reset;
    uint32_t frequency;
    uint8_t polarity;
    uint8_t phase;
    bool own_command;  // the transport created these pin objects and frees them on deinit
    bool own_chip_select;
    bool own_reset;
} fourwire_fourwire_obj_t;

// The transport operations of the display bus layer.
bool fourwire_fourwire_reset(hv_obj_t self);
bool fourwire_fourwire_bus_free(hv_obj_t self);
bool fourwire_fourwire_begin_transaction(hv_obj_t self);
void fourwire_fourwire_send(hv_obj_t self, display_byte_type_t data_type, display_chip_select_behavior_t chip_select,
    const uint8_t *data, uint32_t data_length);
void fourwire_fourwire_end_transaction(hv_obj_t self);
void fourwire_fourwire_collect_ptrs(hv_obj_t self);
// After a run: a bus object on the collected heap is copied into inline_bus and the program's object marked
// deinitialised, so the transport keeps the hardware.
void fourwire_fourwire_reset_bus(fourwire_fourwire_obj_t *self);
// The 9-bit serial form of `length` bytes of one type: each byte preceded by its data/command bit, MSB
// first, the last byte padded with zero bits. `out` holds (9 * length + 7) / 8 bytes; answers that count.
uint32_t fourwire_pack_9bit(bool data, const uint8_t *in, uint32_t length, uint8_t *out);
