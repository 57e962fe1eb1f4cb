// Scenes of tile grids in nested groups filled into display buffers, compared pixel by pixel with the
// model of the scene fixture: scale, transposition, flips, rotation of the root, scrolling, hiding,
// transparency and overlap, filled whole and in bands and windows that cut through the layers.
#include <gtest/gtest.h>

#include "shared-bindings/displayio/ColorConverter.h"
#include "shared-bindings/displayio/TileGrid.h"
#include "shared-bindings/tilepalettemapper/TilePaletteMapper.h"
#include "shared-module/displayio/ColorConverter.h"
#include "shared-module/tilepalettemapper/TilePaletteMapper.h"
#include "shared-module/displayio/Group.h"
#include "shared-module/displayio/TileGrid.h"
#include "tests/unit/displayio/scene_fixture.h"

namespace {

constexpr uint16_t panel_w = 26, panel_h = 20;

struct Case {
    const char *name;
    int rotation;
    uint32_t outer_scale, inner_scale;
    int16_t inner_x, inner_y;
    bool flip_x, flip_y, transpose_xy;
    uint16_t top_left_x, top_left_y;
};

constexpr Case cases[] = {
    {"plain", 0, 1, 1, 0, 0, false, false, false, 0, 0},
    {"scaled", 0, 2, 1, 1, 0, false, false, false, 0, 0},
    {"nested scales", 0, 1, 3, 1, 1, false, false, false, 0, 0},
    {"flip x", 0, 1, 2, 2, 1, true, false, false, 0, 0},
    {"flip y", 0, 2, 1, 0, 1, false, true, false, 0, 0},
    {"transposed", 0, 1, 1, 3, 2, false, false, true, 0, 0},
    {"transposed and flipped", 0, 1, 2, 0, 0, true, true, true, 0, 0},
    {"transposed flip x scaled", 0, 2, 1, 1, 1, true, false, true, 0, 0},
    {"scrolled", 0, 1, 1, 2, 2, false, false, false, 1, 1},
    {"rotation 90", 90, 1, 1, 2, 1, false, false, false, 0, 0},
    {"rotation 180", 180, 1, 2, 1, 0, true, false, false, 0, 0},
    {"rotation 270", 270, 1, 1, 0, 3, false, true, false, 0, 0},
    {"rotation 90 transposed flipped", 90, 2, 1, 1, 0, true, false, true, 1, 0},
    {"rotation 270 transposed scaled", 270, 1, 2, 0, 0, false, true, true, 0, 1},
    {"rotation 180 every change", 180, 2, 1, 1, 1, true, true, true, 1, 1},
};

class Compositing : public SceneTest, public ::testing::WithParamInterface<Case> {
protected:
    // A 12 x 6 bitmap of 3 x 2 tiles, 4 x 3 pixels each, every pixel its own value pattern; a 3 x 2 grid of
    // tiles chosen out of order; beneath it a full-panel background grid; above it a small sprite whose
    // palette has a transparent entry.
    void build(const Case &c) {
        displayio_bitmap_t *tiles = bitmap(12, 6, 4);
        for (int y = 0; y < 6; y++) {
            for (int x = 0; x < 12; x++) {
                common_hal_displayio_bitmap_set_pixel(tiles, (int16_t)x, (int16_t)y, (uint32_t)((x * 3 + y * 5) % 7));
            }
        }
        displayio_palette_t *colors = palette({0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF, 0xFF00FF});
        common_hal_displayio_palette_make_transparent(colors, 6);
        main = grid(tiles, colors, 3, 2, 4, 3, 2, 1);
        const uint16_t order[] = {4, 0, 5, 2, 3, 1};
        for (uint16_t i = 0; i < 6; i++) {
            common_hal_displayio_tilegrid_set_tile(main, i % 3, i / 3, order[i]);
        }
        common_hal_displayio_tilegrid_set_flip_x(main, c.flip_x);
        common_hal_displayio_tilegrid_set_flip_y(main, c.flip_y);
        common_hal_displayio_tilegrid_set_transpose_xy(main, c.transpose_xy);
        if (c.top_left_x || c.top_left_y) {
            common_hal_displayio_tilegrid_set_top_left(main, c.top_left_x, c.top_left_y);
        }

        displayio_bitmap_t *bg_bitmap = bitmap(2, 2, 1);
        common_hal_displayio_bitmap_set_pixel(bg_bitmap, 0, 0, 1);
        common_hal_displayio_bitmap_set_pixel(bg_bitmap, 1, 1, 1);
        background = grid(bg_bitmap, palette({0x102030, 0x808080}), 16, 16, 2, 2, 0, 0);

        displayio_bitmap_t *sprite_bitmap = bitmap(3, 3, 2);
        for (int i = 0; i < 9; i++) {
            common_hal_displayio_bitmap_set_pixel(sprite_bitmap, (int16_t)(i % 3), (int16_t)(i / 3), (uint32_t)(i % 3));
        }
        displayio_palette_t *sprite_colors = palette({0xFFFFFF, 0x123456, 0xFEDCBA});
        common_hal_displayio_palette_make_transparent(sprite_colors, 0);
        sprite = grid(sprite_bitmap, sprite_colors, 1, 1, 3, 3, 5, 3);

        outer = group(c.outer_scale, 1, 2);
        inner = group(c.inner_scale, c.inner_x, c.inner_y);
        common_hal_displayio_group_insert(root, 0, HV_OBJ_FROM_PTR(background));
        common_hal_displayio_group_insert(root, 1, HV_OBJ_FROM_PTR(outer));
        common_hal_displayio_group_insert(outer, 0, HV_OBJ_FROM_PTR(inner));
        common_hal_displayio_group_insert(inner, 0, HV_OBJ_FROM_PTR(main));
        common_hal_displayio_group_insert(outer, 1, HV_OBJ_FROM_PTR(sprite));
        transform = rotation_transform(c.rotation, panel_w, panel_h);
        displayio_group_update_transform(root, &transform);

        model.root_transform = transform;
        model.layers = {{background, {root}}, {main, {root, outer, inner}}, {sprite, {root, outer}}};
    }

