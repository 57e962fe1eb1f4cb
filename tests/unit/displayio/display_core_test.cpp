// The display core: the transform and native area of each rotation, clipping to whole addressing units,
// the root group's attachment, and the refresh bookkeeping.
#include <gtest/gtest.h>

#include "shared-module/displayio/display_core.h"
#include "tests/unit/displayio/scene_fixture.h"

namespace {

class DisplayCore : public SceneTest {
protected:
    displayio_display_core_t core;
    // Constructs the fixture's core in place, so a test can call it again to switch to another
    // geometry. The defaults, 16 bits with pixels sharing a row, suit tests that do not care about
    // addressing units.
    void make(uint16_t w, uint16_t h, uint16_t rotation, uint16_t depth = 16, bool share_row = true) {
        displayio_display_core_construct(&core, w, h, rotation, depth, false, share_row, 1, false, false);
    }
};

TEST_F(DisplayCore, EachRotationSetsItsTransformAndNativeArea) {
    struct RotationCase {
        int rotation;
        bool transpose, mirror_x, mirror_y;
        uint16_t x, y;
        int8_t dx, dy;
        int16_t area_w, area_h;
    };
    // A mirrored axis starts at its far edge and steps by -1: at 90 degrees x starts at 240 and
    // runs down. The quarter turns also swap the sides of the native area. 450 is a full turn plus
    // 90 and must give the same result as 90.
    const RotationCase rotations[] = {
        {0, false, false, false, 0, 0, 1, 1, 320, 240},
        {90, true, true, false, 240, 0, -1, 1, 240, 320},
        {180, false, true, true, 320, 240, -1, -1, 320, 240},
        {270, true, false, true, 0, 320, 1, -1, 240, 320},
        {450, true, true, false, 240, 0, -1, 1, 240, 320},
    };
    for (const RotationCase &r : rotations) {
        SCOPED_TRACE(r.rotation);
        make(320, 240, (uint16_t)r.rotation);
        // Width and height stay as they were passed for all the rotations; only the area takes on
        // the turned shape.
        EXPECT_EQ(core.width, 320);
        EXPECT_EQ(core.height, 240);
        EXPECT_EQ(core.transform.transpose_xy, r.transpose);
        EXPECT_EQ(core.transform.mirror_x, r.mirror_x);
        EXPECT_EQ(core.transform.mirror_y, r.mirror_y);
        EXPECT_EQ(core.transform.x, r.x);
        EXPECT_EQ(core.transform.y, r.y);
        EXPECT_EQ(core.transform.dx, r.dx);
        EXPECT_EQ(core.transform.dy, r.dy);
        EXPECT_EQ(core.area.x1, 0);
        EXPECT_EQ(core.area.y1, 0);
        EXPECT_EQ(core.area.x2, r.area_w);
        EXPECT_EQ(core.area.y2, r.area_h);
    }
}

TEST_F(DisplayCore, ClippingKeepsThePanelAndWholeAddressingUnits) {
    // One-bit pixels that do not share a row are stacked in columns of eight per byte, so clipping
    // must widen y to multiples of 8 and leave x alone.
    make(128, 64, 0, 1, false);
    displayio_area_t clipped;
    displayio_area_t a = {5, 3, 9, 10, nullptr};
    ASSERT_TRUE(displayio_display_core_clip_area(&core, &a, &clipped));
    EXPECT_EQ(clipped.x1, 5);
    EXPECT_EQ(clipped.x2, 9);
    EXPECT_EQ(clipped.y1, 0);
    // The end is exclusive and rounds up: rows 3 to 9 touch the bytes covering 0 to 7 and 8 to 15,
    // hence 16.
    EXPECT_EQ(clipped.y2, 16);
    // Two-bit pixels sharing a row sit four to a byte, so now x is widened, from 5 and 9 to 4 and
    // 12, while y keeps its 3.
    make(128, 64, 0, 2, true);
    a = {5, 3, 9, 10, nullptr};
    ASSERT_TRUE(displayio_display_core_clip_area(&core, &a, &clipped));
    EXPECT_EQ(clipped.x1, 4);
    EXPECT_EQ(clipped.x2, 12);
    EXPECT_EQ(clipped.y1, 3);
    make(240, 240, 0);
    // At 16 bits there is nothing to round, which leaves only the cut at the panel's edges.
    a = {-20, 230, 300, 260, nullptr};
    ASSERT_TRUE(displayio_display_core_clip_area(&core, &a, &clipped));
    EXPECT_EQ(clipped.x1, 0);
    EXPECT_EQ(clipped.x2, 240);
    EXPECT_EQ(clipped.y1, 230);
    EXPECT_EQ(clipped.y2, 240);
    // The area begins at 240, the exclusive right edge, so nothing is left of it and the call
    // reports false.
    a = {240, 0, 250, 10, nullptr};
    EXPECT_FALSE(displayio_display_core_clip_area(&core, &a, &clipped));
}

TEST_F(DisplayCore, ARootGroupIsAttachedOnceAndReplacedOrDetached) {
    make(40, 30, 180);
    EXPECT_FALSE(displayio_display_core_fill_area(&core, &core.area, nullptr, nullptr)) << "no root group";
    displayio_group_t *a = group(2, 1, 1);
    displayio_group_t *b = group(1, 0, 0);
    displayio_group_t *inner = group(1, 0, 0);
    common_hal_displayio_group_insert(root, 0, HV_OBJ_FROM_PTR(a));
    common_hal_displayio_group_insert(root, 1, HV_OBJ_FROM_PTR(b));
    common_hal_displayio_group_insert(b, 0, HV_OBJ_FROM_PTR(inner));
    // A group that already has a parent takes its transform from there, so it is refused as a root
    // until it has been popped.
    EXPECT_FALSE(displayio_display_core_set_root_group(&core, inner)) << "inside another group";
    common_hal_displayio_group_pop(b, 0);
    ASSERT_TRUE(displayio_display_core_set_root_group(&core, inner));
    EXPECT_TRUE(inner->in_group);
    EXPECT_TRUE(core.full_refresh);
    // The new root takes over the display's transform: for 180 degrees on a panel 40 wide, x
    // starts at 40 and steps by -1.
    EXPECT_EQ(inner->absolute_transform.dx, -1);
    EXPECT_EQ(inner->absolute_transform.x, 40);
    // The group is marked as placed by now, so this passes only if the current root is recognised
    // before the check that refuses placed groups.
    EXPECT_TRUE(displayio_display_core_set_root_group(&core, inner)) << "the same group again";

    // Start and finish form a pair: a second start is refused until finish clears the progress
    // flag, and finish also drops the request for a full redraw that attaching the group had set.
    ASSERT_TRUE(displayio_display_core_start_refresh(&core));
    EXPECT_FALSE(displayio_display_core_start_refresh(&core)) << "a refresh is in progress";
    displayio_display_core_finish_refresh(&core);
    EXPECT_FALSE(core.full_refresh);
    EXPECT_FALSE(core.refresh_in_progress);
    EXPECT_TRUE(displayio_display_core_start_refresh(&core));
    displayio_display_core_finish_refresh(&core);

    // Passing null detaches the group and frees it for use elsewhere. A full redraw is requested
    // again, because what the group had drawn is still on the panel.
    EXPECT_TRUE(displayio_display_core_set_root_group(&core, nullptr));
    EXPECT_FALSE(inner->in_group);
    EXPECT_TRUE(core.full_refresh);
    EXPECT_EQ(core.current_group, nullptr);
    ASSERT_TRUE(displayio_display_core_set_root_group(&core, inner));
    // Releasing the core must let go of the root as well, or the group would stay marked as placed
    // and could not be attached again.
    release_display_core(&core);
    EXPECT_FALSE(inner->in_group);
}

}  // namespace
