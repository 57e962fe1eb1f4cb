// Rotation, root group, clipping and refresh bookkeeping of a display.
#include "shared-module/displayio/display_core.h"

#include "py/gc.h"
#include "supervisor/shared/display_terminal.h"
#include "supervisor/shared/tick.h"

// Keeps a display's geometry, colour format, root group and refresh state. Rotation yields a
// transform and a native area; the transform is handed to the root group when it is attached, and
// the area bounds the clipping of dirty rectangles. A refresh is bracketed by start and finish,
// with clipping and filling available in between. Construction stores the size before it sets the
// rotation, which reads it, and starts the terminal last.
void displayio_display_core_construct(displayio_display_core_t *self, uint16_t width, uint16_t height,
    uint16_t rotation, uint16_t color_depth, bool grayscale, bool pixels_in_byte_share_row, uint8_t bytes_per_cell,
    bool reverse_pixels_in_byte, bool reverse_bytes_in_word) {
    self->colorspace = _displayio_colorspace_t{};
    self->colorspace.depth = (uint8_t)color_depth;
    self->colorspace.grayscale = grayscale;
    // The luma's shift to `depth` grey bits; unused by colour depths above 8.
    self->colorspace.grayscale_bit = (uint8_t)(color_depth < 8 ? 8 - color_depth : 0);
    self->colorspace.pixels_in_byte_share_row = pixels_in_byte_share_row;
    self->colorspace.bytes_per_cell = bytes_per_cell;
    self->colorspace.reverse_pixels_in_byte = reverse_pixels_in_byte;
    self->colorspace.reverse_bytes_in_word = reverse_bytes_in_word;
    self->current_group = nullptr;
    self->last_refresh = 0;
    self->width = width;
    self->height = height;
    self->full_refresh = false;
    self->refresh_in_progress = false;
    displayio_display_core_set_rotation(self, rotation);
    supervisor_start_terminal(width, height);
}

void displayio_display_core_set_rotation(displayio_display_core_t *self, int rotation) {
    rotation %= 360;
    self->rotation = (uint16_t)rotation;
    displayio_buffer_transform_t *t = &self->transform;
    *t = displayio_identity_transform;
    switch (rotation) {
        case 0:
            break;
        case 180:
            t->mirror_x = true;
            t->mirror_y = true;
            break;
        case 270:
            t->transpose_xy = true;
            t->mirror_y = true;
            break;
        default:
            t->transpose_xy = true;
            t->mirror_x = true;
            break;
    }
    uint16_t w = self->width, h = self->height;
    self->area = {0, 0, (int16_t)(t->transpose_xy ? h : w), (int16_t)(t->transpose_xy ? w : h), nullptr};
    if (t->mirror_x) {
        t->x = t->transpose_xy ? h : w;
        t->dx = -1;
    }
    if (t->mirror_y) {
        t->y = t->transpose_xy ? w : h;
        t->dy = -1;
    }
    t->width = w;
    t->height = h;
}

bool displayio_display_core_set_root_group(displayio_display_core_t *self, displayio_group_t *group) {
    if (group == self->current_group) {
        return true;
    }
    if (group != nullptr && group->in_group) {
        return false;
    }
    if (self->current_group != nullptr) {
        self->current_group->in_group = false;
    }
    if (group != nullptr) {
        displayio_group_update_transform(group, &self->transform);
        group->in_group = true;
    }
    self->current_group = group;
    self->full_refresh = true;
    return true;
}

uint16_t displayio_display_core_get_width(displayio_display_core_t *self) { return self->width; }

uint16_t displayio_display_core_get_height(displayio_display_core_t *self) { return self->height; }

bool displayio_display_core_start_refresh(displayio_display_core_t *self) {
    if (self->refresh_in_progress) {
        return false;
    }
    self->refresh_in_progress = true;
    self->last_refresh = supervisor_ticks_ms64();
    return true;
}

void displayio_display_core_finish_refresh(displayio_display_core_t *self) {
    if (self->current_group != nullptr) {
        displayio_group_finish_refresh(self->current_group);
    }
    self->full_refresh = false;
    self->refresh_in_progress = false;
    self->last_refresh = supervisor_ticks_ms64();
}

bool displayio_display_core_fill_area(
    displayio_display_core_t *self, const displayio_area_t *area, uint32_t *mask, uint32_t *buffer) {
    if (self->current_group == nullptr) {
        return false;
    }
    return displayio_group_fill_area(self->current_group, &self->colorspace, area, mask, buffer);
}

bool displayio_display_core_clip_area(
    displayio_display_core_t *self, const displayio_area_t *area, displayio_area_t *clipped) {
    if (!displayio_area_compute_overlap(area, &self->area, clipped)) {
        return false;
    }
    uint8_t depth = self->colorspace.depth;
    if (depth < 8 && depth != 0) {
        int16_t unit = (int16_t)((8 / depth) * (self->colorspace.bytes_per_cell ? self->colorspace.bytes_per_cell : 1));
        int16_t *lo = self->colorspace.pixels_in_byte_share_row ? &clipped->x1 : &clipped->y1;
        int16_t *hi = self->colorspace.pixels_in_byte_share_row ? &clipped->x2 : &clipped->y2;
        *lo = (int16_t)(*lo / unit * unit);
        *hi = (int16_t)((*hi + unit - 1) / unit * unit);
    }
    return true;
}

void displayio_display_core_collect_ptrs(displayio_display_core_t *self) { gc_collect_ptr(self->current_group); }

void release_display_core(displayio_display_core_t *self) {
    if (self->current_group != nullptr) {
        self->current_group->in_group = false;
    }
}