    // Compares the firmware's fill of `area` with the model, pixel by pixel.
    void expect_matches(const displayio_area_t &area) {
        std::vector<int32_t> got = render(root, area);
        int w = displayio_area_width(&area);
        int bad = 0;
        for (int y = area.y1; y < area.y2; y++) {
            for (int x = area.x1; x < area.x2; x++) {
                int32_t want = model.pixel(x, y), have = got[(y - area.y1) * w + (x - area.x1)];
                if (want != have && bad++ < 5) {
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << have << ", the model says " << want;
                }
            }
        }
        EXPECT_EQ(bad, 0);
    }

    displayio_buffer_transform_t transform;
    displayio_tilegrid_t *main = nullptr, *background = nullptr, *sprite = nullptr;
    displayio_group_t *outer = nullptr, *inner = nullptr;
    SceneModel model;
};

TEST_P(Compositing, MatchesTheModelWholeInBandsAndInWindows) {
    build(GetParam());
    // The user-visible panel: W x H, or H x W when the rotation transposes.
    displayio_area_t whole = {0, 0, (int16_t)panel_w, (int16_t)panel_h, nullptr};
    expect_matches(whole);
    // The scene is on the panel: some pixels come from the main grid's palette beyond black and the
    // background's two colours.
    int from_main = 0;
    for (int32_t px : render(root, whole)) {
        from_main += px == 0xF800 || px == 0x07E0 || px == 0x001F || px == 0xFFE0 || px == 0x07FF;
    }
    EXPECT_GT(from_main, 10);
    for (int16_t rows : {1, 3, 7}) {
        for (int16_t y = 0; y < panel_h; y += rows) {
            displayio_area_t band = {
                0, y, (int16_t)panel_w, (int16_t)(y + rows < panel_h ? y + rows : panel_h), nullptr};
            expect_matches(band);
        }
    }
    for (displayio_area_t window : {displayio_area_t{3, 2, 11, 9, nullptr}, displayio_area_t{7, 5, 8, 17, nullptr},
             displayio_area_t{0, 11, 25, 13, nullptr}, displayio_area_t{13, 0, 26, 20, nullptr}}) {
        expect_matches(window);
    }
}

TEST_P(Compositing, HidingTheGridOrItsGroupShowsWhatLiesBeneath) {
    build(GetParam());
    displayio_area_t whole = {0, 0, (int16_t)panel_w, (int16_t)panel_h, nullptr};
    common_hal_displayio_tilegrid_set_hidden(main, true);
    expect_matches(whole);
    common_hal_displayio_tilegrid_set_hidden(main, false);
    common_hal_displayio_group_set_hidden(outer, true);
    EXPECT_TRUE(main->hidden_by_parent);
    expect_matches(whole);
    common_hal_displayio_group_set_hidden(outer, false);
    EXPECT_FALSE(main->hidden_by_parent);
    expect_matches(whole);
}

INSTANTIATE_TEST_SUITE_P(
    Scenes, Compositing, ::testing::ValuesIn(cases), [](const ::testing::TestParamInfo<Case> &info) {
        std::string name = info.param.name;
        for (char &ch : name) {
            if (ch == ' ') {
                ch = '_';
            }
        }
        return name;
    });

class Coverage : public SceneTest {};

// Where the upper grid covers the whole area opaquely, the group stops and the lower grid is not asked: its
// palette never converts a colour (its cache stays empty).
TEST_F(Coverage, AnOpaqueUpperGridOverTheWholeAreaEndsTheFill) {
    displayio_bitmap_t *b = bitmap(4, 4, 1);
    displayio_palette_t *lower_colors = palette({0x0000FF, 0x0000FF});
    displayio_palette_t *upper_colors = palette({0xFF0000, 0xFF0000});
    displayio_tilegrid_t *lower = grid(bitmap(5, 4, 1), lower_colors, 1, 1, 5, 4, 0, 0);
    displayio_tilegrid_t *upper = grid(b, upper_colors, 1, 1, 4, 4, 0, 0);
    common_hal_displayio_group_insert(root, 0, HV_OBJ_FROM_PTR(lower));
    common_hal_displayio_group_insert(root, 1, HV_OBJ_FROM_PTR(upper));
    displayio_group_update_transform(root, &displayio_identity_transform);
    _displayio_colorspace_t cs = {};
    cs.depth = 16;
    displayio_area_t area = {0, 0, 4, 4, nullptr};
    uint32_t mask[2] = {0, 0};
    uint16_t buffer[16] = {};
    EXPECT_TRUE(displayio_group_fill_area(root, &cs, &area, mask, (uint32_t *)buffer));
    EXPECT_EQ(mask[0], 0xFFFFu);
    for (uint16_t px : buffer) {
        EXPECT_EQ(px, 0xF800);
    }
    EXPECT_EQ(upper_colors->colors[0].cached_colorspace, &cs);
    EXPECT_EQ(lower_colors->colors[0].cached_colorspace, nullptr);
    // Over a window one column wider than the upper grid, the lower one is asked and draws that column.
    displayio_area_t larger = {0, 0, 5, 4, nullptr};
    uint32_t mask2[2] = {0, 0};
    uint16_t buffer2[20] = {};
    EXPECT_TRUE(displayio_group_fill_area(root, &cs, &larger, mask2, (uint32_t *)buffer2))
        << "the lower grid covers it";
    EXPECT_EQ(lower_colors->colors[0].cached_colorspace, &cs);
}

// A tile index of 300 in a bitmap of 400 tiles draws tile 300.
TEST_F(Coverage, WideTileIndicesSelectTheirOwnTile) {
    displayio_bitmap_t *b = bitmap(400, 1, 16);
    for (int x = 0; x < 400; x++) {
        common_hal_displayio_bitmap_set_pixel(b, (int16_t)x, 0, (uint32_t)(x % 2 == 0 ? x / 2 % 3 : 0));
    }
    displayio_tilegrid_t *g = grid(b, palette({0x000000, 0xFF0000, 0x00FF00}), 2, 1, 1, 1, 0, 0);
    EXPECT_TRUE(g->inline_tiles);
    common_hal_displayio_tilegrid_set_tile(g, 0, 0, 300);  // value 150 % 3 = 0
    common_hal_displayio_tilegrid_set_tile(g, 1, 0, 302);  // value 151 % 3 = 1
    common_hal_displayio_group_insert(root, 0, HV_OBJ_FROM_PTR(g));
    displayio_group_update_transform(root, &displayio_identity_transform);
    displayio_area_t area = {0, 0, 2, 1, nullptr};
    std::vector<int32_t> got = render(root, area);
    EXPECT_EQ(got[0], 0x0000);
    EXPECT_EQ(got[1], 0xF800);
}

TEST_F(Coverage, TileIndicesLiveInlineUpToTheRecordsFourBytes) {
    displayio_bitmap_t *small = bitmap(4, 4, 1);
    EXPECT_TRUE(grid(small, palette({0}), 2, 2, 2, 2, 0, 0)->inline_tiles);
    EXPECT_FALSE(grid(small, palette({0}), 3, 2, 2, 2, 0, 0)->inline_tiles);
    displayio_bitmap_t *many = bitmap(256, 1, 1);
    EXPECT_TRUE(grid(many, palette({0}), 2, 1, 1, 1, 0, 0)->inline_tiles);
    EXPECT_FALSE(grid(many, palette({0}), 3, 1, 1, 1, 0, 0)->inline_tiles);
}

// Native pixels below 8 bits: a byte holds horizontal or vertical neighbours, first pixel high or low.
TEST(NativePixels, SubBytePixelsArePackedAsTheColourSpaceSays) {
    struct PackCase {
        uint8_t depth;
        bool share_row, reverse;
        int32_t k;
        uint8_t byte_index, byte_value;
    };
    // A buffer of rows 4 pixels wide.
    const PackCase packs[] = {
        {1, true, false, 0, 0, 0x01}, {1, true, false, 9, 1, 0x02}, {1, true, true, 0, 0, 0x80},
        {1, true, true, 9, 1, 0x40}, {2, true, false, 1, 0, 0x0C}, {2, true, true, 1, 0, 0x30},
        {4, true, true, 3, 1, 0x0F}, {1, false, false, 4, 0, 0x02},  // row 1, column 0: second bit of column 0's byte
        {1, false, false, 1, 1, 0x01},                               // row 0, column 1
        {1, false, true, 4 * 9 + 2, 6, 0x40},                        // row 9, column 2: byte 4 + 2, bit 1 from the top
    };
    for (const PackCase &p : packs) {
        _displayio_colorspace_t cs = {};
        cs.depth = p.depth;
        cs.pixels_in_byte_share_row = p.share_row;
        cs.reverse_pixels_in_byte = p.reverse;
        uint32_t buffer[4] = {};
        displayio_store_native_pixel(&cs, buffer, p.k, 4, (1u << p.depth) - 1);
        const uint8_t *bytes = (const uint8_t *)buffer;
        for (int i = 0; i < 16; i++) {
            EXPECT_EQ(bytes[i], i == p.byte_index ? p.byte_value : 0)
                << "depth " << (int)p.depth << " k " << p.k << " byte " << i;
        }
    }
}

}  // namespace

