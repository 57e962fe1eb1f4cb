// bitmaptools on bitmaps that Python code cannot make: read-only ones over constant words, which refuse
// every drawing and keep their data, and 32-bit ones, which keep all 32 bits of a value. The dirty
// rectangle each operation leaves is checked against rectangles worked out by hand from the operation's
// rule, and a flood fill that finds an interrupt pending after its first pixel stops there without marking
// anything dirty.
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <functional>
#include <vector>

#include "py/objexcept.h"
#include "py/objstr.h"
#include "py/runtime.h"
#include "py/hal.h"
#include "py/state.h"
#include "shared-bindings/displayio/Bitmap.h"
#include "shared-module/bitmaptools/__init__.h"
#include "supervisor/background_callback.h"
#include "tests/unit/displayio/scene_fixture.h"

// Runs the bitmaptools functions on bitmaps the fixture allocates, then compares the pixels read
// back, the type raised or the dirty area left behind. Objects a test still needs are stored in
// slots of heap_test_roots: 1 for the destination bitmap, 2 for a source bitmap, 3 for the file
// being read. The tests with many operations hold them as lambdas in a table and run them in one
// loop, with a trace naming the failing entry. The dirty area has to be reset before an operation,
// or the rectangle compared would not be that operation's alone.
extern const hv_obj_type_t hv_type_bytesio;

