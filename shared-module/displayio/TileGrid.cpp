// Tile grid geometry, change tracking and the per-pixel fill of a display buffer.
#include "shared-module/displayio/TileGrid.h"

#include "py/misc.h"
#include "py/runtime.h"
#include "shared-bindings/displayio/Bitmap.h"
#include "shared-bindings/displayio/OnDiskBitmap.h"
#include "shared-bindings/displayio/Palette.h"
#include "shared-bindings/tilepalettemapper/TilePaletteMapper.h"
#include "shared-module/displayio/Bitmap.h"
#include "shared-module/displayio/OnDiskBitmap.h"
#include "shared-module/displayio/Palette.h"
#include "shared-module/displayio/shader.h"
#include "shared-module/tilepalettemapper/TilePaletteMapper.h"

namespace {

// Must agree with `index_bytes` in the constructor, which sizes the storage: up to 255 tiles take
// one byte per index, 256 or more take two.
bool wide_indices(const displayio_tilegrid_t *self) { return self->tiles_in_bitmap >= 256; }

// Small grids keep their indices inside the object and larger ones in a separate block; going
// through here spares the other code the distinction.
uint8_t *tile_storage(displayio_tilegrid_t *self) { return self->inline_tiles ? self->inline_tile_bytes : self->tiles; }

// `i` counts cells row by row, y * width_in_tiles + x, and not bytes.
uint16_t tile_at(displayio_tilegrid_t *self, size_t i) {
    const uint8_t *t = tile_storage(self);
    return wide_indices(self) ? ((const uint16_t *)t)[i] : t[i];
}

void store_tile(displayio_tilegrid_t *self, size_t i, uint16_t tile) {
    uint8_t *t = tile_storage(self);
    if (wide_indices(self)) {
        ((uint16_t *)t)[i] = tile;
    } else {
        t[i] = (uint8_t)tile;
    }
}

// A grid outside any group is measured as if it lay directly on an unscaled, unrotated display.
const displayio_buffer_transform_t *transform_of(const displayio_tilegrid_t *self) {
    return self->absolute_transform != nullptr ? self->absolute_transform : &displayio_identity_transform;
}

// Equal x edges stand for "nothing on the display". The constructor starts that way, and
// finish_refresh returns to it once a hidden grid has been erased.
bool has_previous_area(const displayio_tilegrid_t *self) { return self->previous_area.x1 != self->previous_area.x2; }

// The pair (a, b) as an ascending display extent; the 16-bit wrap is taken first, as the record holds it.
void set_extent(int32_t a, int32_t b, int16_t *lo, int16_t *hi) {
    // Mirrored axes yield their ends in descending order, so they are sorted: 10 and -6 become -6
    // to 10. A sum of 32770 wraps to -32766 before the comparison.
    int16_t a16 = (int16_t)a, b16 = (int16_t)b;
    *lo = a16 < b16 ? a16 : b16;
    *hi = a16 < b16 ? b16 : a16;
}

// Places the grid's horizontal extent on the display. With an origin of 10, a step of 2, x = 5 and
// a width of 16, it runs from 20 to 52.
void update_current_x(displayio_tilegrid_t *self) {
    const displayio_buffer_transform_t *t = transform_of(self);
    // The grid's own transposition swaps its sides, so its height then lies along x.
    int32_t w = self->transpose_xy ? self->pixel_height : self->pixel_width;
    // Under a transposed parent, the horizontal extent lands on the display's y axis and sets y1
    // and y2 instead.
    if (t->transpose_xy) {
        set_extent(
            t->y + t->dy * self->x, t->y + t->dy * (self->x + w), &self->current_area.y1, &self->current_area.y2);
    } else {
        set_extent(
            t->x + t->dx * self->x, t->x + t->dx * (self->x + w), &self->current_area.x1, &self->current_area.x2);
    }
}

// The counterpart for the vertical extent. Together the two functions set all four edges of
// `current_area`, so a change of transform or of orientation needs both.
void update_current_y(displayio_tilegrid_t *self) {
    const displayio_buffer_transform_t *t = transform_of(self);
    int32_t h = self->transpose_xy ? self->pixel_width : self->pixel_height;
    if (t->transpose_xy) {
        set_extent(
            t->x + t->dx * self->y, t->x + t->dx * (self->y + h), &self->current_area.x1, &self->current_area.x2);
    } else {
        set_extent(
            t->y + t->dy * self->y, t->y + t->dy * (self->y + h), &self->current_area.y1, &self->current_area.y2);
    }
}

// A mapper has to know the grid it serves; other shaders need no link and are left alone.
void bind_if_mapper(displayio_tilegrid_t *self, hv_obj_t shader) {
    if (hv_obj_is_type(shader, &tilepalettemapper_tilepalettemapper_type)) {
        tilepalettemapper_tilepalettemapper_bind(
            (tilepalettemapper_tilepalettemapper_t *)HV_OBJ_TO_PTR(shader), HV_OBJ_FROM_PTR(self));
    }
}

// The mask has one bit for each pixel of the area being filled: pixel 37 is bit 5 of word 1.
void set_mask_bit(uint32_t *mask, int32_t k) { mask[k / 32] |= 1u << (k % 32); }
bool mask_bit(const uint32_t *mask, int32_t k) { return (mask[k / 32] & (1u << (k % 32))) != 0; }

}  // namespace