namespace {

class Shaders : public SceneTest {};

// Each tile maps bitmap values through its own table before the palette colours them; a value mapped to
// a transparent entry shows the layer beneath, and a changed mapping marks just that tile dirty.
TEST_F(Shaders, AMapperColoursEachTileThroughItsOwnMapping) {
    displayio_bitmap_t *b = bitmap(2, 1, 2);
    common_hal_displayio_bitmap_set_pixel(b, 0, 0, 0);
    common_hal_displayio_bitmap_set_pixel(b, 1, 0, 1);
    displayio_palette_t *colors = palette({0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF});
    common_hal_displayio_palette_make_transparent(colors, 3);
    tilepalettemapper_tilepalettemapper_t *m =
        hv_obj_malloc(tilepalettemapper_tilepalettemapper_t, &tilepalettemapper_tilepalettemapper_type);
    common_hal_tilepalettemapper_tilepalettemapper_construct(m, HV_OBJ_FROM_PTR(colors), 2);
    displayio_tilegrid_t *g = hv_obj_malloc(displayio_tilegrid_t, &displayio_tilegrid_type);
    common_hal_displayio_tilegrid_construct(g, HV_OBJ_FROM_PTR(b), 1, 1, HV_OBJ_FROM_PTR(m), 3, 1, 2, 1, 0, 0, 0);
    EXPECT_EQ(m->tilegrid, HV_OBJ_FROM_PTR(g));
    displayio_tilegrid_t *beneath = grid(bitmap(6, 1, 1), palette({0x808080}), 1, 1, 6, 1, 0, 0);
    common_hal_displayio_group_insert(root, 0, HV_OBJ_FROM_PTR(beneath));
    common_hal_displayio_group_insert(root, 1, HV_OBJ_FROM_PTR(g));
    displayio_group_update_transform(root, &displayio_identity_transform);
    uint32_t *second = common_hal_tilepalettemapper_tilepalettemapper_get_mapping(m, 1, 0);
    second[0] = 2;
    second[1] = 0;
    uint32_t *third = common_hal_tilepalettemapper_tilepalettemapper_get_mapping(m, 2, 0);
    third[1] = 3;
    displayio_group_finish_refresh(root);
    tilepalettemapper_tilepalettemapper_mapping_changed(m, 2, 0);
    const displayio_area_t *dirty = displayio_group_get_refresh_areas(root, nullptr);
    ASSERT_NE(dirty, nullptr);
    EXPECT_EQ(dirty->next, nullptr);
    EXPECT_EQ(dirty->x1, 4);
    EXPECT_EQ(dirty->x2, 6);
    displayio_area_t area = {0, 0, 6, 1, nullptr};
    std::vector<int32_t> got = render(root, area);
    std::vector<int32_t> want = {0xF800, 0x07E0, 0x001F, 0xF800, 0xF800, rgb565(0x808080)};
    EXPECT_EQ(got, want);
}

// A converter draws raw values in their colour space and leaves its transparent raw value to the layer
// beneath.
TEST_F(Shaders, AConvertersTransparentValueShowsTheLayerBeneath) {
    displayio_bitmap_t *b = bitmap(3, 1, 16);
    common_hal_displayio_bitmap_set_pixel(b, 0, 0, 0x1F);    // blue in RGB565
    common_hal_displayio_bitmap_set_pixel(b, 1, 0, 0x1234);  // transparent
    common_hal_displayio_bitmap_set_pixel(b, 2, 0, 0xFFFF);
    displayio_colorconverter_t *c = hv_obj_malloc(displayio_colorconverter_t, &displayio_colorconverter_type);
    common_hal_displayio_colorconverter_construct(c, false, displayio_colorspace_t::RGB565);
    common_hal_displayio_colorconverter_make_transparent(c, 0x1234);
    displayio_tilegrid_t *g = hv_obj_malloc(displayio_tilegrid_t, &displayio_tilegrid_type);
    common_hal_displayio_tilegrid_construct(g, HV_OBJ_FROM_PTR(b), 1, 1, HV_OBJ_FROM_PTR(c), 1, 1, 3, 1, 0, 0, 0);
    displayio_tilegrid_t *beneath = grid(bitmap(3, 1, 1), palette({0x808080}), 1, 1, 3, 1, 0, 0);
    common_hal_displayio_group_insert(root, 0, HV_OBJ_FROM_PTR(beneath));
    common_hal_displayio_group_insert(root, 1, HV_OBJ_FROM_PTR(g));
    displayio_group_update_transform(root, &displayio_identity_transform);
    displayio_area_t area = {0, 0, 3, 1, nullptr};
    EXPECT_EQ(render(root, area), (std::vector<int32_t>{0x001F, rgb565(0x808080), 0xFFFF}));
}

}  // namespace
