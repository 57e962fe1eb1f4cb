// Compositing a 240 x 240 RGB565 scene: a full-screen 8-bit bitmap through a 256-colour palette with a
// 32 x 32 sprite above it (a transparent palette entry), filled in the one-row bands a display refresh
// uses. Reports the time per frame beside the wire time of the frame's 115,200 pixel bytes at 32 MHz SPI,
// and beside the host CPython composing the same frame with list lookups (started by this program).
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include "py/gc.h"
#include "py/qstr.h"
#include "py/runtime.h"
#include "py/stackctrl.h"
#include "shared-bindings/displayio/Bitmap.h"
#include "shared-bindings/displayio/Group.h"
#include "shared-bindings/displayio/Palette.h"
#include "shared-bindings/displayio/TileGrid.h"
#include "shared-module/displayio/Bitmap.h"
#include "shared-module/displayio/Group.h"
#include "shared-module/displayio/Palette.h"
#include "shared-module/displayio/TileGrid.h"

namespace {

constexpr int side = 240;

double now_s() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

// The grid is a single tile as large as the whole bitmap, so the bitmap appears once with its top
// left corner at (x, y). The signed position is cast only to suit the constructor's parameter
// types.
displayio_tilegrid_t *make_grid(displayio_bitmap_t *b, displayio_palette_t *p, int16_t x, int16_t y) {
    displayio_tilegrid_t *g = hv_obj_malloc(displayio_tilegrid_t, &displayio_tilegrid_type);
    common_hal_displayio_tilegrid_construct(
        g, HV_OBJ_FROM_PTR(b), 1, 1, HV_OBJ_FROM_PTR(p), 1, 1, b->width, b->height, (uint16_t)x, (uint16_t)y, 0);
    return g;
}

// Runs as a separate Python program and prints one number, the milliseconds per frame, which main
// reads back. Its palettes hold finished RGB565 values and None stands for the transparent entry,
// so a frame is list lookups and stores alone. It builds the whole frame in one list, not in
// bands.
const char *python_reference = R"PY(
import time
side = 240
bitmap = [(x * 7 + y * 13) & 255 for y in range(side) for x in range(side)]
sprite = [(x + y) % 3 for y in range(32) for x in range(32)]
palette = [(((c * 3) >> 3) << 11 | ((c * 5 & 255) >> 2) << 5 | (c >> 3)) & 0xFFFF for c in range(256)]
sprite_palette = [None, 0xF800, 0x07E0]
def frame():
    out = [0] * (side * side)
    for i in range(side * side):
        out[i] = palette[bitmap[i]]
    for y in range(32):
        for x in range(32):
            c = sprite_palette[sprite[y * 32 + x]]
            if c is not None:
                out[(y + 100) * side + x + 100] = c
    return out
n, t = 0, 0.0
start = time.perf_counter()
while time.perf_counter() - start < 0.5:
    frame()
    n += 1
print((time.perf_counter() - start) / n * 1000)
)PY";

}  // namespace

