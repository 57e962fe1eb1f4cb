// What a refresh is told to redraw: the rectangles tile grids and groups report after each kind of change,
// in display coordinates through a scaled group under a mirrored root, checked against the display pixels
// the scene model says the change touches.
#include <gtest/gtest.h>

#include <vector>

#include "shared-module/displayio/Group.h"
#include "shared-module/displayio/TileGrid.h"
#include "tests/unit/displayio/scene_fixture.h"

namespace {

constexpr int panel_w = 48, panel_h = 40;

struct Rect {
    int x1, y1, x2, y2;
    bool operator==(const Rect &o) const = default;
};

// Lets a failed comparison print the four edges in place of raw bytes.
std::ostream &operator<<(std::ostream &os, const Rect &r) {
    return os << "(" << r.x1 << ", " << r.y1 << ", " << r.x2 << ", " << r.y2 << ")";
}

// Copies only the edges and leaves out the link to the next area, so rectangles compare by
// position alone.
Rect rect(const displayio_area_t &a) { return {a.x1, a.y1, a.x2, a.y2}; }

class RefreshAreas : public SceneTest {
protected:
    // Builds a 12 by 6 grid inside a group scaled by 2, under a root turned by 180 degrees. On the
    // 48 by 40 panel it covers x 17 to 41 and y 24 to 36. The horizontal flip makes a tile's place
    // on the display differ from its place in the grid.
    void SetUp() override {
        SceneTest::SetUp();
        tiles = bitmap(12, 6, 4);
        colors = palette({0x000000, 0xFF0000, 0x00FF00});
        main = grid(tiles, colors, 3, 2, 4, 3, 2, 1);
        common_hal_displayio_tilegrid_set_flip_x(main, true);
        scaled = group(2, 3, 2);
        common_hal_displayio_group_insert(root, 0, HV_OBJ_FROM_PTR(scaled));
        common_hal_displayio_group_insert(scaled, 0, HV_OBJ_FROM_PTR(main));
        transform = rotation_transform(180, panel_w, panel_h);
        displayio_group_update_transform(root, &transform);
        // The model works from the same transform as the root; with a different one, the expected
        // rectangles would not be comparable.
        model.root_transform = transform;
        model.layers = {{main, {root, scaled}}};
    }

    // The areas of one refresh, then the refresh finished.
    std::vector<Rect> refresh() {
        std::vector<Rect> out;
        // The areas are copied while the list is walked, before the refresh is finished, because
        // finishing resets the state they describe. Their order is kept, and one test depends on
        // it.
        for (const displayio_area_t *a = displayio_group_get_refresh_areas(root, nullptr); a != nullptr; a = a->next) {
            out.push_back(rect(*a));
        }
        displayio_group_finish_refresh(root);
        return out;
    }

    Rect whole_grid() const {
        // The predicate accepts all the pixels of layer 0, so the box is the full extent of the
        // grid on the display.
        return rect(model.box(0, panel_w, panel_h, [](int, int) { return true; }));
    }

