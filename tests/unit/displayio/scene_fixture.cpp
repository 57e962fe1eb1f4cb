/*
 * Builds displayio objects on the test heap and predicts, apart from the renderer, what a scene
 * made of them shows. SceneTest's helpers construct the objects and keep root registered with the
 * collector for the length of a test. SceneModel::pixel() walks its layers from the top down and
 * uses locate() to map a display pixel back to a grid pixel, then looks up tile, bitmap value and
 * colour. render() runs the real fill and returns values in the same form, RGB565 or -1, so the
 * two can be compared directly.
 */
#include "tests/unit/displayio/scene_fixture.h"

#include <math.h>

#include "py/runtime.h"
#include "py/stackctrl.h"
#include "shared-bindings/displayio/Bitmap.h"
#include "shared-bindings/displayio/Group.h"
#include "shared-bindings/displayio/Palette.h"
#include "shared-bindings/displayio/TileGrid.h"
#include "shared-bindings/tilepalettemapper/TilePaletteMapper.h"
#include "shared-module/displayio/colorspace.h"
#include "shared-module/tilepalettemapper/TilePaletteMapper.h"

void SceneTest::SetUp() {
    // The heap has to exist before the root group is allocated at the end of this method.
    HeapTest::SetUp();
    hv_pystack_init(pystack, pystack + sizeof pystack);
    hv_init();
    root = group(1, 0, 0);
    heap_test_roots()[0] = root;
}

void SceneTest::TearDown() {
    // The slot is cleared first, so it does not keep pointing at an object while the heap is taken
    // down.
    heap_test_roots()[0] = nullptr;
    HeapTest::TearDown();
}

displayio_bitmap_t *SceneTest::bitmap(uint16_t width, uint16_t height, uint32_t bits) {
    displayio_bitmap_t *b = hv_obj_malloc(displayio_bitmap_t, &displayio_bitmap_type);
    common_hal_displayio_bitmap_construct(b, width, height, bits);
    return b;
}

displayio_palette_t *SceneTest::palette(std::initializer_list<uint32_t> colors) {
    displayio_palette_t *p = hv_obj_malloc(displayio_palette_t, &displayio_palette_type);
    common_hal_displayio_palette_construct(p, (uint16_t)colors.size(), false);
    uint32_t i = 0;
    for (uint32_t c : colors) {
        common_hal_displayio_palette_set_color(p, i++, c);
    }
    return p;
}

displayio_tilegrid_t *SceneTest::grid(displayio_bitmap_t *b, displayio_palette_t *p, uint16_t width, uint16_t height,
    uint16_t tile_width, uint16_t tile_height, int16_t x, int16_t y) {
    displayio_tilegrid_t *g = hv_obj_malloc(displayio_tilegrid_t, &displayio_tilegrid_type);
    // Tile sizes must not be zero. The divisions drop partial tiles: a bitmap 20 pixels wide with
    // 8 pixel tiles gives 2 columns. Negative positions wrap in the cast, -3 being passed as
    // 65533.
    common_hal_displayio_tilegrid_construct(g, HV_OBJ_FROM_PTR(b), b->width / tile_width, b->height / tile_height,
        HV_OBJ_FROM_PTR(p), width, height, tile_width, tile_height, (uint16_t)x, (uint16_t)y, 0);
    return g;
}

displayio_group_t *SceneTest::group(uint32_t scale, int16_t x, int16_t y) {
    displayio_group_t *g = hv_obj_malloc(displayio_group_t, &displayio_group_type);
    common_hal_displayio_group_construct(g, scale, x, y);
    return g;
}

displayio_buffer_transform_t rotation_transform(int rotation, uint16_t width, uint16_t height) {
    displayio_buffer_transform_t t = {};
    t.dx = 1;
    t.dy = 1;
    t.scale = 1;
    switch (rotation) {
        case 0:
            break;
        case 180:
            t.mirror_x = t.mirror_y = true;
            break;
        case 270:
            t.transpose_xy = t.mirror_y = true;
            break;
        // Handles 90, and also whatever value the other cases do not name.
        default:
            t.transpose_xy = t.mirror_x = true;
            break;
    }
    // The core's area is the panel, W x H; the user sees H x W when transposed.
    if (t.mirror_x) {
        // A mirrored axis starts at its far edge and steps by -1: at 180 degrees and width 160,
        // display x 0 has its centre at (0.5 - 160) / -1 = 159.5.
        t.x = t.transpose_xy ? height : width;
        t.dx = -1;
    }
    if (t.mirror_y) {
        t.y = t.transpose_xy ? width : height;
        t.dy = -1;
    }
    t.width = width;
    t.height = height;
    return t;
}

