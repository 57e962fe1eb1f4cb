// A running interpreter for building scenes from the native records, and an independent model of what a
// scene shows: each display pixel's centre is mapped back through the rotation, the groups' offsets and
// scales, the grid's position, transposition and flips to a grid pixel, then to its tile, bitmap value and
// palette colour. Nothing of the firmware's fill walk is reused.
#pragma once

#include <gtest/gtest.h>

#include <stdint.h>

#include <vector>

#include "shared-module/displayio/Bitmap.h"
#include "shared-module/displayio/Group.h"
#include "shared-module/displayio/Palette.h"
#include "shared-module/displayio/TileGrid.h"
#include "tests/unit/heap/heap_fixture.h"

class SceneTest : public HeapTest {
protected:
    void SetUp() override;
    void TearDown() override;
    alignas(8) uint8_t pystack[4096];

    // Objects made here stay alive while the root group (kept as a collector root) reaches them.
    displayio_bitmap_t *bitmap(uint16_t width, uint16_t height, uint32_t bits);
    displayio_palette_t *palette(std::initializer_list<uint32_t> colors);
    displayio_tilegrid_t *grid(displayio_bitmap_t *bitmap, displayio_palette_t *palette, uint16_t width,
        uint16_t height, uint16_t tile_width, uint16_t tile_height, int16_t x, int16_t y);
    displayio_group_t *group(uint32_t scale, int16_t x, int16_t y);
    displayio_group_t *root = nullptr;
};

// The display's root transform for a rotation, as the display core sets it up for a W x H panel.
displayio_buffer_transform_t rotation_transform(int rotation, uint16_t width, uint16_t height);

// RGB565 of an RGB888 colour, written from the bit layout of the format.
uint16_t rgb565(uint32_t rgb);

// What one display pixel shows: -1 when no layer draws it.
struct SceneModel {
    struct Layer {
        displayio_tilegrid_t *grid;
        std::vector<displayio_group_t *> groups;  // outermost first, the root included
    };
    std::vector<Layer> layers;  // bottom first
    displayio_buffer_transform_t root_transform;
    int32_t pixel(int X, int Y) const;
    // The pixel of layer n's grid whose area holds display pixel (X, Y)'s centre; false when none does.
    bool locate(size_t n, int X, int Y, int *px, int *py) const;
    // The bounding box of the display pixels that show grid pixels for which `pick(px, py)` holds.
    template <typename F>
    displayio_area_t box(size_t n, int width, int height, F pick) const {
        displayio_area_t a = {INT16_MAX, INT16_MAX, INT16_MIN, INT16_MIN, nullptr};
        for (int Y = 0; Y < height; Y++) {
            for (int X = 0; X < width; X++) {
                int px, py;
                if (locate(n, X, Y, &px, &py) && pick(px, py)) {
                    a.x1 = (int16_t)(X < a.x1 ? X : a.x1);
                    a.y1 = (int16_t)(Y < a.y1 ? Y : a.y1);
                    a.x2 = (int16_t)(X + 1 > a.x2 ? X + 1 : a.x2);
                    a.y2 = (int16_t)(Y + 1 > a.y2 ? Y + 1 : a.y2);
                }
            }
        }
        return a;
    }
};

// The firmware's picture of `area`: RGB565 values, -1 where no pixel was drawn.
std::vector<int32_t> render(displayio_group_t *root, const displayio_area_t &area);
