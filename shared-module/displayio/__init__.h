// The static display and display-bus slots. A display and its transport are built inside these slots,
// outside the collected heap, so they survive the end of a program; only release_displays empties them.
#pragma once

#include "py/obj.h"
#include "shared-module/busdisplay/BusDisplay.h"
#include "shared-module/fourwire/FourWire.h"
#include "shared-module/i2cdisplaybus/I2CDisplayBus.h"

// Room for any display kind; free when base.type is null or None.
typedef struct {
    union {
        hv_obj_base_t base;
        busdisplay_busdisplay_obj_t busdisplay;
    };
} primary_display_t;

// Room for any display transport; free when base.type is null or None.
typedef struct {
    union {
        hv_obj_base_t bus_base;
        fourwire_fourwire_obj_t fourwire_bus;
        i2cdisplaybus_i2cdisplaybus_obj_t i2cdisplay_bus;
    };
} primary_display_bus_t;

extern primary_display_t displays[1];
extern primary_display_bus_t display_buses[1];
extern int8_t primary_display_number;  // -1: no primary display

// A cleared slot marked None, or null when it is taken.
primary_display_t *allocate_display(void);
primary_display_t *allocate_display_or_raise(void);  // RuntimeError "Too many displays"
primary_display_bus_t *allocate_display_bus(void);
// RuntimeError "Too many display busses; forgot displayio.release_displays() ?"
primary_display_bus_t *allocate_display_bus_or_raise(void);

void common_hal_displayio_release_displays(void);
// After each run: re-homes the transport's bus object and puts the display back to automatic refresh.
void reset_displays(void);
// The automatic refresh, from the supervisor's background tick.
void displayio_background(void);
// Marks the root group and the transport objects the slots refer to.
void displayio_gc_collect(void);
hv_obj_t common_hal_displayio_get_primary_display(void);
// None clears it; anything but the slot's display raises TypeError.
void common_hal_displayio_set_primary_display(hv_obj_t new_primary_display);
void common_hal_displayio_auto_primary_display(void);
