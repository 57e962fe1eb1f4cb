// Placing a shape on the display, mapping display points back to shape points, filling buffers and the
// dirty-rectangle bookkeeping of the draw protocol.
#include "shared-module/vectorio/VectorShape.h"

#include "py/runtime.h"
#include "shared-bindings/displayio/ColorConverter.h"
#include "shared-bindings/displayio/Palette.h"
#include "shared-module/displayio/ColorConverter.h"
#include "shared-module/displayio/Palette.h"
#include "shared-module/displayio/TileGrid.h"
#include "shared-module/displayio/shader.h"

namespace {

// Draws a shape by converting each display pixel still free in the mask to a shape point, asking
// the shape for its colour there and passing the answer through the pixel shader. Changes of
// position, visibility, shader, transform or geometry all end in the set-dirty method, which
// recomputes the display rectangle and adds the old one to the area left behind. The refresh areas
// are built from those two rectangles, and finishing a refresh empties the record. The conversions
// from shape to display and back are inverses and must change together.
vectorio_vector_shape_t *as_shape(hv_obj_t self_in) { return (vectorio_vector_shape_t *)HV_OBJ_TO_PTR(self_in); }

// Reflects a half-open range and leaves its ends reversed, for displayio_area_canon to put in
// order. With the extra shift by -1 the caller applies, 0..5 becomes 1..-4, then -4..1, then
// -5..0: shape pixel 0 lands just before the origin, at -1.
void mirror(int16_t *a, int16_t *b) {
    *a = (int16_t)(1 - *a);
    *b = (int16_t)(1 - *b);
}

// Where the shape lies on the display. Only its position follows the group's scale: the shape itself is drawn
// one display pixel per shape unit.
void display_area(const vectorio_vector_shape_t *self, displayio_area_t *out) {
    displayio_area_t a;
    self->ishape.get_area(self->ishape.shape, &a);
    const displayio_buffer_transform_t *t = &self->absolute_transform;
    int16_t sx, sy;
    if (!t->transpose_xy) {
        sx = (int16_t)(t->x + t->dx * self->x);
        if (t->dx < 1) {
            mirror(&a.x1, &a.x2);
            sx = (int16_t)(sx - 1);
        }
        sy = (int16_t)(t->y + t->dy * self->y);
        if (t->dy < 1) {
            mirror(&a.y1, &a.y2);
            sy = (int16_t)(sy - 1);
        }
    } else {
        // With the axes swapped, display x follows the shape's y, so dx decides whether the y
        // range is mirrored.
        sx = (int16_t)(t->x + t->dx * self->y);
        if (t->dx < 1) {
            mirror(&a.y1, &a.y2);
            sx = (int16_t)(sx - 1);
        }
        sy = (int16_t)(t->y + t->dy * self->x);
        if (t->dy < 1) {
            mirror(&a.x1, &a.x2);
            sy = (int16_t)(sy - 1);
        }
        // The ranges change places as well: a shape 10 wide and 4 high covers 4 by 10 on the
        // display.
        displayio_area_t swapped = {a.y1, a.x1, a.y2, a.x2, nullptr};
        a = swapped;
    }
    displayio_area_canon(&a);
    displayio_area_shift(&a, sx, sy);
    displayio_area_copy(&a, out);
}

// Undoes display_area for one point. The scale multiplies only the shape's position, so the rest
// is not divided by it: with t->x = 10, dx = 2 and self->x = 3, display x 18 gives 18 - 10 - 6 =
// 2. On a mirrored axis, -1 becomes 0 and -5 becomes 4, matching the shift by -1 there.
void screen_to_shape(const vectorio_vector_shape_t *self, int16_t x, int16_t y, int16_t *px, int16_t *py) {
    const displayio_buffer_transform_t *t = &self->absolute_transform;
    if (!t->transpose_xy) {
        *px = (int16_t)(x - t->x - self->x * t->dx);
        *py = (int16_t)(y - t->y - self->y * t->dy);
        if (t->dx <= 0) {
            *px = (int16_t)(-*px - 1);
        }
        if (t->dy <= 0) {
            *py = (int16_t)(-*py - 1);
        }
    } else {
        *px = (int16_t)(y - t->y - self->x * t->dy);
        *py = (int16_t)(x - t->x - self->y * t->dx);
        if (t->dx <= 0) {
            *py = (int16_t)(-*py - 1);
        }
        if (t->dy <= 0) {
            *px = (int16_t)(-*px - 1);
        }
    }
}

// A shader of another type answers false, so a change inside it does not cause a redraw by itself.
bool shader_needs_refresh(hv_obj_t shader) {
    if (hv_obj_is_type(shader, &displayio_palette_type)) {
        return displayio_palette_needs_refresh((displayio_palette_t *)HV_OBJ_TO_PTR(shader));
    }
    if (hv_obj_is_type(shader, &displayio_colorconverter_type)) {
        return displayio_colorconverter_needs_refresh((displayio_colorconverter_t *)HV_OBJ_TO_PTR(shader));
    }
    return false;
}

void shader_finish_refresh(hv_obj_t shader) {
    if (hv_obj_is_type(shader, &displayio_palette_type)) {
        displayio_palette_finish_refresh((displayio_palette_t *)HV_OBJ_TO_PTR(shader));
    } else if (hv_obj_is_type(shader, &displayio_colorconverter_type)) {
        displayio_colorconverter_finish_refresh((displayio_colorconverter_t *)HV_OBJ_TO_PTR(shader));
    }
}

// The mask holds one bit per pixel, 32 to a word: pixel 37 is bit 5 of word 1.
bool mask_bit(const uint32_t *mask, int32_t k) { return (mask[k / 32] & (1u << (k % 32))) != 0; }
void set_mask_bit(uint32_t *mask, int32_t k) { mask[k / 32] |= 1u << (k % 32); }

}  // namespace