    displayio_bitmap_t *tiles = nullptr;
    displayio_palette_t *colors = nullptr;
    displayio_tilegrid_t *main = nullptr;
    displayio_group_t *scaled = nullptr;
    displayio_buffer_transform_t transform;
    SceneModel model;
};

TEST_F(RefreshAreas, ANewGridIsDrawnWholeOnceAndThenNothing) {
    EXPECT_EQ(refresh(), std::vector<Rect>{whole_grid()});
    EXPECT_TRUE(refresh().empty());
}

TEST_F(RefreshAreas, ASetTileRedrawsThatTilesDisplayRectangle) {
    // A new grid is due for a full redraw; this first refresh uses that up, so that the next one
    // shows only the change being tested.
    refresh();
    common_hal_displayio_tilegrid_set_tile(main, 2, 1, 3);
    // The tile in column 2, row 1 holds grid pixels 8 to 11 by 3 to 5. The model carries them
    // through flip, scale and rotation to an 8 by 6 display rectangle.
    Rect want = rect(model.box(0, panel_w, panel_h, [](int px, int py) { return px / 4 == 2 && py / 3 == 1; }));
    EXPECT_EQ(refresh(), std::vector<Rect>{want});
}

// Twice the grid's area is measured on the display: this grid is scaled by 2.
TEST_F(RefreshAreas, AMoveOfAFewPixelsIsOneRectangleAndALongJumpTwo) {
    refresh();
    Rect before = whole_grid();
    // One step of x is two display pixels, so old and new place together span 26 by 12, or 312
    // pixels, which is less than the 576 of two separate grids.
    common_hal_displayio_tilegrid_set_x(main, 3);
    model.layers[0].grid = main;
    Rect after = whole_grid();
    Rect both = {std::min(before.x1, after.x1), std::min(before.y1, after.y1), std::max(before.x2, after.x2),
        std::max(before.y2, after.y2)};
    EXPECT_EQ(refresh(), std::vector<Rect>{both});
    before = after;
    // Twelve steps of y are 24 display pixels, twice the grid's height. A joint rectangle would
    // cover 24 by 36, or 864 pixels, so the two places are reported apart, the new one first.
    common_hal_displayio_tilegrid_set_y(main, 13);
    after = whole_grid();
    EXPECT_EQ(refresh(), (std::vector<Rect>{after, before}));
}

TEST_F(RefreshAreas, AChangedBitmapRedrawsTheWholeGridOfAMultiTileBitmap) {
    refresh();
    // The pixel belongs to a single tile of the bitmap, yet the full grid is expected, since the
    // dirty rectangle is not traced to the cells that show it.
    common_hal_displayio_bitmap_set_pixel(tiles, 5, 4, 1);
    EXPECT_EQ(refresh(), std::vector<Rect>{whole_grid()});
    EXPECT_TRUE(refresh().empty()) << "the bitmap's dirty area was emptied by the refresh";
}

TEST_F(RefreshAreas, ASingleTileGridRedrawsOnlyTheBitmapsDirtyRectangle) {
    displayio_bitmap_t *sprite_bitmap = bitmap(7, 5, 2);
    displayio_tilegrid_t *sprite = grid(sprite_bitmap, colors, 1, 1, 7, 5, 10, 9);
    common_hal_displayio_tilegrid_set_flip_y(sprite, true);
    common_hal_displayio_tilegrid_set_transpose_xy(sprite, true);
    common_hal_displayio_group_insert(scaled, 1, HV_OBJ_FROM_PTR(sprite));
    model.layers.push_back({sprite, {root, scaled}});
    refresh();
    // The two pixels join into one dirty rectangle of 2 by 2, from (1, 3) to (3, 5) with exclusive
    // ends. Flip and transpose apply to it as they do to the grid.
    common_hal_displayio_bitmap_set_pixel(sprite_bitmap, 1, 3, 2);
    common_hal_displayio_bitmap_set_pixel(sprite_bitmap, 2, 4, 2);
    Rect want = rect(model.box(1, panel_w, panel_h, [](int px, int py) { return px >= 1 && px < 3 && py >= 3; }));
    EXPECT_EQ(refresh(), std::vector<Rect>{want});
}

TEST_F(RefreshAreas, APaletteColourChangeRedrawsTheGridOnceAndTheSameColourNothing) {
    refresh();
    common_hal_displayio_palette_set_color(colors, 1, 0x123456);
    EXPECT_EQ(refresh(), std::vector<Rect>{whole_grid()});
    // Setting an equal colour must not mark the palette as changed, or an unchanged picture would
    // be redrawn.
    common_hal_displayio_palette_set_color(colors, 1, 0x123456);
    EXPECT_TRUE(refresh().empty());
}

TEST_F(RefreshAreas, HidingRedrawsWhatWasBeneathOnceAndShowingRedrawsTheGrid) {
    refresh();
    Rect drawn = whole_grid();
    common_hal_displayio_group_set_hidden(scaled, true);
    EXPECT_EQ(refresh(), std::vector<Rect>{drawn});
    // The flag records that the hiding has reached the display, which is why the following refresh
    // has nothing to report.
    EXPECT_TRUE(main->rendered_hidden);
    EXPECT_TRUE(refresh().empty());
    common_hal_displayio_group_set_hidden(scaled, false);
    EXPECT_EQ(refresh(), std::vector<Rect>{drawn});
}

TEST_F(RefreshAreas, ARemovedLayerLeavesItsLastRectangleToTheGroup) {
    refresh();
    Rect drawn = whole_grid();
    EXPECT_EQ(common_hal_displayio_group_pop(root, 0), HV_OBJ_FROM_PTR(scaled));
    EXPECT_FALSE(scaled->in_group);
    // The popped group is no longer visited, so the root itself has to remember the rectangle it
    // left and report it once.
    EXPECT_EQ(refresh(), std::vector<Rect>{drawn});
    EXPECT_TRUE(refresh().empty());
}

TEST_F(RefreshAreas, ANewScaleRescalesTheStepsAndTheChildrenFollow) {
    refresh();
    // The step is the scale times the direction: 2 under a root mirrored on both axes gives -2.
    EXPECT_EQ(scaled->absolute_transform.dx, -2);
    common_hal_displayio_group_set_scale(scaled, 3);
    EXPECT_EQ(scaled->absolute_transform.dx, -3);
    EXPECT_EQ(scaled->absolute_transform.dy, -3);
    // The grid's area is already up to date here, without a refresh in between: the new scale is
    // passed down at once.
    EXPECT_EQ(rect(main->current_area), whole_grid());
    Rect grown = whole_grid();
    // At scale 3 the grid is 36 by 18 and still lies wholly on the panel, so the box is not cut
    // and its size can be checked directly.
    EXPECT_EQ(grown.x2 - grown.x1, 3 * 12);
    EXPECT_EQ(grown.y2 - grown.y1, 3 * 6);
}

TEST_F(RefreshAreas, TransposingANonSquareGridChangesItsShape) {
    refresh();
    common_hal_displayio_tilegrid_set_transpose_xy(main, true);
    Rect now = rect(main->current_area);
    EXPECT_EQ(now, whole_grid());
    // The 12 by 6 grid becomes 6 by 12 before scaling, hence 12 by 24 on the display.
    EXPECT_EQ(now.x2 - now.x1, 2 * 6);
    EXPECT_EQ(now.y2 - now.y1, 2 * 12);
}

TEST_F(RefreshAreas, AGroupMovedAlongTakesItsGridAlong) {
    refresh();
    common_hal_displayio_group_set_x(scaled, 10);
    // A negative group position is allowed; the grid's own offset, 1 scaled to 2, still keeps it
    // on the panel.
    common_hal_displayio_group_set_y(scaled, -1);
    EXPECT_EQ(rect(main->current_area), whole_grid());
}

TEST(BitmapDirtyArea, GrowsClippedAndEmptiesAfterARefresh) {
    // Independent of the interpreter: a record on the stack over caller-owned words.
    uint32_t words[4 * 8] = {};
    displayio_bitmap_t b = {};
    // A row of 10 values at 8 bits needs 80 bits, so three 32-bit words; eight rows use 24 of the
    // 32 words supplied.
    common_hal_displayio_bitmap_construct_from_buffer(&b, 10, 8, 8, words, false);
    EXPECT_EQ(rect(b.dirty_area), (Rect{0, 0, 10, 8})) << "born wholly dirty";
    displayio_bitmap_finish_refresh(&b);
    EXPECT_EQ(displayio_bitmap_get_refresh_areas(&b, nullptr), nullptr);
    // The corners are given in reverse order and must be sorted before they are stored.
    displayio_area_t backwards = {7, 6, 3, 2, nullptr};
    displayio_bitmap_set_dirty_area(&b, &backwards);
    EXPECT_EQ(rect(b.dirty_area), (Rect{3, 2, 7, 6}));
    // The part outside is cut off first, leaving (8, 0) to (10, 1), which is then joined with the
    // earlier rectangle into (3, 0) to (10, 6).
    displayio_area_t outside = {8, -4, 30, 1, nullptr};
    displayio_bitmap_set_dirty_area(&b, &outside);
    EXPECT_EQ(rect(b.dirty_area), (Rect{3, 0, 10, 6}));
    displayio_bitmap_finish_refresh(&b);
    // After clipping nothing remains, so the dirty area must stay empty and the bitmap adds no
    // area to the list.
    displayio_area_t beyond = {20, 20, 30, 30, nullptr};
    displayio_bitmap_set_dirty_area(&b, &beyond);
    EXPECT_EQ(displayio_bitmap_get_refresh_areas(&b, nullptr), nullptr) << "nothing of it lies on the bitmap";
}

}  // namespace