void common_hal_displayio_tilegrid_construct(displayio_tilegrid_t *self, hv_obj_t bitmap,
    uint16_t bitmap_width_in_tiles, uint16_t bitmap_height_in_tiles, hv_obj_t pixel_shader, uint16_t width,
    uint16_t height, uint16_t tile_width, uint16_t tile_height, uint16_t x, uint16_t y, uint16_t default_tile) {
    // Has to be set before the first store_tile, which derives the index width from it.
    self->tiles_in_bitmap = (uint16_t)(bitmap_width_in_tiles * bitmap_height_in_tiles);
    size_t index_bytes = self->tiles_in_bitmap < 256 ? 1 : 2;
    size_t total = (size_t)width * height;
    // Dividing the inline capacity, rather than multiplying the cell count, keeps the comparison
    // free of overflow. `inline_tiles` must be settled before the loop below, since it selects the
    // storage written to.
    if (total > TILEGRID_INLINE_BYTES / index_bytes) {
        self->tiles = (uint8_t *)m_malloc_without_collect(m_array_size(total, index_bytes));
        self->inline_tiles = false;
    } else {
        self->inline_tiles = true;
    }
    for (size_t i = 0; i < total; i++) {
        store_tile(self, i, default_tile);
    }
    self->bitmap = bitmap;
    self->pixel_shader = pixel_shader;
    self->bitmap_width_in_tiles = bitmap_width_in_tiles;
    self->width_in_tiles = width;
    self->height_in_tiles = height;
    self->tile_width = tile_width;
    self->tile_height = tile_height;
    // Sizes in the grid's own pixels, before its transposition and the parent's scale.
    self->pixel_width = (uint16_t)(width * tile_width);
    self->pixel_height = (uint16_t)(height * tile_height);
    self->x = (int16_t)x;
    self->y = (int16_t)y;
    self->top_left_x = 0;
    self->top_left_y = 0;
    self->absolute_transform = nullptr;
    self->transform_owner = hv_const_none;
    // The equal edges mark the grid as not yet drawn, so its first refresh returns the whole
    // current area.
    self->previous_area = {-1, -1, -1, -1, nullptr};
    self->dirty_area = {0, 0, 0, 0, nullptr};
    self->current_area = {0, 0, 0, 0, nullptr};
    self->partial_change = false;
    self->full_change = false;
    self->moved = false;
    self->in_group = false;
    self->flip_x = false;
    self->flip_y = false;
    self->transpose_xy = false;
    self->hidden = false;
    self->hidden_by_parent = false;
    self->rendered_hidden = false;
    // These read the position, sizes, orientation and transform, so they come after all of those
    // are set.
    update_current_x(self);
    update_current_y(self);
    // Binding comes last, so that the mapper is handed a grid whose geometry is complete.
    bind_if_mapper(self, pixel_shader);
}

bool common_hal_displayio_tilegrid_get_hidden(displayio_tilegrid_t *self) { return self->hidden; }