HV_DEFINE_CONST_OBJ_TYPE(vectorio_vector_shape_type, HV_QSTR_VectorShape, 0);

// The entries are positional and must stay in the order of the struct's fields.
const displayio_draw_protocol_impl_t vectorio_vector_shape_draw_protocol_impl = {
    vectorio_vector_shape_fill_area,
    vectorio_vector_shape_get_dirty_area,
    vectorio_vector_shape_update_transform,
    vectorio_vector_shape_finish_refresh,
    vectorio_vector_shape_get_refresh_areas,
    common_hal_vectorio_vector_shape_set_dirty,
    vectorio_vector_shape_set_in_group,
};

void common_hal_vectorio_vector_shape_construct(vectorio_vector_shape_t *self, vectorio_ishape_t ishape,
    vectorio_event_t *on_dirty, hv_obj_t pixel_shader, int16_t x, int16_t y) {
    // Tested before anything is written, so a refused call leaves the existing listener in place.
    if (on_dirty->obj != HV_OBJ_NULL) {
        hv_raise_TypeError(HV_ERROR_TEXT("can only have one parent"));
    }
    self->ishape = ishape;
    self->pixel_shader = pixel_shader;
    self->x = x;
    self->y = y;
    self->absolute_transform = displayio_identity_transform;
    self->ephemeral_dirty_area = {0, 0, 0, 0, nullptr};
    self->hidden = false;
    self->in_group = false;
    // Reads the shape, position and transform, so those must be set first.
    display_area(self, &self->current_area);
    self->current_area.next = nullptr;
    self->current_area_dirty = true;
    // Registered last: from here on a change of the shape calls back into this object, which must
    // be complete by then.
    on_dirty->obj = HV_OBJ_FROM_PTR(self);
    on_dirty->event = common_hal_vectorio_vector_shape_set_dirty;
}

