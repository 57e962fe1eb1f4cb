// Scenes of vector shapes over a tile grid, filled into display buffers and compared pixel by pixel with a
// model: each display pixel is mapped back through the rotation and the group's offset and scale to the
// shape's own coordinates (a shape is drawn one display pixel per unit; only its position scales), then
// tested with the inside rules written here, a polygon by counting signed ray crossings. Also the dirty
// rectangles a move leaves and the layer's place in the colour of transparent palette entries.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "shared-bindings/vectorio/VectorShape.h"
#include "shared-module/displayio/Group.h"
#include "shared-module/displayio/Palette.h"
#include "shared-module/vectorio/shapes.h"
#include "tests/unit/displayio/scene_fixture.h"

namespace {

// The rotated cases mirror coordinates with panel_w - 1 - X and panel_h - 1 - Y, and the
// background has one tile per panel pixel, so the scene and the model both depend on these two
// values.
constexpr int panel_w = 40, panel_h = 32;

// The rim belongs to the circle, so radius 6 spans 13 pixels, from -6 to 6. The diamond test ax +
// ay <= r is a quick accept. Past it the squares decide: with r = 6, (4, 4) gives 32 <= 36 and is
// inside, while (5, 4) gives 41 and is outside.
bool circle_inside(int r, int x, int y) {
    int ax = x < 0 ? -x : x, ay = y < 0 ? -y : y;
    return ax + ay <= r || (ax <= r && ay <= r && ax * ax + ay * ay <= r * r);
}

// Nonzero winding rule: w sums the crossings to the right of the point, upward and downward edges
// with opposite signs. An empty list has no edges and so contains no point.
bool polygon_inside(const std::vector<std::pair<int, int>> &pts, int x, int y) {
    int w = 0;
    size_t n = pts.size();
    for (size_t i = 0; i < n; i++) {
        auto [x1, y1] = pts[i];
        // The modulo joins the last point back to the first, so callers list the corners without
        // repeating one to close the outline.
        auto [x2, y2] = pts[(i + 1) % n];
        // An edge covers its lower y but not its higher one. Two edges meeting at a corner
        // therefore count it once when the outline passes through, and the row at a polygon's
        // largest y is outside. Horizontal edges add nothing.
        if (y1 == y2 || y < std::min(y1, y2) || y >= std::max(y1, y2)) {
            continue;
        }
        // Right of (x, y) when the crossing's x exceeds x; compared without division.
        long t = (long)(x - x1) * (y2 - y1) - (long)(x2 - x1) * (y - y1);
        // Multiplying by y2 - y1 flips the inequality when the edge runs towards smaller y, hence
        // the two signs. For `notch` and (3, 2), the edge (12, 0)-(12, 12) gives t = -9 * 12 =
        // -108, a crossing. A point on an edge has t = 0 and is not counted, so left edges are
        // inside and right edges outside.
        if (y2 > y1 ? t < 0 : t > 0) {
            // Keeping the sign matters where an outline overlaps itself. At (5, 5) in `star` two
            // edges of the same direction lie to the right, so w is 2 and the middle is filled; a
            // parity count would leave a hole there.
            w += y2 > y1 ? 1 : -1;
        }
    }
    return w != 0;
}

// `inside` takes coordinates relative to the shape's own origin, unscaled, and `colour` is 24-bit
// RGB that the model converts with rgb565.
struct ModelShape {
    int x, y;  // position in the group
    std::function<bool(int, int)> inside;
    uint32_t colour;
    bool transparent;
};

// The shapes share one palette, `colours`, so changing an entry affects whichever shapes use it.
// build() must come first in a test, since the shape helpers use the palette and group that it
// creates.
class VectorScene : public SceneTest {
protected:
    displayio_palette_t *colours = nullptr;
    displayio_group_t *shapes_group = nullptr;
    displayio_tilegrid_t *background = nullptr;

    // The position here is the colour index passed to the shape helpers, and the model's list must
    // name the same entry for the same shape.
    static constexpr uint32_t palette_colours[] = {0x102030, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00};

    void build(uint32_t scale, int16_t gx, int16_t gy) {
        colours = palette(
            {palette_colours[0], palette_colours[1], palette_colours[2], palette_colours[3], palette_colours[4]});
        // Entry 4 still holds a yellow, so a shape drawn with it would show up against the grey if
        // transparency were ignored.
        common_hal_displayio_palette_make_transparent(colours, 4);
        displayio_bitmap_t *bg = bitmap(1, 1, 1);
        // The same 0x808080 is the model's starting value for a pixel; changing one means changing
        // the other.
        background = grid(bg, palette({0x808080}), panel_w, panel_h, 1, 1, 0, 0);
        common_hal_displayio_group_insert(root, 0, HV_OBJ_FROM_PTR(background));
        shapes_group = group(scale, gx, gy);
        common_hal_displayio_group_insert(root, 1, HV_OBJ_FROM_PTR(shapes_group));
    }