// Hiding needs no change flag, because get_refresh_areas tests the hidden state first and returns
// the area to erase. Showing again has to request a full redraw.
void common_hal_displayio_tilegrid_set_hidden(displayio_tilegrid_t *self, bool hidden) {
    self->hidden = hidden;
    self->rendered_hidden = false;
    if (!hidden) {
        self->full_change = true;
    }
}

// Kept apart from the grid's own flag: showing the parent does not reveal a grid that was hidden
// itself, as drawing needs both flags clear.
void displayio_tilegrid_set_hidden_by_parent(displayio_tilegrid_t *self, bool hidden) {
    self->hidden_by_parent = hidden;
    self->rendered_hidden = false;
    if (!hidden) {
        self->full_change = true;
    }
}

bool displayio_tilegrid_get_rendered_hidden(displayio_tilegrid_t *self) { return self->rendered_hidden; }

hv_int_t common_hal_displayio_tilegrid_get_x(displayio_tilegrid_t *self) { return self->x; }

void common_hal_displayio_tilegrid_set_x(displayio_tilegrid_t *self, hv_int_t x) {
    // Compared after narrowing to 16 bits, the form in which the position is stored, so a value
    // that wraps to the present one changes nothing.
    if (self->x == (int16_t)x) {
        return;
    }
    self->x = (int16_t)x;
    self->moved = true;
    // A detached grid only records its position; update_transform computes the display extent when
    // it is attached.
    if (self->absolute_transform != nullptr) {
        update_current_x(self);
    }
}

hv_int_t common_hal_displayio_tilegrid_get_y(displayio_tilegrid_t *self) { return self->y; }

// Works like set_x: `moved` makes the next refresh cover both the old and the new place.
void common_hal_displayio_tilegrid_set_y(displayio_tilegrid_t *self, hv_int_t y) {
    if (self->y == (int16_t)y) {
        return;
    }
    self->y = (int16_t)y;
    self->moved = true;
    if (self->absolute_transform != nullptr) {
        update_current_y(self);
    }
}

uint16_t common_hal_displayio_tilegrid_get_width(displayio_tilegrid_t *self) { return self->width_in_tiles; }

uint16_t common_hal_displayio_tilegrid_get_height(displayio_tilegrid_t *self) { return self->height_in_tiles; }

uint16_t common_hal_displayio_tilegrid_get_tile_width(displayio_tilegrid_t *self) { return self->tile_width; }

uint16_t common_hal_displayio_tilegrid_get_tile_height(displayio_tilegrid_t *self) { return self->tile_height; }

bool common_hal_displayio_tilegrid_get_flip_x(displayio_tilegrid_t *self) { return self->flip_x; }

void common_hal_displayio_tilegrid_set_flip_x(displayio_tilegrid_t *self, bool flip_x) {
    if (self->flip_x == flip_x) {
        return;
    }
    self->flip_x = flip_x;
    // Mirroring rearranges the content inside the same rectangle, so a full redraw is enough and
    // no extent changes.
    self->full_change = true;
}

bool common_hal_displayio_tilegrid_get_flip_y(displayio_tilegrid_t *self) { return self->flip_y; }

void common_hal_displayio_tilegrid_set_flip_y(displayio_tilegrid_t *self, bool flip_y) {
    if (self->flip_y == flip_y) {
        return;
    }
    self->flip_y = flip_y;
    self->full_change = true;
}

bool common_hal_displayio_tilegrid_get_transpose_xy(displayio_tilegrid_t *self) { return self->transpose_xy; }

void common_hal_displayio_tilegrid_set_transpose_xy(displayio_tilegrid_t *self, bool transpose_xy) {
    if (self->transpose_xy == transpose_xy) {
        return;
    }
    self->transpose_xy = transpose_xy;
    // A square grid covers the same rectangle either way, so only its content is redrawn. A grid
    // of 32 by 16 turns into 16 by 32 and must also erase its old area, which `moved` brings
    // about.
    if (self->pixel_width == self->pixel_height) {
        self->full_change = true;
        return;
    }
    update_current_x(self);
    update_current_y(self);
    self->moved = true;
}

hv_obj_t common_hal_displayio_tilegrid_get_pixel_shader(displayio_tilegrid_t *self) { return self->pixel_shader; }