int main() {
    static uint8_t heap[4 << 20] __attribute__((aligned(16)));
    int stack_top;
    hv_stack_set_top(&stack_top);
    hv_stack_set_limit(256 * 1024);
    static uint8_t pystack[4096] __attribute__((aligned(8)));
    qstr_init();
    // The heap has to exist before the first hv_obj_malloc below, since the bitmaps, palettes,
    // grids and the group are all allocated from it.
    gc_init(heap, heap + sizeof heap);
    hv_pystack_init(pystack, pystack + sizeof pystack);
    hv_init();

    displayio_bitmap_t *screen = hv_obj_malloc(displayio_bitmap_t, &displayio_bitmap_type);
    common_hal_displayio_bitmap_construct(screen, side, side, 8);
    for (int y = 0; y < side; y++) {
        for (int x = 0; x < side; x++) {
            // The pattern spreads neighbouring pixels over the palette: (10, 20) gives 70 + 260 =
            // 330, and 330 & 255 = 74. The mask keeps each value within the 256 palette entries.
            displayio_bitmap_write_pixel(screen, (int16_t)x, (int16_t)y, (uint32_t)((x * 7 + y * 13) & 255));
        }
    }
    displayio_palette_t *colors = hv_obj_malloc(displayio_palette_t, &displayio_palette_type);
    common_hal_displayio_palette_construct(colors, 256, false);
    for (uint32_t c = 0; c < 256; c++) {
        // The multiplication puts 3c, 5c and c into the red, green and blue bytes, so c = 16 gives
        // 0x305010. Larger values carry into the next byte, and the mask drops what leaves the
        // top: c = 100 gives 0x12DF464, stored as 0x2DF464.
        common_hal_displayio_palette_set_color(colors, c, c * 0x030501 & 0xFFFFFF);
    }
    displayio_bitmap_t *sprite = hv_obj_malloc(displayio_bitmap_t, &displayio_bitmap_type);
    // Two bits per pixel are enough for the three values 0, 1 and 2 written below.
    common_hal_displayio_bitmap_construct(sprite, 32, 32, 2);
    for (int y = 0; y < 32; y++) {
        for (int x = 0; x < 32; x++) {
            displayio_bitmap_write_pixel(sprite, (int16_t)x, (int16_t)y, (uint32_t)((x + y) % 3));
        }
    }
    displayio_palette_t *sprite_colors = hv_obj_malloc(displayio_palette_t, &displayio_palette_type);
    common_hal_displayio_palette_construct(sprite_colors, 3, false);
    common_hal_displayio_palette_set_color(sprite_colors, 1, 0xFF0000);
    common_hal_displayio_palette_set_color(sprite_colors, 2, 0x00FF00);
    // Entry 0 is given no colour because it is never shown: where (x + y) % 3 is 0, the background
    // has to come through, which makes the fill visit both layers there.
    common_hal_displayio_palette_make_transparent(sprite_colors, 0);

    displayio_group_t *root = hv_obj_malloc(displayio_group_t, &displayio_group_type);
    common_hal_displayio_group_construct(root, 1, 0, 0);
    common_hal_displayio_group_insert(root, 0, HV_OBJ_FROM_PTR(make_grid(screen, colors, 0, 0)));
    // The position (100, 100) matches the offsets in the Python reference, so both programs put
    // the sprite over the same background pixels.
    common_hal_displayio_group_insert(root, 1, HV_OBJ_FROM_PTR(make_grid(sprite, sprite_colors, 100, 100)));
    // The transform is passed down from the root once both grids are in the group, so that each
    // has its absolute position before the first fill.
    displayio_group_update_transform(root, &displayio_identity_transform);

    _displayio_colorspace_t cs = {};
    cs.depth = 16;
    cs.reverse_bytes_in_word = true;
    // One row per band: 256 pixels fit the refresh's 128-word buffer, fewer than two rows.
    uint32_t buffer[side / 2];
    // One bit per pixel of the band: 240 / 32 is 7 whole words, and the extra one covers the last
    // 16 pixels. The pixel buffer's 120 words hold 240 pixels of two bytes each.
    uint32_t mask[side / 32 + 1];
    auto frame = [&]() {
        for (int16_t y = 0; y < side; y++) {
            // The right and bottom edges are exclusive, so y to y + 1 is a single row.
            displayio_area_t band = {0, y, side, (int16_t)(y + 1), nullptr};
            for (uint32_t &w : buffer) {
                w = 0;
            }
            // A set bit marks a pixel that is already covered. Bits left from the previous row
            // would make the fill skip pixels of this one, so the mask is cleared for each band.
            for (uint32_t &w : mask) {
                w = 0;
            }
            displayio_group_fill_area(root, &cs, &band, mask, buffer);
        }
    };
    // One frame before the clock starts keeps first-use costs out of the average.
    frame();
    int frames = 0;
    double start = now_s();
    while (now_s() - start < 0.5) {
        frame();
        frames++;
    }
    // The clock is read again here, so the part of the last frame that ran past 0.5 s is counted
    // along with that frame.
    double ours_ms = (now_s() - start) / frames * 1000;

    double cpython_ms = -1;
    // Passing the script through the environment avoids quoting its newlines and brackets for the
    // shell, which does not parse the expanded text again. It must be set before popen, as the
    // child inherits the environment at that point.
    setenv("DISPLAYIO_FILL_BENCH_PY", python_reference, 1);
    FILE *py = popen("python3 -c \"$DISPLAYIO_FILL_BENCH_PY\"", "r");
    if (py != nullptr) {
        // popen succeeds even without python3, because it is the shell that starts. The missing
        // interpreter shows only as output with no number in it, and the figure stays at -1.
        if (fscanf(py, "%lf", &cpython_ms) != 1) {
            cpython_ms = -1;
        }
        pclose(py);
    }
    // 240 * 240 * 2 * 8 = 921,600 bits, which take 28.8 ms at 32 MHz.
    double wire_ms = side * side * 2 * 8 / 32e6 * 1000;
    printf(
        "240x240 RGB565 fill, 8-bit bitmap + sprite, one-row bands: %.2f ms per frame (%d frames)\n", ours_ms, frames);
    printf("wire time of the frame's %d pixel bytes at 32 MHz SPI: %.1f ms\n", side * side * 2, wire_ms);
    printf("host CPython composing the same frame with list lookups: %.2f ms per frame\n", cpython_ms);
    return 0;
}