void common_hal_vectorio_vector_shape_set_dirty(hv_obj_t self_in) {
    vectorio_vector_shape_t *self = as_shape(self_in);
    displayio_area_t now;
    display_area(self, &now);
    if (!displayio_area_equal(&now, &self->current_area)) {
        displayio_area_union(&self->ephemeral_dirty_area, &self->current_area, &self->ephemeral_dirty_area);
        displayio_area_copy(&now, &self->current_area);
    }
    self->current_area_dirty = true;
}

// A purely geometric test: a hidden shape, or one drawn in a transparent colour, still contains
// its points.
bool common_hal_vectorio_vector_shape_contains(vectorio_vector_shape_t *self, int16_t x, int16_t y) {
    int16_t px, py;
    screen_to_shape(self, x, y, &px, &py);
    return self->ishape.get_pixel(self->ishape.shape, px, py) != 0;
}

void common_hal_vectorio_vector_shape_set_x(vectorio_vector_shape_t *self, int16_t x) {
    if (self->x == x) {
        return;
    }
    self->x = x;
    common_hal_vectorio_vector_shape_set_dirty(HV_OBJ_FROM_PTR(self));
}

void common_hal_vectorio_vector_shape_set_y(vectorio_vector_shape_t *self, int16_t y) {
    if (self->y == y) {
        return;
    }
    self->y = y;
    common_hal_vectorio_vector_shape_set_dirty(HV_OBJ_FROM_PTR(self));
}

void common_hal_vectorio_vector_shape_set_hidden(vectorio_vector_shape_t *self, bool hidden) {
    self->hidden = hidden;
    // The rectangle does not change on hiding, but it must be repainted so that what lies beneath
    // appears.
    common_hal_vectorio_vector_shape_set_dirty(HV_OBJ_FROM_PTR(self));
}

void common_hal_vectorio_vector_shape_set_pixel_shader(vectorio_vector_shape_t *self, hv_obj_t pixel_shader) {
    self->pixel_shader = pixel_shader;
    common_hal_vectorio_vector_shape_set_dirty(HV_OBJ_FROM_PTR(self));
}

// Answers true only when the shape covers the whole area and none of the pixels it had to decide
// was left open. A pixel already set in the mask is skipped and does not spoil that answer.
bool vectorio_vector_shape_fill_area(hv_obj_t self_in, const _displayio_colorspace_t *colorspace,
    const displayio_area_t *area, uint32_t *mask, uint32_t *buffer) {
    vectorio_vector_shape_t *self = as_shape(self_in);
    displayio_area_t overlap;
    if (self->hidden || !displayio_area_compute_overlap(area, &self->current_area, &overlap)) {
        return false;
    }
    bool full = displayio_area_equal(&overlap, area);
    uint16_t w = displayio_area_width(area);
    for (int32_t y = overlap.y1; y < overlap.y2; y++) {
        // Folds the area's origin into the row offset, which may be negative: for an area at (10,
        // 20) and 8 wide, row 21 gives 8 - 10 = -2, and x = 12 gives k = 10.
        int32_t row = (y - area->y1) * w - area->x1;
        for (int32_t x = overlap.x1; x < overlap.x2; x++) {
            int32_t k = row + x;
            if (mask_bit(mask, k)) {
                continue;
            }
            int16_t px, py;
            screen_to_shape(self, (int16_t)x, (int16_t)y, &px, &py);
            uint32_t v = self->ishape.get_pixel(self->ishape.shape, px, py);
            if (v == 0) {
                full = false;
                continue;
            }
            // The shape answers the colour index plus one, so one is taken off before the shader
            // sees it.
            displayio_input_pixel_t input = {v - 1, (uint16_t)x, (uint16_t)y, 0, (uint16_t)x, (uint16_t)y};
            displayio_output_pixel_t output = {0, true};
            displayio_shader_apply(self->pixel_shader, colorspace, &input, &output);
            // A transparent colour lets the layers beneath show, as in a tile grid.
            if (!output.opaque) {
                full = false;
                continue;
            }
            set_mask_bit(mask, k);
            displayio_store_native_pixel(colorspace, buffer, k, w, output.pixel);
        }
    }
    return full;
}