void common_hal_displayio_tilegrid_set_pixel_shader(displayio_tilegrid_t *self, hv_obj_t pixel_shader) {
    // Setting the same shader again does not rebind a mapper, but it still asks for a full redraw.
    if (pixel_shader != self->pixel_shader) {
        bind_if_mapper(self, pixel_shader);
    }
    self->pixel_shader = pixel_shader;
    self->full_change = true;
}

hv_obj_t common_hal_displayio_tilegrid_get_bitmap(displayio_tilegrid_t *self) { return self->bitmap; }

void common_hal_displayio_tilegrid_set_bitmap(displayio_tilegrid_t *self, hv_obj_t bitmap) {
    self->bitmap = bitmap;
    self->full_change = true;
}

uint16_t common_hal_displayio_tilegrid_get_tile(displayio_tilegrid_t *self, uint16_t x, uint16_t y) {
    // `x` and `y` are cell numbers that must lie inside the grid; they are not checked here. The
    // scroll offset plays no part, as it affects only where a cell is shown.
    return tile_at(self, (size_t)y * self->width_in_tiles + x);
}

void common_hal_displayio_tilegrid_set_tile(displayio_tilegrid_t *self, uint16_t x, uint16_t y, uint16_t tile_index) {
    // Checked before anything is stored, so a refused index leaves the grid as it was. An accepted
    // one fits the index width chosen for this bitmap.
    if (tile_index >= self->tiles_in_bitmap) {
        hv_raise_ValueError(HV_ERROR_TEXT("Tile index out of bounds"));
    }
    store_tile(self, (size_t)y * self->width_in_tiles + x, tile_index);
    displayio_tilegrid_mark_tile_dirty(self, x, y);
}

// Adds one cell to `dirty_area`, in the grid's own pixels before flips, transposition and scale.
// get_refresh_areas turns the result into display coordinates.
void displayio_tilegrid_mark_tile_dirty(displayio_tilegrid_t *self, uint16_t x, uint16_t y) {
    if (self->width_in_tiles == 0 || self->height_in_tiles == 0) {
        return;  // a grid without tiles has nothing to redraw
    }
    // Finds the column where the cell is shown after scrolling. With 4 columns and `top_left_x` 3,
    // cell 1 gives -2, which becomes column 2; fill_area maps back by (2 + 3) % 4 = 1. The
    // remainder keeps the sign of a negative difference, hence the correction.
    int32_t tx = ((int32_t)x - self->top_left_x) % self->width_in_tiles;
    if (tx < 0) {
        tx += self->width_in_tiles;
    }
    int32_t ty = ((int32_t)y - self->top_left_y) % self->height_in_tiles;
    if (ty < 0) {
        ty += self->height_in_tiles;
    }
    displayio_area_t tile = {(int16_t)(tx * self->tile_width), (int16_t)(ty * self->tile_height),
        (int16_t)((tx + 1) * self->tile_width), (int16_t)((ty + 1) * self->tile_height), nullptr};
    // Without `partial_change`, the rectangle is a leftover from an earlier refresh and must be
    // overwritten, not extended.
    if (self->partial_change) {
        displayio_area_union(&self->dirty_area, &tile, &self->dirty_area);
    } else {
        displayio_area_copy(&tile, &self->dirty_area);
    }
    self->partial_change = true;
}

// Scrolling moves every visible cell, so no smaller rectangle would do. Offsets beyond the grid
// wrap round when it is drawn.
void common_hal_displayio_tilegrid_set_top_left(displayio_tilegrid_t *self, uint16_t x, uint16_t y) {
    self->top_left_x = x;
    self->top_left_y = y;
    self->full_change = true;
}

// Tests in the coordinates of the grid's own position, before any parent scale. The right and
// bottom edges are excluded: at x = 10, two tiles of 8 pixels cover 10 to 25.
bool common_hal_displayio_tilegrid_contains(displayio_tilegrid_t *self, uint16_t x, uint16_t y) {
    uint16_t left = (uint16_t)self->x, top = (uint16_t)self->y;
    uint16_t right = (uint16_t)(left + self->width_in_tiles * self->tile_width);
    uint16_t bottom = (uint16_t)(top + self->height_in_tiles * self->tile_height);
    return left <= x && x < right && top <= y && y < bottom;
}

