// The bus display record: a display core driven over a display bus (FourWire or I2CDisplayBus) with an
// initialisation sequence, a backlight and a paced refresh.
#pragma once

#include <stdint.h>

#include "common-hal/digitalio/DigitalInOut.h"
#include "py/obj.h"
#include "shared-module/displayio/bus_core.h"
#include "shared-module/displayio/display_core.h"

typedef struct {
    hv_obj_base_t base;
    displayio_display_core_t core;
    displayio_display_bus_t bus;
    digitalio_digitalinout_obj_t backlight_inout;  // base.type None without a backlight pin
    uint64_t last_refresh_call;                    // ms tick of the last refresh() call
    hv_float_t current_brightness;
    uint16_t brightness_command;  // NO_COMMAND for none
    uint16_t native_frames_per_second;
    uint16_t native_ms_per_frame;
    uint8_t write_ram_command;
    bool auto_refresh;
    bool first_manual_refresh;  // the next refresh() runs without pacing
    bool backlight_on_high;
} busdisplay_busdisplay_obj_t;

void busdisplay_busdisplay_background(busdisplay_busdisplay_obj_t *self);
void release_busdisplay(busdisplay_busdisplay_obj_t *self);
void reset_busdisplay(busdisplay_busdisplay_obj_t *self);
void busdisplay_busdisplay_collect_ptrs(busdisplay_busdisplay_obj_t *self);
