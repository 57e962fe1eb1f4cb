// The display core shared by every kind of display: its size and rotation, the transform from user to
// native coordinates, the native colour space, the root group, the clipping of dirty rectangles to the
// panel and the refresh bookkeeping. Display objects embed one; the refresh itself belongs to each kind.
#pragma once

#include <stdint.h>

#include "shared-module/displayio/Group.h"
#include "shared-module/displayio/area.h"
#include "shared-module/displayio/colorspace.h"

typedef struct displayio_display_core_t {
    displayio_group_t *current_group;        // root group shown; null for none
    uint64_t last_refresh;                   // millisecond tick of the last refresh start or end
    displayio_buffer_transform_t transform;  // user coordinates to the controller's native ones
    displayio_area_t area;                   // the whole display in native coordinates
    uint16_t width;                          // user-visible size
    uint16_t height;
    uint16_t rotation;  // degrees
    _displayio_colorspace_t colorspace;
    bool full_refresh;         // the next refresh redraws the whole display
    bool refresh_in_progress;  // guards against re-entry from the background tasks run between bands
} displayio_display_core_t;

void displayio_display_core_construct(displayio_display_core_t *self, uint16_t width, uint16_t height,
    uint16_t rotation, uint16_t color_depth, bool grayscale, bool pixels_in_byte_share_row, uint8_t bytes_per_cell,
    bool reverse_pixels_in_byte, bool reverse_bytes_in_word);
// Rebuilds the transform and the native area for `rotation` (degrees; not multiples of 90 act as 90).
void displayio_display_core_set_rotation(displayio_display_core_t *self, int rotation);
// False when `group` is inside another group or shown elsewhere; null detaches the root group.
bool displayio_display_core_set_root_group(displayio_display_core_t *self, displayio_group_t *group);
uint16_t displayio_display_core_get_width(displayio_display_core_t *self);
uint16_t displayio_display_core_get_height(displayio_display_core_t *self);
// False when a refresh is already in progress; otherwise marks one and records the time.
bool displayio_display_core_start_refresh(displayio_display_core_t *self);
void displayio_display_core_finish_refresh(displayio_display_core_t *self);
// The root group's fill of `area` in the core's colour space; false without a root group.
bool displayio_display_core_fill_area(
    displayio_display_core_t *self, const displayio_area_t *area, uint32_t *mask, uint32_t *buffer);
// `area` within the panel, widened to whole addressing units below 8 bits; false when nothing remains.
bool displayio_display_core_clip_area(
    displayio_display_core_t *self, const displayio_area_t *area, displayio_area_t *clipped);
void displayio_display_core_collect_ptrs(displayio_display_core_t *self);
// Detaches the root group (clears its in_group).
void release_display_core(displayio_display_core_t *self);