// The pointer is kept, so the transform must outlive the attachment. The extents are computed from
// it only here and when the grid changes, so a parent that alters its transform has to call this
// again.
void displayio_tilegrid_update_transform(displayio_tilegrid_t *self, const displayio_buffer_transform_t *transform) {
    self->absolute_transform = transform;
    self->in_group = transform != nullptr;
    if (transform != nullptr) {
        self->moved = true;
        update_current_x(self);
        update_current_y(self);
    }
}

bool displayio_tilegrid_get_previous_area(displayio_tilegrid_t *self, displayio_area_t *area) {
    if (!has_previous_area(self)) {
        return false;
    }
    displayio_area_copy(&self->previous_area, area);
    return true;
}

// Puts the display rectangles to repaint in front of `tail` and returns the new head, or `tail`
// itself when nothing changed. The cases run from strongest to weakest: hidden, moved, fully
// changed, partly changed. The list uses the grid's own area records, so it must be consumed
// before the grid changes again.
const displayio_area_t *displayio_tilegrid_get_refresh_areas(displayio_tilegrid_t *self, const displayio_area_t *tail) {
    if (self->hidden || self->hidden_by_parent) {
        self->rendered_hidden = true;
        if (!has_previous_area(self)) {
            return tail;
        }
        // The place the grid last covered is repainted once, so that what lies beneath shows
        // through.
        self->previous_area.next = tail;
        return &self->previous_area;
    }
    // Either result contains the whole current area, so changes to tiles, bitmap or palette need
    // no separate look here.
    if (self->moved && has_previous_area(self)) {
        displayio_area_union(&self->previous_area, &self->current_area, &self->dirty_area);
        // A long jump is two rectangles, so that the space between is not repainted. The grid's own area is
        // measured on the display, where a scaled grid covers scale^2 times its pixel count.
        if (displayio_area_size(&self->dirty_area) > 2 * displayio_area_size(&self->current_area)) {
            // A 10 by 10 grid moved 10 pixels sideways has a union of 200, not more than twice
            // 100, and stays one rectangle; moved 11 pixels it has 210 and is split.
            self->previous_area.next = tail;
            self->current_area.next = &self->previous_area;
            return &self->current_area;
        }
        self->dirty_area.next = tail;
        return &self->dirty_area;
    }
    // A bitmap in memory reports its own changes. An on-disk bitmap is not asked.
    if (hv_obj_is_type(self->bitmap, &displayio_bitmap_type)) {
        displayio_bitmap_t *bitmap = (displayio_bitmap_t *)HV_OBJ_TO_PTR(self->bitmap);
        const displayio_area_t *changed = displayio_bitmap_get_refresh_areas(bitmap, nullptr);
        if (changed != nullptr) {
            // The bitmap's rectangle is the grid's own only when the grid shows its single tile once.
            if (self->tiles_in_bitmap == 1 && self->width_in_tiles == 1 && self->height_in_tiles == 1) {
                if (self->partial_change) {
                    displayio_area_union(&self->dirty_area, changed, &self->dirty_area);
                } else {
                    displayio_area_copy(changed, &self->dirty_area);
                }
                self->partial_change = true;
            } else {
                self->full_change = true;
            }
        }
    }
    // The palette keeps one flag and not a list of changed entries, so any colour change repaints
    // the whole grid.
    if (hv_obj_is_type(self->pixel_shader, &displayio_palette_type)
        && displayio_palette_needs_refresh((displayio_palette_t *)HV_OBJ_TO_PTR(self->pixel_shader))) {
        self->full_change = true;
    }
    // A grid not yet on the display, or shown again after being erased, has to be drawn
    // completely.
    if (self->full_change || !has_previous_area(self)) {
        self->current_area.next = tail;
        return &self->current_area;
    }
    if (!self->partial_change) {
        return tail;
    }
    // From here `dirty_area` is converted in place from grid pixels to display coordinates.
    // finish_refresh must therefore run before more tiles are marked, or the union would mix the
    // two systems.
    const displayio_buffer_transform_t *t = transform_of(self);
    int32_t gx = self->x, gy = self->y;
    // `gx` and `gy` are the grid's position along the display's x and y axes, which a transposed
    // parent exchanges.
    if (t->transpose_xy) {
        gx = self->y;
        gy = self->x;
    }
    int32_t lx1 = self->dirty_area.x1, lx2 = self->dirty_area.x2;
    int32_t ly1 = self->dirty_area.y1, ly2 = self->dirty_area.y2;
    // Mirroring reverses the two ends: in a grid 64 pixels wide, 16 to 32 becomes 48 to 32.
    // set_extent puts them in order at the end.
    if (self->flip_x) {
        lx1 = self->pixel_width - lx1;
        lx2 = self->pixel_width - lx2;
    }
    if (self->flip_y) {
        ly1 = self->pixel_height - ly1;
        ly2 = self->pixel_height - ly2;
    }
    int32_t ax1 = lx1, ax2 = lx2, ay1 = ly1, ay2 = ly2;
    // A transposed parent and a transposed grid cancel out; the axes are exchanged only when just
    // one of them is transposed.
    if (t->transpose_xy != self->transpose_xy) {
        ax1 = ly1;
        ax2 = ly2;
        ay1 = lx1;
        ay2 = lx2;
    }
    // With an origin of 10, a step of 2 and `gx` 5, the local range 16 to 32 becomes 52 to 84 on
    // the display.
    set_extent(t->x + (gx + ax1) * t->dx, t->x + (gx + ax2) * t->dx, &self->dirty_area.x1, &self->dirty_area.x2);
    set_extent(t->y + (gy + ay1) * t->dy, t->y + (gy + ay2) * t->dy, &self->dirty_area.y1, &self->dirty_area.y2);
    self->dirty_area.next = tail;
    return &self->dirty_area;
}