namespace {

class Lifetime : public SceneTest {};

// A grid points into its group's transform; the group stays alive while the grid is reachable, though
// nothing else refers to it.
TEST_F(Lifetime, AGridKeepsTheGroupItIsPlacedInAlive) {
    displayio_bitmap_t *b = bitmap(4, 4, 1);
    displayio_tilegrid_t *g = grid(b, palette({0, 0xFFFFFF}), 1, 1, 4, 4, 0, 0);
    displayio_group_t *parent = group(3, 2, 2);
    common_hal_displayio_group_insert(parent, 0, HV_OBJ_FROM_PTR(g));
    // Only the grid is rooted. The group can survive the collection solely through the reference
    // the grid holds to it.
    heap_test_roots()[1] = g;
    void *parent_block = parent;
    parent = nullptr;
    wipe_stack_below();
    collect_with_roots(nullptr, 0);
    EXPECT_TRUE(is_live(parent_block));
    // Reads the scale through the grid's pointer into the group, showing that the memory behind it
    // still holds the group's transform.
    EXPECT_EQ(g->absolute_transform->scale, 3);
    // Removing the grid must also clear its owner reference; otherwise the second collection would
    // still find the group reachable.
    common_hal_displayio_group_pop((displayio_group_t *)parent_block, 0);
    EXPECT_EQ(g->transform_owner, hv_const_none);
    wipe_stack_below();
    collect_with_roots(nullptr, 0);
    EXPECT_FALSE(is_live(parent_block)) << "a detached grid holds its old group no more";
    heap_test_roots()[1] = nullptr;
}

}  // namespace
