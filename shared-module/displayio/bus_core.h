// The display bus layer: the transport a display talks through (FourWire or I2CDisplayBus) and the
// controller's window commands. It turns a rectangle of the display core into column and row window
// settings and carries pixel writes to the transport.
#pragma once

#include <stdint.h>

#include "py/obj.h"
#include "shared-module/displayio/area.h"
#include "shared-module/displayio/display_core.h"

enum display_byte_type_t : uint8_t { DISPLAY_COMMAND = 0, DISPLAY_DATA = 1 };
enum display_chip_select_behavior_t : uint8_t { CHIP_SELECT_UNTOUCHED = 0, CHIP_SELECT_TOGGLE_EVERY_BYTE = 1 };

// A transport's operations, on the transport object.
typedef bool (*display_bus_bus_reset)(hv_obj_t bus);          // false without a reset line
typedef bool (*display_bus_bus_free)(hv_obj_t bus);           // true when the underlying bus could be locked
typedef bool (*display_bus_begin_transaction)(hv_obj_t bus);  // false when the underlying bus is busy
typedef void (*display_bus_send)(hv_obj_t bus, display_byte_type_t data_type,
    display_chip_select_behavior_t chip_select, const uint8_t *data, uint32_t data_length);
typedef void (*display_bus_end_transaction)(hv_obj_t bus);
typedef void (*display_bus_flush)(hv_obj_t bus);
typedef void (*display_bus_collect_ptrs)(hv_obj_t bus);

// The value of a window or brightness command field that means "no such command".
inline constexpr uint16_t NO_COMMAND = 0x100;

typedef struct {
    hv_obj_t bus;  // the transport object; null or of type None once it is gone
    display_bus_bus_reset bus_reset;
    display_bus_bus_free bus_free;
    display_bus_begin_transaction begin_transaction;
    display_bus_send send;
    display_bus_end_transaction end_transaction;
    display_bus_flush flush;  // null: nothing to flush
    display_bus_collect_ptrs collect_ptrs;
    uint16_t ram_width;  // above 255: 16-bit window coordinates
    uint16_t ram_height;
    int16_t colstart;  // the visible area's offset in controller RAM
    int16_t rowstart;
    uint16_t column_command;
    uint16_t row_command;
    uint16_t set_current_column_command;  // NO_COMMAND for none
    uint16_t set_current_row_command;
    bool data_as_commands;
    bool always_toggle_chip_select;
    bool SH1107_addressing;
    bool address_little_endian;
} displayio_display_bus_t;

// Picks the transport operations by the type of `bus` (ValueError "Unsupported display bus type" for
// anything but FourWire and I2CDisplayBus).
void displayio_display_bus_construct(displayio_display_bus_t *self, hv_obj_t bus, uint16_t ram_width,
    uint16_t ram_height, int16_t colstart, int16_t rowstart, uint16_t column_command, uint16_t row_command,
    uint16_t set_current_column_command, uint16_t set_current_row_command, bool data_as_commands,
    bool always_toggle_chip_select, bool SH1107_addressing, bool address_little_endian);
// False when the transport is gone or its bus is busy.
bool displayio_display_bus_begin_transaction(displayio_display_bus_t *self);
void displayio_display_bus_end_transaction(displayio_display_bus_t *self);
void displayio_display_bus_send(displayio_display_bus_t *self, display_byte_type_t data_type,
    display_chip_select_behavior_t chip_select, const uint8_t *data, uint32_t data_length);
// True without a transport.
bool displayio_display_bus_is_free(displayio_display_bus_t *self);
// Sets the controller's column and row window to `area` (native coordinates); a refused transaction stops
// it silently.
void displayio_display_bus_set_region_to_update(
    displayio_display_bus_t *self, displayio_display_core_t *core, const displayio_area_t *area);
void displayio_display_bus_flush(displayio_display_bus_t *self);
void displayio_display_bus_collect_ptrs(displayio_display_bus_t *self);