    // Appending puts the newest shape on top, so a test's ModelShape list must follow the order of
    // its add calls.
    hv_obj_t add(hv_obj_t shape) {
        common_hal_displayio_group_insert(shapes_group, common_hal_displayio_group_get_len(shapes_group), shape);
        return shape;
    }

    // x and y place the centre, because the circle's own coordinates start there.
    hv_obj_t circle(uint16_t r, int16_t x, int16_t y, uint16_t colour) {
        vectorio_circle_t *c = hv_obj_malloc(vectorio_circle_t, &vectorio_circle_type);
        common_hal_vectorio_circle_construct(c, r, colour);
        // The layer receives the shape's area and pixel functions together with the address of its
        // on_dirty, the link through which a later change to the shape can reach the layer.
        c->draw_protocol_instance =
            vectorio_vector_shape_make_new({HV_OBJ_FROM_PTR(c), vectorio_circle_get_area, vectorio_circle_get_pixel},
                &c->on_dirty, HV_OBJ_FROM_PTR(colours), x, y);
        return add(HV_OBJ_FROM_PTR(c));
    }

    // x and y place the top left corner; the shape covers w columns and h rows from there, so
    // column x + w is already outside.
    hv_obj_t rectangle(uint16_t w, uint16_t h, int16_t x, int16_t y, uint16_t colour) {
        vectorio_rectangle_t *r = hv_obj_malloc(vectorio_rectangle_t, &vectorio_rectangle_type);
        common_hal_vectorio_rectangle_construct(r, w, h, colour);
        r->draw_protocol_instance = vectorio_vector_shape_make_new(
            {HV_OBJ_FROM_PTR(r), vectorio_rectangle_get_area, vectorio_rectangle_get_pixel}, &r->on_dirty,
            HV_OBJ_FROM_PTR(colours), x, y);
        return add(HV_OBJ_FROM_PTR(r));
    }

    // Points are flattened as x0, y0, x1, y1 and so on. The array comes from the collected heap,
    // which is why nothing here frees it.
    hv_obj_t polygon(const std::vector<std::pair<int, int>> &pts, int16_t x, int16_t y, uint16_t colour) {
        int16_t *values = m_new(int16_t, pts.size() * 2);
        for (size_t i = 0; i < pts.size(); i++) {
            values[2 * i] = (int16_t)pts[i].first;
            values[2 * i + 1] = (int16_t)pts[i].second;
        }
        vectorio_polygon_t *p = hv_obj_malloc(vectorio_polygon_t, &vectorio_polygon_type);
        // The length counts values, not points: the five-point star passes 10.
        common_hal_vectorio_polygon_construct(p, values, (uint16_t)(pts.size() * 2), colour);
        p->draw_protocol_instance =
            vectorio_vector_shape_make_new({HV_OBJ_FROM_PTR(p), vectorio_polygon_get_area, vectorio_polygon_get_pixel},
                &p->on_dirty, HV_OBJ_FROM_PTR(colours), x, y);
        return add(HV_OBJ_FROM_PTR(p));
    }

    static vectorio_vector_shape_t *layer(hv_obj_t shape) {
        return (vectorio_vector_shape_t *)HV_OBJ_TO_PTR(vectorio_vector_shape_get_draw_protocol_self(shape));
    }