namespace {

constexpr bitmaptools_skip_t no_skip = {false, 0};

// Slot 3 holds one file at a time, so a second call drops the first from the roots. Callers finish
// reading one file before they ask for the next.
hv_obj_t bytes_file(std::vector<uint8_t> data) {
    hv_obj_t b = hv_obj_new_bytes(data.data(), data.size());
    hv_obj_t file = hv_call_function_1(HV_OBJ_FROM_PTR(&hv_type_bytesio), b);
    heap_test_roots()[3] = HV_OBJ_TO_PTR(file);
    return file;
}

class Tools : public SceneTest {
protected:
    // The slots are emptied before the base class tears the scene down, so none of them still
    // names an object of this test afterwards.
    void TearDown() override {
        heap_test_roots()[1] = heap_test_roots()[2] = heap_test_roots()[3] = nullptr;
        SceneTest::TearDown();
    }
    // Stores the new bitmap in a root slot, replacing what was there. A test that needs two
    // bitmaps at once must give them different slots, which is why sources are made with slot 2.
    displayio_bitmap_t *kept(uint16_t w, uint16_t h, uint32_t bits, int slot = 1) {
        displayio_bitmap_t *b = bitmap(w, h, bits);
        heap_test_roots()[slot] = b;
        return b;
    }
};

TEST_F(Tools, ReadOnlyBitmapRefusesEveryDrawingAndKeepsItsData) {
    // 8 x 4 pixels of 8 bits: two words per row.
    static uint32_t words[8] = {0x03020100, 0x07060504, 0x0B0A0908, 0x0F0E0D0C, 1, 2, 3, 4};
    // A copy taken before any drawing, to compare against after each operation.
    uint32_t saved[8];
    memcpy(saved, words, sizeof words);
    displayio_bitmap_t *ro = hv_obj_malloc(displayio_bitmap_t, &displayio_bitmap_type);
    common_hal_displayio_bitmap_construct_from_buffer(ro, 8, 4, 8, words, true);
    heap_test_roots()[1] = ro;
    displayio_bitmap_t *src = kept(3, 3, 8, 2);
    // One byte for each of the 8 x 4 pixels, as arrayblit is called with an element size of 1. The
    // file below likewise holds 32 bytes, enough for the whole bitmap.
    static const uint8_t data[32] = {};
    displayio_area_t rect = {0, 0, 8, 4, nullptr};
    displayio_area_t src_rect = {0, 0, 3, 3, nullptr};
    hv_obj_t file = bytes_file(std::vector<uint8_t>(32, 7));
    // Arguments are otherwise usable, so the read-only state is what each call has to refuse. The
    // second line, from (-9, -9) to (-1, -2), lies wholly outside the bitmap: the refusal must
    // come even where no pixel would be written.
    const std::vector<std::function<void()>> ops = {
        [&] { common_hal_bitmaptools_fill_region(ro, 0, 0, 2, 2, 9); },
        [&] { common_hal_bitmaptools_draw_line(ro, 0, 0, 5, 3, 9); },
        [&] { common_hal_bitmaptools_draw_line(ro, -9, -9, -1, -2, 9); },
        [&] { common_hal_bitmaptools_draw_circle(ro, 4, 2, 1, 9); },
        [&] { common_hal_bitmaptools_boundary_fill(ro, 1, 1, 99, BITMAPTOOLS_REPLACE_FOUND); },
        [&] { common_hal_bitmaptools_replace_color(ro, 5, 9); },
        [&] { common_hal_bitmaptools_blit(ro, src, 1, 1, &src_rect, no_skip, no_skip); },
        [&] { common_hal_bitmaptools_rotozoom(ro, 4, 2, &rect, src, 1, 1, &src_rect, 0.0f, 1.0f, no_skip); },
        [&] { common_hal_bitmaptools_arrayblit(ro, data, 1, &rect, no_skip); },
        [&] { common_hal_bitmaptools_readinto(ro, file, 8, 1, false, false, false); },
        [&] {
            // The read-only bitmap is both destination and source here.
            common_hal_bitmaptools_dither(ro, ro, displayio_colorspace_t::L8, bitmaptools_dither_algorithm_t::Atkinson);
        },
    };
    for (size_t i = 0; i < ops.size(); i++) {
        SCOPED_TRACE(i);
        // The words are compared after every operation, not once at the end, so a write is traced
        // to the entry that made it.
        EXPECT_EQ(raised_by(ops[i]), &hv_type_RuntimeError);
        EXPECT_EQ(memcmp(words, saved, sizeof words), 0);
    }
}

TEST_F(Tools, ThirtyTwoBitBitmapsKeepWholeValues) {
    displayio_bitmap_t *b = kept(2, 1, 32);
    // At 24 bits a pixel, six bytes make one row of two pixels. The first byte of each group is
    // the most significant: 1, 2, 3 reads as 0x010203.
    common_hal_bitmaptools_readinto(b, bytes_file({1, 2, 3, 4, 5, 6}), 24, 1, false, false, false);
    EXPECT_EQ(common_hal_displayio_bitmap_get_pixel(b, 0, 0), 0x010203u);
    EXPECT_EQ(common_hal_displayio_bitmap_get_pixel(b, 1, 0), 0x040506u);
    // Little-endian elements, or big-endian ones with their bytes exchanged.
    common_hal_bitmaptools_readinto(
        b, bytes_file({0xEF, 0xBE, 0xAD, 0xDE, 0x12, 0x34, 0x56, 0x78}), 32, 4, false, true, false);
    // The bytes EF BE AD DE are 0xDEADBEEF as a little-endian word; with the exchange asked for,
    // the pixel is 0xEFBEADDE.
    EXPECT_EQ(common_hal_displayio_bitmap_get_pixel(b, 0, 0), 0xEFBEADDEu);
    EXPECT_EQ(common_hal_displayio_bitmap_get_pixel(b, 1, 0), 0x12345678u);
    // Both values have the top bit set, so a value cut to 31 bits or fewer would show.
    const uint32_t values[2] = {0xFFFFFFFFu, 0x80000001u};
    displayio_area_t rect = {0, 0, 2, 1, nullptr};
    common_hal_bitmaptools_arrayblit(b, values, 4, &rect, no_skip);
    EXPECT_EQ(common_hal_displayio_bitmap_get_pixel(b, 0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(common_hal_displayio_bitmap_get_pixel(b, 1, 0), 0x80000001u);
    // Old and new colour differ only in the lowest bit, and the old one has all 32 bits set.
    common_hal_bitmaptools_replace_color(b, 0xFFFFFFFFu, 0xFFFFFFFEu);
    EXPECT_EQ(common_hal_displayio_bitmap_get_pixel(b, 0, 0), 0xFFFFFFFEu);
    common_hal_bitmaptools_fill_region(b, 0, 0, 2, 1, 0xA5A5A5A5u);
    EXPECT_EQ(common_hal_displayio_bitmap_get_pixel(b, 1, 0), 0xA5A5A5A5u);
}

// The wanted rectangle is half open: x2 and y2 are one past the last column and row. A line from
// (2, 3) to (8, 1) touches x 2 .. 8 and y 1 .. 3, hence {2, 1, 9, 4}.
struct Dirty {
    const char *what;
    std::function<void(displayio_bitmap_t *)> op;
    displayio_area_t want;
};

TEST_F(Tools, EachOperationMarksWhatItMayChange) {
    displayio_bitmap_t *src = kept(4, 4, 4, 2);
    displayio_area_t src_rect = {0, 0, 4, 3, nullptr};
    displayio_area_t src_all = {0, 0, 4, 4, nullptr};
    displayio_area_t dest_all = {0, 0, 20, 10, nullptr};
    // The corners (1, 1), (5, 8) and (12, 3) span x 1 .. 12 and y 1 .. 8. The polygon call passes
    // 2 as the size of an int16_t element and 3 as the number of points.
    static const int16_t xs[3] = {1, 5, 12}, ys[3] = {1, 8, 3};
    static const uint8_t data[9] = {};
    // Rectangles are clipped to the 20 x 10 bitmap. The circle at (18, 2) with radius 4 spans x 14
    // .. 22 and y -2 .. 6, which leaves {14, 0, 20, 7}. The fill gets its corners in reverse, (7,
    // 8) then (3, 2), and must put them in order; its far edge is already exclusive. The clipped
    // line marks the box of its end points, not just the pixels it crosses.
    const std::vector<Dirty> cases = {
        {"line", [](auto *b) { common_hal_bitmaptools_draw_line(b, 2, 3, 8, 1, 1); }, {2, 1, 9, 4, nullptr}},
        {"clipped line", [](auto *b) { common_hal_bitmaptools_draw_line(b, -5, -5, 30, 4, 1); },
            {0, 0, 20, 5, nullptr}},
        {"fill", [](auto *b) { common_hal_bitmaptools_fill_region(b, 7, 8, 3, 2, 1); }, {3, 2, 7, 8, nullptr}},
        {"circle", [](auto *b) { common_hal_bitmaptools_draw_circle(b, 18, 2, 4, 1); }, {14, 0, 20, 7, nullptr}},
        {"polygon", [](auto *b) { common_hal_bitmaptools_draw_polygon(b, xs, ys, 2, 3, 1, true); },
            {1, 1, 13, 9, nullptr}},
        {"blit", [&](auto *b) { common_hal_bitmaptools_blit(b, src, 17, 8, &src_rect, no_skip, no_skip); },
            {17, 8, 20, 10, nullptr}},
        {"flood", [](auto *b) { common_hal_bitmaptools_boundary_fill(b, 3, 3, 1, BITMAPTOOLS_REPLACE_FOUND); },
            {0, 0, 20, 10, nullptr}},
        {"recolour",
            [](auto *b) {
                // Two separate pixels of the old colour: the dirty area must be the one box around
                // both, x 2 .. 5 and y 2 .. 7.
                displayio_bitmap_write_pixel(b, 2, 2, 3);
                displayio_bitmap_write_pixel(b, 5, 7, 3);
                common_hal_bitmaptools_replace_color(b, 3, 1);
            },
            {2, 2, 6, 8, nullptr}},
        {"arrayblit",
            [](auto *b) {
                displayio_area_t r = {1, 2, 4, 5, nullptr};
                common_hal_bitmaptools_arrayblit(b, data, 1, &r, no_skip);
            },
            {1, 2, 4, 5, nullptr}},
        // (px, py) = (2, 2) at (10, 5): the source's corners land at x 8 .. 12, y 3 .. 7.
        {"rotozoom",
            [&](auto *b) {
                common_hal_bitmaptools_rotozoom(b, 10, 5, &dest_all, src, 2, 2, &src_all, 0.0f, 1.0f, no_skip);
            },
            {8, 3, 13, 8, nullptr}},
        {"readinto",
            [](auto *b) {
                common_hal_bitmaptools_readinto(b, bytes_file(std::vector<uint8_t>(200)), 8, 1, false, false, false);
            },
            {0, 0, 20, 10, nullptr}},
    };
    for (const Dirty &c : cases) {
        SCOPED_TRACE(c.what);
        displayio_bitmap_t *b = kept(20, 10, 8);
        // Clears the dirty state of the new bitmap, so that what is read below comes from the
        // operation alone.
        displayio_bitmap_finish_refresh(b);
        c.op(b);
        EXPECT_EQ(b->dirty_area.x1, c.want.x1);
        EXPECT_EQ(b->dirty_area.y1, c.want.y1);
        EXPECT_EQ(b->dirty_area.x2, c.want.x2);
        EXPECT_EQ(b->dirty_area.y2, c.want.y2);
    }
}

void interrupt(void *) {
    // Any non-null word stands for the exception here; the fill only asks whether one is pending.
    HV_STATE_THREAD(hv_pending_exception) = HV_OBJ_FROM_WORD(0x1000);
}

TEST_F(Tools, FloodFillStopsAtAPendingInterruptWithoutMarkingDirty) {
    displayio_bitmap_t *b = kept(30, 20, 1);
    displayio_bitmap_finish_refresh(b);
    // The callback is queued before the fill and runs when the fill lets background work run, so
    // the interrupt turns up in the middle of it. The record lives on this stack frame and must
    // outlast the fill.
    background_callback_t cb{};
    background_callback_add(&cb, interrupt, nullptr);
    common_hal_bitmaptools_boundary_fill(b, 10, 10, 1, BITMAPTOOLS_REPLACE_FOUND);
    EXPECT_TRUE(hv_hal_is_interrupted());
    // The pending word is not a real exception object, so it is removed before anything could try
    // to raise it.
    HV_STATE_THREAD(hv_pending_exception) = HV_OBJ_NULL;
    // Pixels are 1 bit wide, so the sum of their values is the number filled.
    int filled = 0;
    for (int16_t y = 0; y < 20; y++) {
        for (int16_t x = 0; x < 30; x++) {
            filled += (int)common_hal_displayio_bitmap_get_pixel(b, x, y);
        }
    }
    EXPECT_EQ(filled, 1);
    EXPECT_EQ(common_hal_displayio_bitmap_get_pixel(b, 10, 10), 1u);
    // An area with x1 equal to x2 has no width, which is how an unmarked bitmap looks.
    EXPECT_EQ(b->dirty_area.x1, b->dirty_area.x2) << "an interrupted fill marked its pixels";
}

}  // namespace
