// Tile grids: a rectangle of tiles cut from one bitmap and coloured through a pixel shader, with the change
// tracking that tells a refresh what to redraw and the per-pixel filling of a display buffer.
//
// Coordinates: `x`, `y` place the grid in its parent group's units; `current_area` and `previous_area` are
// display rectangles (what the grid covers now and what was last drawn; previous x1 = x2 means none);
// `dirty_area` holds a partial change in grid-local pixels and is scratch for the refresh rectangles.
#pragma once

#include "py/obj.h"
#include "shared-module/displayio/area.h"
#include "shared-module/displayio/colorspace.h"

// Tile indices of small grids live in the record itself: 4 byte-wide or 2 uint16 indices.
inline constexpr uint32_t TILEGRID_INLINE_BYTES = 4;

typedef struct displayio_tilegrid_t {
    hv_obj_base_t base;
    hv_obj_t bitmap;        // Bitmap or OnDiskBitmap; other objects read as 0
    hv_obj_t pixel_shader;  // Palette, ColorConverter, TilePaletteMapper, or None (raw value drawn as is)
    int16_t x;
    int16_t y;
    uint16_t pixel_width;   // width_in_tiles * tile_width
    uint16_t pixel_height;  // height_in_tiles * tile_height
    uint16_t bitmap_width_in_tiles;
    uint16_t tiles_in_bitmap;  // below 256 the indices are bytes, else uint16
    uint16_t width_in_tiles;
    uint16_t height_in_tiles;
    uint16_t tile_width;
    uint16_t tile_height;
    uint16_t top_left_x;  // tile coordinate shown at the top-left corner (scrolling)
    uint16_t top_left_y;
    union {
        uint8_t *tiles;  // row-major indices in a block the collector does not scan
        uint8_t inline_tile_bytes[TILEGRID_INLINE_BYTES];
    };
    const displayio_buffer_transform_t *absolute_transform;  // the parent group's; null in no group
    displayio_area_t dirty_area;
    displayio_area_t previous_area;
    displayio_area_t current_area;
    bool partial_change : 1;
    bool full_change : 1;
    bool moved : 1;
    bool inline_tiles : 1;
    bool in_group : 1;
    bool flip_x : 1;
    bool flip_y : 1;
    bool transpose_xy : 1;
    bool hidden : 1;
    bool hidden_by_parent : 1;
    bool rendered_hidden : 1;
    // The group whose embedded transform `absolute_transform` points into, or None. The collector marks
    // only pointers to the start of a block, so this keeps that group alive as long as the grid is.
    hv_obj_t transform_owner;
} displayio_tilegrid_t;

void common_hal_displayio_tilegrid_construct(displayio_tilegrid_t *self, hv_obj_t bitmap,
    uint16_t bitmap_width_in_tiles, uint16_t bitmap_height_in_tiles, hv_obj_t pixel_shader, uint16_t width,
    uint16_t height, uint16_t tile_width, uint16_t tile_height, uint16_t x, uint16_t y, uint16_t default_tile);

bool common_hal_displayio_tilegrid_get_hidden(displayio_tilegrid_t *self);
void common_hal_displayio_tilegrid_set_hidden(displayio_tilegrid_t *self, bool hidden);
hv_int_t common_hal_displayio_tilegrid_get_x(displayio_tilegrid_t *self);
void common_hal_displayio_tilegrid_set_x(displayio_tilegrid_t *self, hv_int_t x);
hv_int_t common_hal_displayio_tilegrid_get_y(displayio_tilegrid_t *self);
void common_hal_displayio_tilegrid_set_y(displayio_tilegrid_t *self, hv_int_t y);
uint16_t common_hal_displayio_tilegrid_get_width(displayio_tilegrid_t *self);
uint16_t common_hal_displayio_tilegrid_get_height(displayio_tilegrid_t *self);
uint16_t common_hal_displayio_tilegrid_get_tile_width(displayio_tilegrid_t *self);
uint16_t common_hal_displayio_tilegrid_get_tile_height(displayio_tilegrid_t *self);
bool common_hal_displayio_tilegrid_get_flip_x(displayio_tilegrid_t *self);
void common_hal_displayio_tilegrid_set_flip_x(displayio_tilegrid_t *self, bool flip_x);
bool common_hal_displayio_tilegrid_get_flip_y(displayio_tilegrid_t *self);
void common_hal_displayio_tilegrid_set_flip_y(displayio_tilegrid_t *self, bool flip_y);
bool common_hal_displayio_tilegrid_get_transpose_xy(displayio_tilegrid_t *self);
void common_hal_displayio_tilegrid_set_transpose_xy(displayio_tilegrid_t *self, bool transpose_xy);
hv_obj_t common_hal_displayio_tilegrid_get_pixel_shader(displayio_tilegrid_t *self);
// A TilePaletteMapper is bound to this grid first (which may raise).
void common_hal_displayio_tilegrid_set_pixel_shader(displayio_tilegrid_t *self, hv_obj_t pixel_shader);
hv_obj_t common_hal_displayio_tilegrid_get_bitmap(displayio_tilegrid_t *self);
void common_hal_displayio_tilegrid_set_bitmap(displayio_tilegrid_t *self, hv_obj_t bitmap);
uint16_t common_hal_displayio_tilegrid_get_tile(displayio_tilegrid_t *self, uint16_t x, uint16_t y);
// ValueError "Tile index out of bounds" when tile_index >= tiles_in_bitmap.
void common_hal_displayio_tilegrid_set_tile(displayio_tilegrid_t *self, uint16_t x, uint16_t y, uint16_t tile_index);
void common_hal_displayio_tilegrid_set_top_left(displayio_tilegrid_t *self, uint16_t x, uint16_t y);
bool common_hal_displayio_tilegrid_contains(displayio_tilegrid_t *self, uint16_t x, uint16_t y);
void displayio_tilegrid_mark_tile_dirty(displayio_tilegrid_t *self, uint16_t x, uint16_t y);

// The layer operations of a scene.
bool displayio_tilegrid_fill_area(displayio_tilegrid_t *self, const _displayio_colorspace_t *colorspace,
    const displayio_area_t *area, uint32_t *mask, uint32_t *buffer);
const displayio_area_t *displayio_tilegrid_get_refresh_areas(displayio_tilegrid_t *self, const displayio_area_t *tail);
void displayio_tilegrid_finish_refresh(displayio_tilegrid_t *self);
void displayio_tilegrid_update_transform(displayio_tilegrid_t *self, const displayio_buffer_transform_t *transform);
void displayio_tilegrid_set_hidden_by_parent(displayio_tilegrid_t *self, bool hidden);
bool displayio_tilegrid_get_previous_area(displayio_tilegrid_t *self, displayio_area_t *area);
bool displayio_tilegrid_get_rendered_hidden(displayio_tilegrid_t *self);

// Stores native pixel k of a buffer that holds `row_width` pixels per row, packed as `colorspace` says.
void displayio_store_native_pixel(
    const _displayio_colorspace_t *colorspace, uint32_t *buffer, int32_t k, uint16_t row_width, uint32_t pixel);