// Call after the areas have been redrawn. It records what the display now shows and clears the
// change flags, which get_refresh_areas leaves set.
void displayio_tilegrid_finish_refresh(displayio_tilegrid_t *self) {
    bool hidden = self->hidden || self->hidden_by_parent;
    if (hidden && has_previous_area(self)) {
        // Collapsing the width marks the area as erased, so a grid that stays hidden asks for no
        // further repaint.
        self->previous_area.x2 = self->previous_area.x1;
    } else if (self->moved || !has_previous_area(self)) {
        displayio_area_copy(&self->current_area, &self->previous_area);
    }
    self->partial_change = false;
    self->full_change = false;
    self->moved = false;
    // Palettes and bitmaps can be shared between grids. The areas of all grids must be collected
    // before the first finish clears the shared state, or the others would miss the change.
    if (hv_obj_is_type(self->pixel_shader, &displayio_palette_type)) {
        displayio_palette_finish_refresh((displayio_palette_t *)HV_OBJ_TO_PTR(self->pixel_shader));
    }
    if (hv_obj_is_type(self->bitmap, &displayio_bitmap_type)) {
        displayio_bitmap_finish_refresh((displayio_bitmap_t *)HV_OBJ_TO_PTR(self->bitmap));
    }
}

// Writes pixel `k`, counted row by row over an area `row_width` pixels wide, in the layout of the
// display's colour depth.
void displayio_store_native_pixel(
    const _displayio_colorspace_t *colorspace, uint32_t *buffer, int32_t k, uint16_t row_width, uint32_t pixel) {
    uint8_t depth = colorspace->depth;
    switch (depth) {
        case 16:
            ((uint16_t *)buffer)[k] = (uint16_t)pixel;
            return;
        case 32:
            buffer[k] = pixel;
            return;
        case 24: {
            // Three bytes per pixel, lowest byte first, written singly because such a pixel need
            // not start on a word boundary.
            uint8_t *b = (uint8_t *)buffer + 3 * k;
            b[0] = (uint8_t)pixel;
            b[1] = (uint8_t)(pixel >> 8);
            b[2] = (uint8_t)(pixel >> 16);
            return;
        }
        case 8:
            ((uint8_t *)buffer)[k] = (uint8_t)pixel;
            return;
        case 1:
        case 2:
        case 4: {
            // Pixels smaller than a byte are merged in with OR, which can only set bits. The
            // buffer must therefore start out zeroed and each pixel be stored at most once, which
            // the mask in fill_area ensures.
            int32_t ppb = 8 / depth;
            if (!colorspace->pixels_in_byte_share_row) {
                // A byte holds ppb vertically adjacent pixels.
                int32_t row = k / row_width, col = k % row_width;
                // Renumbers the pixel so that the division below finds its byte. At depth 1 and
                // width 128, row 10 and column 5 give (1 * 128 + 5) * 8 + 2 = 1066, which is byte
                // 133, bit 2.
                k = ((row / ppb) * row_width + col) * ppb + row % ppb;
            }
            // At depth 2, the third pixel of a byte is shifted by 4, or by 6 - 4 = 2 when the
            // order within the byte is reversed.
            int32_t shift = (k % ppb) * depth;
            if (colorspace->reverse_pixels_in_byte) {
                shift = (ppb - 1) * depth - shift;
            }
            ((uint8_t *)buffer)[k / ppb] |= (uint8_t)(pixel << shift);
            return;
        }
        default:
            return;
    }
}

