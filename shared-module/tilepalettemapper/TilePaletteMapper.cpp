// Binding a mapper to its grid, the per-tile mappings, and shading through them.
#include "shared-module/tilepalettemapper/TilePaletteMapper.h"

#include "py/misc.h"
#include "py/runtime.h"
#include "shared-bindings/displayio/Palette.h"
#include "shared-module/displayio/shader.h"

// Recolours a tile grid tile by tile: each tile has its own table that turns a bitmap value into
// the value handed to the wrapped shader. A mapper starts without grid or tables; binding, allowed
// once, allocates the tables and copies the grid's size. Callers edit a table through the pointer
// they are given and then report the change, which marks that tile of the grid dirty. Drawing
// picks the table by tile position and colours the mapped value with the wrapped shader.
void common_hal_tilepalettemapper_tilepalettemapper_construct(
    tilepalettemapper_tilepalettemapper_t *self, hv_obj_t pixel_shader, uint16_t input_color_count) {
    self->pixel_shader = pixel_shader;
    self->tilegrid = hv_const_none;
    self->width_in_tiles = 0;
    self->height_in_tiles = 0;
    self->input_color_count = input_color_count;
    self->tile_mappings = nullptr;
}

void tilepalettemapper_tilepalettemapper_bind(tilepalettemapper_tilepalettemapper_t *self, hv_obj_t grid) {
    if (self->tilegrid != hv_const_none) {
        hv_raise_RuntimeError(HV_ERROR_TEXT("TilePaletteMapper may only be bound to a TileGrid once"));
    }
    const displayio_tilegrid_t *tg = (const displayio_tilegrid_t *)HV_OBJ_TO_PTR(grid);
    size_t tiles = (size_t)tg->width_in_tiles * tg->height_in_tiles;
    bool identity = hv_obj_is_type(self->pixel_shader, &displayio_palette_type);
    // Everything is allocated before the mapper records the grid, so a MemoryError leaves it unbound.
    uint32_t **mappings = (uint32_t **)m_malloc(m_array_size(sizeof(uint32_t *), tiles));
    for (size_t i = 0; i < tiles; i++) {
        // Each tile gets a table of its own, so editing one tile leaves the others as they were.
        uint32_t *m = (uint32_t *)m_malloc_without_collect(m_array_size(sizeof(uint32_t), self->input_color_count));
        for (uint32_t j = 0; identity && j < self->input_color_count; j++) {
            m[j] = j;
        }
        mappings[i] = m;
    }
    self->tile_mappings = mappings;
    self->width_in_tiles = tg->width_in_tiles;
    self->height_in_tiles = tg->height_in_tiles;
    self->tilegrid = grid;
}

uint16_t common_hal_tilepalettemapper_tilepalettemapper_get_width(tilepalettemapper_tilepalettemapper_t *self) {
    return self->width_in_tiles;
}

uint16_t common_hal_tilepalettemapper_tilepalettemapper_get_height(tilepalettemapper_tilepalettemapper_t *self) {
    return self->height_in_tiles;
}

hv_obj_t common_hal_tilepalettemapper_tilepalettemapper_get_pixel_shader(tilepalettemapper_tilepalettemapper_t *self) {
    return self->pixel_shader;
}

hv_obj_t common_hal_tilepalettemapper_tilepalettemapper_get_tilegrid(tilepalettemapper_tilepalettemapper_t *self) {
    return self->tilegrid;
}

uint32_t *common_hal_tilepalettemapper_tilepalettemapper_get_mapping(
    tilepalettemapper_tilepalettemapper_t *self, uint16_t x, uint16_t y) {
    // Row-major: in a grid 4 tiles wide, tile (1, 2) has table 2 * 4 + 1 = 9. The cast keeps the
    // product of two 16-bit numbers from overflowing int.
    return self->tile_mappings[(size_t)y * self->width_in_tiles + x];
}

void tilepalettemapper_tilepalettemapper_mapping_changed(
    tilepalettemapper_tilepalettemapper_t *self, uint16_t x, uint16_t y) {
    // Needs a bound mapper, because the stored object is used as a grid without a test for None.
    displayio_tilegrid_mark_tile_dirty((displayio_tilegrid_t *)HV_OBJ_TO_PTR(self->tilegrid), x, y);
}

void tilepalettemapper_tilepalettemapper_get_color(tilepalettemapper_tilepalettemapper_t *self,
    const _displayio_colorspace_t *colorspace, const displayio_input_pixel_t *input_pixel,
    displayio_output_pixel_t *output_color, uint16_t cx, uint16_t cy) {
    // An unbound mapper has size 0, so every position passes this test and the null table pointer
    // is never followed.
    if (cx >= self->width_in_tiles || cy >= self->height_in_tiles) {
        displayio_shader_apply(self->pixel_shader, colorspace, input_pixel, output_color);
        return;
    }
    if (input_pixel->pixel >= self->input_color_count) {
        output_color->opaque = false;  // a value without a mapping entry is not drawn
        return;
    }
    // With a table of 0, 5, 2 the bitmap value 1 reaches the wrapped shader as 5.
    displayio_input_pixel_t mapped = {};
    mapped.pixel = self->tile_mappings[(size_t)cy * self->width_in_tiles + cx][input_pixel->pixel];
    displayio_shader_apply(self->pixel_shader, colorspace, &mapped, output_color);
}
