// Tile palette mappers: a Palette or ColorConverter wrapped so that every tile of the grid the mapper is
// bound to maps bitmap values through its own table before the wrapped shader colours them.
#pragma once

#include "py/obj.h"
#include "shared-module/displayio/TileGrid.h"
#include "shared-module/displayio/colorspace.h"

typedef struct tilepalettemapper_tilepalettemapper_t {
    hv_obj_base_t base;
    hv_obj_t pixel_shader;    // the wrapped Palette or ColorConverter
    hv_obj_t tilegrid;        // None until bound
    uint16_t width_in_tiles;  // copied from the grid at binding; 0 until then
    uint16_t height_in_tiles;
    uint16_t input_color_count;
    // width * height pointers (a scanned block), row-major, each to input_color_count output values (a block
    // the collector does not scan).
    uint32_t **tile_mappings;
} tilepalettemapper_tilepalettemapper_t;

void common_hal_tilepalettemapper_tilepalettemapper_construct(
    tilepalettemapper_tilepalettemapper_t *self, hv_obj_t pixel_shader, uint16_t input_color_count);
// RuntimeError "TilePaletteMapper may only be bound to a TileGrid once" when bound already. The mapping
// of each tile starts as the identity for a palette and as 0 for a colour converter.
void tilepalettemapper_tilepalettemapper_bind(tilepalettemapper_tilepalettemapper_t *self, hv_obj_t grid);
uint16_t common_hal_tilepalettemapper_tilepalettemapper_get_width(tilepalettemapper_tilepalettemapper_t *self);
uint16_t common_hal_tilepalettemapper_tilepalettemapper_get_height(tilepalettemapper_tilepalettemapper_t *self);
hv_obj_t common_hal_tilepalettemapper_tilepalettemapper_get_pixel_shader(tilepalettemapper_tilepalettemapper_t *self);
hv_obj_t common_hal_tilepalettemapper_tilepalettemapper_get_tilegrid(tilepalettemapper_tilepalettemapper_t *self);
// The mapping of tile (x, y), input_color_count entries; the position must lie inside the bound grid.
uint32_t *common_hal_tilepalettemapper_tilepalettemapper_get_mapping(
    tilepalettemapper_tilepalettemapper_t *self, uint16_t x, uint16_t y);
// After entries of tile (x, y)'s mapping were replaced: marks the grid's tile dirty.
void tilepalettemapper_tilepalettemapper_mapping_changed(
    tilepalettemapper_tilepalettemapper_t *self, uint16_t x, uint16_t y);

// The shader entry point: (cx, cy) is the tile column and row the pixel comes from.
void tilepalettemapper_tilepalettemapper_get_color(tilepalettemapper_tilepalettemapper_t *self,
    const _displayio_colorspace_t *colorspace, const displayio_input_pixel_t *input_pixel,
    displayio_output_pixel_t *output_color, uint16_t cx, uint16_t cy);