uint16_t rgb565(uint32_t rgb) {
    uint32_t r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    // Keeps the top 5, 6 and 5 bits of the channels: 0xFF8040 gives 31, 32 and 8, packed as
    // 0xFC08.
    return (uint16_t)(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

bool SceneModel::locate(size_t n, int X, int Y, int *px, int *py) const {
    const Layer &layer = layers[n];
    const displayio_tilegrid_t *g = layer.grid;
    // Display pixel centre back to the root's user coordinates.
    const displayio_buffer_transform_t &t = root_transform;
    // Working with centres keeps results off pixel edges, so mirroring and flipping stay in range.
    // The transform's scale is not read; the mapping holds for the scale of 1 that
    // rotation_transform sets.
    double a = (X + 0.5 - t.x) / t.dx, b = (Y + 0.5 - t.y) / t.dy;
    double ux = t.transpose_xy ? b : a, uy = t.transpose_xy ? a : b;
    for (const displayio_group_t *gr : layer.groups) {
        ux = (ux - gr->x) / gr->scale;
        uy = (uy - gr->y) / gr->scale;
    }
    double u = ux - g->x, v = uy - g->y;
    double fx = g->transpose_xy ? v : u, fy = g->transpose_xy ? u : v;
    // Flips are undone after the transposition, in the grid's own axes: with a width of 8, 0.5
    // becomes 7.5, which is pixel 7.
    if (g->flip_x) {
        fx = g->pixel_width - fx;
    }
    if (g->flip_y) {
        fy = g->pixel_height - fy;
    }
    // Tested before rounding down, and px and py are written only on success.
    if (fx < 0 || fy < 0 || fx >= g->pixel_width || fy >= g->pixel_height) {
        return false;
    }
    *px = (int)floor(fx);
    *py = (int)floor(fy);
    return true;
}

int32_t SceneModel::pixel(int X, int Y) const {
    // The top layer is tried first. Counting down this way also copes with an empty list, where n
    // is unsigned and starts at 0.
    for (size_t n = layers.size(); n-- > 0;) {
        const Layer &layer = layers[n];
        const displayio_tilegrid_t *g = layer.grid;
        bool hidden = g->hidden;
        for (const displayio_group_t *gr : layer.groups) {
            hidden = hidden || gr->hidden;
        }
        int px, py;
        if (hidden || !locate(n, X, Y, &px, &py)) {
            continue;
        }
        // The top left tile scrolls the grid with wrap-around: with 16 pixel tiles, 4 columns and
        // top_left_x 3, px 35 lies in column (2 + 3) % 4 = 1.
        int cx = (px / g->tile_width + g->top_left_x) % g->width_in_tiles;
        int cy = (py / g->tile_height + g->top_left_y) % g->height_in_tiles;
        int tile = common_hal_displayio_tilegrid_get_tile((displayio_tilegrid_t *)g, (uint16_t)cx, (uint16_t)cy);
        int sx = (tile % g->bitmap_width_in_tiles) * g->tile_width + px % g->tile_width;
        int sy = (tile / g->bitmap_width_in_tiles) * g->tile_height + py % g->tile_height;
        uint32_t value = common_hal_displayio_bitmap_get_pixel(
            (displayio_bitmap_t *)HV_OBJ_TO_PTR(g->bitmap), (int16_t)sx, (int16_t)sy);
        const displayio_palette_t *p = (const displayio_palette_t *)HV_OBJ_TO_PTR(g->pixel_shader);
        // An undrawn value lets the layer below show through.
        if (value >= p->color_count || p->colors[value].transparent) {
            continue;
        }
        return rgb565(p->colors[value].rgb888);
    }
    return -1;
}

std::vector<int32_t> render(displayio_group_t *root, const displayio_area_t &area) {
    _displayio_colorspace_t cs = {};
    cs.depth = 16;
    size_t n = displayio_area_size(&area);
    // The fill takes the buffer as 32-bit words, so the spare entries leave room when n is odd.
    std::vector<uint16_t> buffer(n + 2, 0);
    std::vector<uint32_t> mask(n / 32 + 2, 0);
    displayio_group_fill_area(root, &cs, &area, mask.data(), (uint32_t *)buffer.data());
    std::vector<int32_t> out(n);
    for (size_t k = 0; k < n; k++) {
        // Mask bit k says whether pixel k was drawn: k 37 is bit 5 of word 1.
        out[k] = (mask[k / 32] >> (k % 32)) & 1 ? buffer[k] : -1;
    }
    return out;
}