// Draws the part of the grid inside `area`, leaving alone the pixels that layers above have
// claimed in `mask`. Returns true only when the grid spans the whole area and none of the pixels
// it examined was transparent, so nothing below can show.
bool displayio_tilegrid_fill_area(displayio_tilegrid_t *self, const _displayio_colorspace_t *colorspace,
    const displayio_area_t *area, uint32_t *mask, uint32_t *buffer) {
    // The zero sizes are turned away because the loop divides by them.
    if (self->hidden || self->hidden_by_parent || self->tile_width == 0 || self->tile_height == 0
        || self->bitmap_width_in_tiles == 0) {
        return false;
    }
    displayio_area_t overlap;
    if (!displayio_area_compute_overlap(area, &self->current_area, &overlap)) {
        return false;
    }
    const displayio_buffer_transform_t *t = transform_of(self);
    if (t->scale == 0) {
        return false;  // a cumulative scale beyond the 8-bit steps draws nothing
    }
    bool same_orientation = t->transpose_xy == self->transpose_xy;
    // `fx` and `fy` are the content's mirroring along the display's x and y axes; when the axes
    // are exchanged, the grid's vertical flip acts along the display's x.
    bool fx = same_orientation ? self->flip_x : self->flip_y;
    bool fy = same_orientation ? self->flip_y : self->flip_x;
    bool nx = t->dx < 0, ny = t->dy < 0;
    int32_t w = displayio_area_width(area);
    int32_t start = 0, x_stride = 1, y_stride = w;
    // A flip and a negative parent step cancel out. If just one applies, rows are walked from
    // their far end: at a width of 8, from index 7 with step -1.
    if (fx != nx) {
        start = w - 1;
        x_stride = -1;
    }
    // The same for rows: with 4 rows of 8 pixels, the start moves on by 24 and each row steps back
    // by 8.
    if (fy != ny) {
        start += (displayio_area_height(area) - 1) * w;
        y_stride = -w;
    }
    bool full = displayio_area_equal(area, &overlap);
    displayio_area_t r;
    // Maps the overlap back into the grid's unmirrored orientation. Subtracting the origin then
    // gives ranges in grid pixels that are still scaled.
    displayio_area_transform_within(
        fx != nx, fy != ny, t->transpose_xy != self->transpose_xy, &overlap, &self->current_area, &r);
    int32_t sx = r.x1 - self->current_area.x1, ex = r.x2 - self->current_area.x1;
    int32_t sy = r.y1 - self->current_area.y1, ey = r.y2 - self->current_area.y1;
    // Distance from the edge where the walk starts. For an area from 0 to 8 and an overlap from 2
    // to 5 it is 2, or 3 when mirrored; the mirrored walk then begins at 7 - 3 = 4, the last pixel
    // of the overlap.
    int32_t ox = fx != nx ? area->x2 - overlap.x2 : overlap.x1 - area->x1;
    int32_t oy = fy != ny ? area->y2 - overlap.y2 : overlap.y1 - area->y1;
    // When the axes are exchanged, one step down the grid is one step along a buffer row, so the
    // strides and offsets trade places.
    int32_t row_step = same_orientation ? y_stride : x_stride;
    int32_t row_offset = same_orientation ? oy : ox;
    int32_t col_step = same_orientation ? x_stride : y_stride;
    int32_t col_offset = same_orientation ? ox : oy;

    displayio_bitmap_t *bitmap = (displayio_bitmap_t *)HV_OBJ_TO_PTR(self->bitmap);
    // A deinitialised bitmap has no data: it reads as 0 like any other source.
    bool is_bitmap = hv_obj_is_type(self->bitmap, &displayio_bitmap_type) && bitmap->data != nullptr;
    bool on_disk = hv_obj_is_type(self->bitmap, &displayio_ondiskbitmap_type);
    bool is_mapper = hv_obj_is_type(self->pixel_shader, &tilepalettemapper_tilepalettemapper_type);
    bool is_raw = self->pixel_shader == hv_const_none;
    uint8_t scale = t->scale;
    for (int32_t ly = sy; ly < ey; ly++) {
        int32_t row_start = start + (ly - sy + row_offset) * row_step;
        uint32_t py = (uint32_t)ly / scale;
        uint16_t cy = (uint16_t)((py / self->tile_height + self->top_left_y) % self->height_in_tiles);
        for (int32_t lx = sx; lx < ex; lx++) {
            int32_t k = row_start + (lx - sx + col_offset) * col_step;
            // A layer above already owns this pixel. Skipping it does not affect `full`, since
            // nothing below could show there either.
            if (mask_bit(mask, k)) {
                continue;
            }
            uint32_t px = (uint32_t)lx / scale;
            uint16_t cx = (uint16_t)((px / self->tile_width + self->top_left_x) % self->width_in_tiles);
            uint16_t tile = tile_at(self, (size_t)cy * self->width_in_tiles + cx);
            // Tiles are numbered row by row through the bitmap. With 4 tiles per row of 8 by 8
            // pixels, tile 5 is at column 1, row 1, so source pixel (19, 10) reads bitmap pixel
            // (11, 10).
            uint32_t tile_x = (tile % self->bitmap_width_in_tiles) * self->tile_width + px % self->tile_width;
            uint32_t tile_y = (tile / self->bitmap_width_in_tiles) * self->tile_height + py % self->tile_height;
            displayio_input_pixel_t input;
            input.pixel = 0;
            // Coordinates beyond the signed 16-bit range read as 0, where the casts below would
            // otherwise turn them negative.
            if (tile_x <= INT16_MAX && tile_y <= INT16_MAX) {
                if (is_bitmap) {
                    input.pixel = common_hal_displayio_bitmap_get_pixel(bitmap, (int16_t)tile_x, (int16_t)tile_y);
                } else if (on_disk) {
                    input.pixel = common_hal_displayio_ondiskbitmap_get_pixel(
                        (displayio_ondiskbitmap_t *)HV_OBJ_TO_PTR(self->bitmap), (int16_t)tile_x, (int16_t)tile_y);
                }
            }
            // The shader receives positions within the grid, still scaled, and not display
            // coordinates.
            input.x = (uint16_t)lx;
            input.y = (uint16_t)ly;
            input.tile = (uint8_t)tile;
            input.tile_x = (uint16_t)tile_x;
            input.tile_y = (uint16_t)tile_y;
            // Starts out opaque, so the raw path sets only the value, while a shader clears the
            // flag to leave the pixel to lower layers.
            displayio_output_pixel_t output = {0, true};
            // A mapper also needs the cell, as scrolled, because the same tile can be coloured
            // differently in different cells.
            if (is_mapper) {
                tilepalettemapper_tilepalettemapper_get_color(
                    (tilepalettemapper_tilepalettemapper_t *)HV_OBJ_TO_PTR(self->pixel_shader), colorspace, &input,
                    &output, cx, cy);
            } else if (is_raw) {
                // Without a shader, the bitmap's values go to the buffer unconverted, so they must
                // already be in the display's format.
                output.pixel = input.pixel;
            } else {
                displayio_shader_apply(self->pixel_shader, colorspace, &input, &output);
            }
            if (output.opaque) {
                // Only an opaque pixel is claimed. A transparent one stays open in the mask for
                // the layers drawn next.
                set_mask_bit(mask, k);
                displayio_store_native_pixel(colorspace, buffer, k, (uint16_t)w, output.pixel);
            } else {
                full = false;
            }
        }
    }
    return full;
}