// Reports both the place left and the present one, whether or not anything is marked dirty.
bool vectorio_vector_shape_get_dirty_area(hv_obj_t self_in, displayio_area_t *area) {
    vectorio_vector_shape_t *self = as_shape(self_in);
    displayio_area_union(&self->ephemeral_dirty_area, &self->current_area, area);
    return true;
}

void vectorio_vector_shape_update_transform(hv_obj_t self_in, displayio_buffer_transform_t *transform) {
    vectorio_vector_shape_t *self = as_shape(self_in);
    self->absolute_transform = transform != nullptr ? *transform : displayio_identity_transform;
    // Must follow the new transform, as it recomputes the rectangle; current_area still holds the
    // old place until then.
    common_hal_vectorio_vector_shape_set_dirty(self_in);
}

void vectorio_vector_shape_finish_refresh(hv_obj_t self_in) {
    vectorio_vector_shape_t *self = as_shape(self_in);
    if (displayio_area_empty(&self->ephemeral_dirty_area) && !self->current_area_dirty) {
        return;
    }
    // Equal ends make the rectangle empty, so the next union starts afresh.
    self->ephemeral_dirty_area.x1 = self->ephemeral_dirty_area.x2;
    self->current_area_dirty = false;
    self->ephemeral_dirty_area.next = nullptr;
    self->current_area.next = nullptr;
    shader_finish_refresh(self->pixel_shader);
}

// Puts this shape's rectangles in front of the list `tail` and answers the new head. The nodes are
// the shape's own fields, so the list is good only until the shape next changes or finishes its
// refresh.
const displayio_area_t *vectorio_vector_shape_get_refresh_areas(hv_obj_t self_in, const displayio_area_t *tail) {
    vectorio_vector_shape_t *self = as_shape(self_in);
    displayio_area_t *e = &self->ephemeral_dirty_area;
    displayio_area_t *c = &self->current_area;
    if (!self->current_area_dirty && !shader_needs_refresh(self->pixel_shader)) {
        if (displayio_area_empty(e)) {
            return tail;
        }
        e->next = tail;
        return e;
    }
    if (displayio_area_empty(e)) {
        // When only the shader changed, this flag keeps finish_refresh from returning early, so
        // the shader's own finish call is reached.
        self->current_area_dirty = true;
        c->next = tail;
        return c;
    }
    displayio_area_t overlap;
    uint32_t overlap_size = displayio_area_compute_overlap(e, c, &overlap) ? displayio_area_size(&overlap) : 0;
    displayio_area_t u;
    displayio_area_union(e, c, &u);
    uint32_t e_size = displayio_area_size(e);
    uint32_t c_size = displayio_area_size(c);
    uint32_t smaller = c_size < e_size ? c_size : e_size;
    // Merging repaints (U - E - C + O) pixels that neither needs; two rectangles are kept when that is more
    // than the smaller one.
    if ((int64_t)smaller < (int64_t)overlap_size + displayio_area_size(&u) - e_size - c_size) {
        // Two 5 by 5 squares at x = 0 and x = 100 have a union of 105 * 5 = 525, so merging would
        // waste 525 - 50 = 475 pixels, more than 25: both stay.
        c->next = tail;
        e->next = c;
        return e;
    }
    // A 5 by 5 square moved by one pixel has a union of 30 and an overlap of 20, a waste of 30 +
    // 20 - 50 = 0, so one rectangle is enough. It is copied into the shape's field because `u`
    // ends with this call.
    displayio_area_copy(&u, e);
    e->next = tail;
    return e;
}

// Answers the previous state, which lets the caller notice a shape that was in a group already.
bool vectorio_vector_shape_set_in_group(hv_obj_t self_in, bool in_group) {
    vectorio_vector_shape_t *self = as_shape(self_in);
    bool was = self->in_group;
    self->in_group = in_group;
    return was;
}
