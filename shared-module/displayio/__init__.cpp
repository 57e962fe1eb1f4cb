// The display and display-bus slots, release_displays, the reset after each run, the automatic refresh and
// the primary display.
#include "shared-module/displayio/__init__.h"

#include <string.h>

#include "py/gc.h"
#include "py/runtime.h"
#include "shared-bindings/busdisplay/BusDisplay.h"
#include "shared-bindings/fourwire/FourWire.h"
#include "shared-bindings/i2cdisplaybus/I2CDisplayBus.h"
#include "py/hal.h"
#include "supervisor/reload.h"
#include "supervisor/shared/display_terminal.h"

// Keeps one display and one bus in static unions, where the type pointer at the start of a slot
// says whether it is taken and which member may be read. Allocation clears a slot and marks it
// None, and release, reset, background refresh and garbage collection then dispatch on whatever
// type has since been stored there. The primary display is tracked separately as index 0 or -1, so
// code that reads it checks the slot as well.
primary_display_t displays[1];
primary_display_bus_t display_buses[1];
int8_t primary_display_number = -1;

namespace {
// Null covers static storage that was never used; None covers a slot that was allocated or
// released.
bool slot_free(const hv_obj_base_t &base) { return base.type == nullptr || base.type == &hv_type_NoneType; }

busdisplay_busdisplay_obj_t *slot_busdisplay() {
    return displays[0].base.type == &busdisplay_busdisplay_type ? &displays[0].busdisplay : nullptr;
}
}  // namespace

primary_display_t *allocate_display(void) {
    if (!slot_free(displays[0].base)) return nullptr;
    memset(&displays[0], 0, sizeof(displays[0]));
    // None still counts as free, so until a real type is stored here another allocation returns
    // the same memory and clears it again.
    displays[0].base.type = &hv_type_NoneType;
    return &displays[0];
}

primary_display_t *allocate_display_or_raise(void) {
    primary_display_t *display = allocate_display();
    if (display == nullptr) hv_raise_RuntimeError(HV_ERROR_TEXT("Too many displays"));
    return display;
}

primary_display_bus_t *allocate_display_bus(void) {
    if (!slot_free(display_buses[0].bus_base)) return nullptr;
    memset(&display_buses[0], 0, sizeof(display_buses[0]));
    display_buses[0].bus_base.type = &hv_type_NoneType;
    return &display_buses[0];
}

primary_display_bus_t *allocate_display_bus_or_raise(void) {
    primary_display_bus_t *bus = allocate_display_bus();
    if (bus == nullptr) {
        hv_raise_RuntimeError(HV_ERROR_TEXT("Too many display busses; forgot displayio.release_displays() ?"));
    }
    return bus;
}

// The display is released before the bus, so the bus slot is still intact while release_busdisplay
// runs. A second call finds None in both slots and skips the release and deinit calls.
void common_hal_displayio_release_displays(void) {
    primary_display_number = -1;
    if (busdisplay_busdisplay_obj_t *display = slot_busdisplay()) release_busdisplay(display);
    displays[0].base.type = &hv_type_NoneType;
    const hv_obj_type_t *bus_type = display_buses[0].bus_base.type;
    if (bus_type == &fourwire_fourwire_type) {
        common_hal_fourwire_fourwire_deinit(&display_buses[0].fourwire_bus);
    } else if (bus_type == &i2cdisplaybus_i2cdisplaybus_type) {
        common_hal_i2cdisplaybus_i2cdisplaybus_deinit(&display_buses[0].i2cdisplay_bus);
    }
    display_buses[0].bus_base.type = &hv_type_NoneType;
    supervisor_stop_terminal();
}

void reset_displays(void) {
    const hv_obj_type_t *bus_type = display_buses[0].bus_base.type;
    if (bus_type == &fourwire_fourwire_type) {
        fourwire_fourwire_reset_bus(&display_buses[0].fourwire_bus);
    } else if (bus_type == &i2cdisplaybus_i2cdisplaybus_type) {
        i2cdisplaybus_i2cdisplaybus_reset_bus(&display_buses[0].i2cdisplay_bus);
    } else {
        // A bus slot of neither known type, including a null one, is normalised to None; a known
        // bus keeps its type and stays allocated.
        display_buses[0].bus_base.type = &hv_type_NoneType;
    }
    if (busdisplay_busdisplay_obj_t *display = slot_busdisplay()) reset_busdisplay(display);
}

void displayio_background(void) {
    // A pending interrupt or a reload that is ready takes precedence, so no refresh is started
    // then.
    if (hv_hal_is_interrupted() || autoreload_ready()) return;
    if (busdisplay_busdisplay_obj_t *display = slot_busdisplay()) busdisplay_busdisplay_background(display);
}

// The slots lie outside the collected heap, so what they point to has to be marked here; an object
// reachable only through a slot would otherwise be freed while in use.
void displayio_gc_collect(void) {
    supervisor_terminal_collect_ptrs();
    if (busdisplay_busdisplay_obj_t *display = slot_busdisplay()) busdisplay_busdisplay_collect_ptrs(display);
    const hv_obj_type_t *bus_type = display_buses[0].bus_base.type;
    if (bus_type == &fourwire_fourwire_type) {
        fourwire_fourwire_collect_ptrs(HV_OBJ_FROM_PTR(&display_buses[0].fourwire_bus));
    } else if (bus_type == &i2cdisplaybus_i2cdisplaybus_type) {
        common_hal_i2cdisplaybus_i2cdisplaybus_collect_ptrs(HV_OBJ_FROM_PTR(&display_buses[0].i2cdisplay_bus));
    }
}

hv_obj_t common_hal_displayio_get_primary_display(void) {
    if (primary_display_number < 0 || slot_free(displays[0].base)) return hv_const_none;
    return HV_OBJ_FROM_PTR(&displays[0]);
}

void common_hal_displayio_set_primary_display(hv_obj_t new_primary_display) {
    if (new_primary_display == hv_const_none) {
        primary_display_number = -1;
        return;
    }
    // The test is by address, not type, so with a free slot every argument except None raises.
    if (slot_free(displays[0].base) || HV_OBJ_TO_PTR(new_primary_display) != (void *)&displays[0]) {
        hv_raise_TypeError_varg(HV_ERROR_TEXT("%q must be of type %q or %q, not %q"), HV_QSTR_Display,
            HV_QSTR_AnyDisplay, HV_QSTR_None, (qstr)hv_obj_get_type(new_primary_display)->name);
    }
    primary_display_number = 0;
}

void common_hal_displayio_auto_primary_display(void) {
    // An earlier choice is kept, but a primary display cleared with None also reads as -1 and is
    // selected again here.
    if (primary_display_number == -1 && !slot_free(displays[0].base)) primary_display_number = 0;
}