    // The expected picture: topmost shape first; transparent colours and uncovered points show the grey
    // background. `flip` maps display pixels as a 180-degree rotation does.
    std::vector<int32_t> model(const std::vector<ModelShape> &shapes, uint32_t scale, int gx, int gy, bool flip,
        const displayio_area_t &area) const {
        std::vector<int32_t> out;
        // Rows go outside and columns inside, with x2 and y2 excluded, because the result is
        // compared element by element with what render returns.
        for (int Y = area.y1; Y < area.y2; Y++) {
            for (int X = area.x1; X < area.x2; X++) {
                // A half turn swaps opposite corners: display pixel (0, 0) reads scene point (39,
                // 31).
                int lx = flip ? panel_w - 1 - X : X, ly = flip ? panel_h - 1 - Y : Y;
                int32_t v = rgb565(0x808080);
                // The list runs from bottom to top, so it is walked backwards and the first opaque
                // hit wins. A transparent hit does not stop the walk, which lets a lower shape
                // show through.
                for (auto s = shapes.rbegin(); s != shapes.rend(); ++s) {
                    // With scale 2 and offset 1, 1 the circle at (8, 7) has its centre at (17,
                    // 15), yet its radius is still 6.
                    int ox = gx + (int)scale * s->x, oy = gy + (int)scale * s->y;
                    if (s->inside(lx - ox, ly - oy) && !s->transparent) {
                        v = rgb565(s->colour);
                        break;
                    }
                }
                out.push_back(v);
            }
        }
        return out;
    }
};

// The edges cross one another, so the middle is wound twice; this tells the nonzero rule from a
// parity rule.
const std::vector<std::pair<int, int>> star = {{5, 0}, {8, 10}, {0, 4}, {10, 4}, {2, 10}};
// A concave outline: the corner (6, 3) cuts a wedge from the bottom. At (6, 8) the right side adds
// 1 and the wedge's edge takes 1 away, so the point is outside.
const std::vector<std::pair<int, int>> notch = {{0, 0}, {12, 0}, {12, 12}, {6, 3}, {0, 12}};

struct Case {
    const char *name;
    uint32_t scale;
    int16_t gx, gy;
    bool rotated;
};

class Compose : public VectorScene, public ::testing::WithParamInterface<Case> {};

TEST_P(Compose, MatchesModelWholeAndInBands) {
    const Case &c = GetParam();
    build(c.scale, c.gx, c.gy);
    // The transform is set before any shape exists, so shapes added afterwards have to pick it up
    // from their group.
    if (c.rotated) {
        displayio_buffer_transform_t t = rotation_transform(180, panel_w, panel_h);
        displayio_group_update_transform(root, &t);
    }
    circle(6, 8, 7, 1);
    rectangle(10, 5, 3, 4, 2);
    polygon(star, 10, 2, 3);
    polygon(notch, 1, 9, 1);
    circle(3, 4, 3, 4);  // a transparent colour: what lies beneath shows
    // Same order and positions as the calls above. The last colour is a dummy 0, since the model
    // does not read the colour of a transparent shape.
    std::vector<ModelShape> shapes = {
        {8, 7, [](int x, int y) { return circle_inside(6, x, y); }, palette_colours[1], false},
        {3, 4, [](int x, int y) { return x >= 0 && y >= 0 && x < 10 && y < 5; }, palette_colours[2], false},
        {10, 2, [](int x, int y) { return polygon_inside(star, x, y); }, palette_colours[3], false},
        {1, 9, [](int x, int y) { return polygon_inside(notch, x, y); }, palette_colours[1], false},
        {4, 3, [](int x, int y) { return circle_inside(3, x, y); }, 0, true},
    };
    // The whole panel, a full-width band of 7 rows, a block of 12 by 26 starting at an odd column,
    // and a single pixel. Starting in the middle of a shape must give the same pixels as drawing
    // it whole.
    const displayio_area_t areas[] = {
        {0, 0, panel_w, panel_h, nullptr},
        {0, 5, panel_w, 12, nullptr},
        {7, 3, 19, 29, nullptr},
        {13, 13, 14, 14, nullptr},
    };
    for (const displayio_area_t &a : areas) {
        EXPECT_EQ(render(root, a), model(shapes, c.scale, c.gx, c.gy, c.rotated, a))
            << c.name << " area " << a.x1 << "," << a.y1 << " " << a.x2 << "," << a.y2;
    }
}

// Some offsets push shapes over the panel's edge to exercise clipping: in "offset" the circle of
// radius 6 has its centre at row 4 and so begins at row -2.
INSTANTIATE_TEST_SUITE_P(Scenes, Compose,
    ::testing::Values(Case{"plain", 1, 0, 0, false}, Case{"offset", 1, 5, -3, false}, Case{"scaled", 2, 1, 1, false},
        Case{"rotated", 1, 2, 1, true}, Case{"rotated scaled", 2, -1, 3, true}),
    [](const ::testing::TestParamInfo<Case> &info) {
        std::string n = info.param.name;
        for (char &ch : n) {
            // Spaces are not allowed in a googletest parameter name, so "rotated scaled" becomes
            // "rotated_scaled".
            ch = ch == ' ' ? '_' : ch;
        }
        return n;
    });

TEST_F(VectorScene, HiddenShapeDrawsNothingAndOutOfRangeColourDrawsNothing) {
    build(1, 0, 0);
    hv_obj_t r = rectangle(6, 6, 2, 2, 1);
    hv_obj_t c = circle(4, 20, 10, 2);
    common_hal_vectorio_vector_shape_set_hidden(layer(r), true);
    vectorio_circle_t *cr = (vectorio_circle_t *)HV_OBJ_TO_PTR(c);
    // The palette has five entries, so 65535 is far out of range. The circle itself stays visible,
    // which keeps this case apart from the hidden rectangle.
    vectorio_shape_set_color_index(&cr->color_index, &cr->on_dirty, 65535);
    displayio_area_t all = {0, 0, panel_w, panel_h, nullptr};
    EXPECT_EQ(render(root, all), model({}, 1, 0, 0, false, all));
}

// Follows the `next` links into a plain vector; a null head, meaning nothing to redraw, gives an
// empty one.
std::vector<displayio_area_t> collect(const displayio_area_t *a) {
    std::vector<displayio_area_t> out;
    for (; a != nullptr; a = a->next) {
        out.push_back(*a);
    }
    return out;
}

bool same(const displayio_area_t &a, int x1, int y1, int x2, int y2) {
    return a.x1 == x1 && a.y1 == y1 && a.x2 == x2 && a.y2 == y2;
}

TEST_F(VectorScene, MovesLeaveTheRectanglesTheyCover) {
    build(1, 0, 0);
    hv_obj_t r = rectangle(4, 3, 2, 2, 1);
    vectorio_vector_shape_t *v = layer(r);
    // Adding the shape leaves areas to redraw; ending that refresh first means that the later
    // lists hold just what the test itself changes.
    displayio_group_finish_refresh(root);
    EXPECT_TRUE(collect(displayio_group_get_refresh_areas(root, nullptr)).empty());

    // A far move of both coordinates at once, as `location` makes it: the old and new rectangles
    // separately, the one left behind first.
    v->x = 30;
    v->y = 20;
    // One call reports both fields together. Setting x and then y would pass through (30, 2), a
    // place the shape is not meant to visit.
    common_hal_vectorio_vector_shape_set_dirty(HV_OBJ_FROM_PTR(v));
    std::vector<displayio_area_t> far = collect(displayio_group_get_refresh_areas(root, nullptr));
    ASSERT_EQ(far.size(), 2u);
    EXPECT_TRUE(same(far[0], 2, 2, 6, 5));
    EXPECT_TRUE(same(far[1], 30, 20, 34, 23));
    displayio_group_finish_refresh(root);
    EXPECT_TRUE(collect(displayio_group_get_refresh_areas(root, nullptr)).empty());

    // A small move: their union.
    common_hal_vectorio_vector_shape_set_x(v, 31);
    std::vector<displayio_area_t> near = collect(displayio_group_get_refresh_areas(root, nullptr));
    ASSERT_EQ(near.size(), 1u);
    // The old columns 30 to 33 and the new 31 to 34 overlap, so one rectangle from 30 to 35 covers
    // both.
    EXPECT_TRUE(same(near[0], 30, 20, 35, 23));
    displayio_group_finish_refresh(root);

    // A colour change redraws where the shape is.
    common_hal_displayio_palette_set_color(colours, 1, 0x123456);
    std::vector<displayio_area_t> recolour = collect(displayio_group_get_refresh_areas(root, nullptr));
    ASSERT_EQ(recolour.size(), 1u);
    EXPECT_TRUE(same(recolour[0], 31, 20, 35, 23));
    displayio_group_finish_refresh(root);

    // Removal leaves the shape's rectangle to the group.
    hv_obj_t popped = common_hal_displayio_group_pop(shapes_group, 0);
    EXPECT_EQ(popped, r);
    std::vector<displayio_area_t> left = collect(displayio_group_get_refresh_areas(root, nullptr));
    // The list is searched rather than compared whole, so the group may report other rectangles
    // too.
    bool found = false;
    for (const displayio_area_t &a : left) {
        found = found || same(a, 31, 20, 35, 23);
    }
    EXPECT_TRUE(found);
}

TEST_F(VectorScene, GroupMovesAndScalesCarryTheShape) {
    build(1, 0, 0);
    hv_obj_t r = rectangle(3, 2, 4, 5, 1);
    common_hal_displayio_group_set_scale(shapes_group, 3);
    common_hal_displayio_group_set_x(shapes_group, 2);
    // The left edge is 2 + 3 * 4 = 14 and the top 0 + 3 * 5 = 15. The size stays 3 by 2, which
    // gives 17 and 17 for the far edges. The shape was added before the group changed, so the
    // change must reach existing children.
    EXPECT_TRUE(same(layer(r)->current_area, 14, 15, 17, 17));
    EXPECT_TRUE(common_hal_vectorio_vector_shape_contains(layer(r), 14, 15));
    // Column 17 is x2, the first one past the shape.
    EXPECT_FALSE(common_hal_vectorio_vector_shape_contains(layer(r), 17, 15));
}

}  // namespace
