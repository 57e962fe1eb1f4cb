// RGB888 into every native pixel format, with and without dithering, against a model written here from
// the formats' rules: channel truncation for RGB565, RGB332 and the 4-bit RGB+dark format, the weighted
// luma for grey levels, hue sectors for six- and seven-colour panels, hue matching for accent panels.
#include <gtest/gtest.h>

#include <stdint.h>

#include <vector>

#include "shared-module/displayio/ColorConverter.h"
#include "shared-module/displayio/Palette.h"

namespace {

struct RGB {
    int r, g, b;
};
// The mask on each channel drops whatever lies above bit 23, so 0xAB10F020 splits like 0x10F020
// into 16, 240, 32.
RGB split(uint32_t v) { return {(int)(v >> 16) & 255, (int)(v >> 8) & 255, (int)v & 255}; }

int luma(uint32_t v) {
    RGB c = split(v);
    // The weights add up to 255, so white gives exactly 255 and the result stays within 0 to 255.
    // Dividing once, after the sum, keeps the truncation to a single step.
    return (c.r * 19 + c.g * 182 + c.b * 54) / 255;
}
int chroma(uint32_t v) {
    RGB c = split(v);
    return std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b});
}
// Hue on a 240-step circle: 40 steps per sixth of the circle, red at 0, green at 80, blue at 160. The
// sector offset is added before the division, whose truncation is the format's own rounding.
int hue(uint32_t v) {
    RGB c = split(v);
    int mx = std::max({c.r, c.g, c.b}), ch = chroma(v);
    // A grey has no chroma and would divide by zero below; it gets hue 0, the same as red. Callers
    // that must tell grey from red therefore test chroma first.
    if (ch == 0) {
        return 0;
    }
    int h;
    // Red is tested first and so wins a tie: 0xFF00FF has red and blue at the maximum and goes
    // through this branch as (0 - 255) * 40 / 255 = -40, which the last line turns into 200.
    if (c.r == mx) {
        h = (c.g - c.b) * 40 / ch % 240;
    } else if (c.g == mx) {
        // Pure green gives 510 * 40 / 255 = 80, and pure blue in the branch below gives 1020 * 40
        // / 255 = 160.
        h = (2 * ch + c.b - c.r) * 40 / ch;
    } else {
        h = (4 * ch + c.r - c.g) * 40 / ch;
    }
    // Only the red branch can go negative, for colours with more blue than green; adding a full
    // turn brings them back into the circle.
    return h < 0 ? h + 240 : h;
}
bool near_hue(int a, int b) {
    int d = (int16_t)(a - b);
    // The second test joins the two ends of the circle: hues 235 and 5 differ by 230 and still
    // match, though the plain distance is far above 10.
    return std::abs(d) <= 10 || std::abs(d) > 219;
}
// Hue sectors of the six- and seven-colour panels: (upper bound, inclusive unless last, value).
int sector(uint32_t v, std::initializer_list<std::pair<int, int>> bounds, int rest) {
    // Colours with little chroma have no usable hue, so they become black (0) or white (1)
    // according to luma, before the hue is looked at.
    if (chroma(v) < 64) {
        return luma(v) >= 128 ? 1 : 0;
    }
    int h = hue(v);
    // The first bound that is not below the hue decides, so the bounds must be listed in ascending
    // order. With the six-colour list, yellow at hue 40 passes 9 and stops at 62, giving 2.
    for (auto [top, value] : bounds) {
        if (h <= top) {
            return value;
        }
    }
    // Hues above the last bound lie just before the circle closes at red. Both callers pass the
    // value of their first sector here, so red is one sector on both sides of 0.
    return rest;
}

struct Format {
    const char *name;
    // The model receives this same record, which lets one function serve several variants, such as
    // both byte orders or four grey depths.
    _displayio_colorspace_t cs;
    // The expected native value and whether it is drawn.
    std::pair<uint32_t, bool> (*model)(const _displayio_colorspace_t &, uint32_t);
};

_displayio_colorspace_t space(uint8_t depth) {
    _displayio_colorspace_t cs = {};
    cs.depth = depth;
    // This is the number of low luma bits a shallow format drops: 7 for depth 1, 6 for depth 2, 4
    // for depth 4, and 0 from depth 8 up. The other flags start out false, and callers switch on
    // what they need.
    cs.grayscale_bit = (uint8_t)(depth < 8 ? 8 - depth : 0);
    return cs;
}

std::pair<uint32_t, bool> rgb565_model(const _displayio_colorspace_t &cs, uint32_t v) {
    RGB c = split(v);
    uint32_t w = (uint32_t)((c.r >> 3) << 11 | (c.g >> 2) << 5 | (c.b >> 3));
    // The word has at most 16 bits, so the two halves can simply trade places: red, 0xF800,
    // becomes 0x00F8.
    return {cs.reverse_bytes_in_word ? ((w & 0xFF) << 8 | w >> 8) : w, true};
}
std::pair<uint32_t, bool> rgb332_model(const _displayio_colorspace_t &, uint32_t v) {
    RGB c = split(v);
    // Three bits of red, three of green and two of blue: 0x10F020 loses its red and blue
    // altogether and keeps green 7, which gives 0x1C.
    return {(uint32_t)((c.r >> 5) << 5 | (c.g >> 5) << 2 | (c.b >> 6)), true};
}
std::pair<uint32_t, bool> rgbd_model(const _displayio_colorspace_t &, uint32_t v) {
    RGB c = split(v);
    // Each channel is reduced to its top bit, placed in bits 3, 2 and 1. Bit 0 stays clear, so
    // white is 14 and not 15.
    return {(uint32_t)((c.r >= 128) << 3 | (c.g >= 128) << 2 | (c.b >= 128) << 1), true};
}
std::pair<uint32_t, bool> grey_model(const _displayio_colorspace_t &cs, uint32_t v) {
    // The top bits of the luma are kept: white at depth 2 is 255 >> 6 = 3, while depth 8 shifts by
    // nothing and returns the luma itself.
    return {(uint32_t)(luma(v) >> (8 - cs.depth)), true};
}
std::pair<uint32_t, bool> truecolour_model(const _displayio_colorspace_t &, uint32_t v) { return {v, true}; }
std::pair<uint32_t, bool> sixcolor_model(const _displayio_colorspace_t &, uint32_t v) {
    return {(uint32_t)sector(v, {{9, 3}, {62, 2}, {126, 6}, {211, 5}}, 3), true};
}
std::pair<uint32_t, bool> sevencolor_model(const _displayio_colorspace_t &, uint32_t v) {
    return {(uint32_t)sector(v, {{9, 4}, {30, 6}, {62, 5}, {126, 2}, {211, 3}}, 4), true};
}
std::pair<uint32_t, bool> tricolor_model(const _displayio_colorspace_t &cs, uint32_t v) {
    // The chroma test has to accompany the hue test, because a grey reports hue 0 and would
    // otherwise match a red accent.
    bool accent = chroma(v) > 16 && near_hue(cs.tricolor_hue, hue(v));
    uint32_t grey = (uint32_t)(luma(v) >> (8 - cs.depth));
    if (cs.grayscale) {
        return {accent ? 0 : grey, true};  // the black plane: accent pixels are not black
    }
    return {accent ? 1u : 0u, true};  // the colour plane
}
std::pair<uint32_t, bool> fourcolor_model(const _displayio_colorspace_t &cs, uint32_t v) {
    // At depth 2 the luma gives 0 to 3, and the further shift halves that to 0 or 1. Values 2 and
    // 3 stay reserved for the two accent inks.
    uint32_t p = (uint32_t)(luma(v) >> (8 - cs.depth)) >> 1;
    if (chroma(v) > 16) {
        // This hue is tried first, so a colour close to both accents would come out as 3.
        if (near_hue(cs.fourcolor_hue, hue(v))) {
            return {3, true};
        }
        if (near_hue(cs.tricolor_hue, hue(v))) {
            return {2, true};
        }
    }
    return {p, true};
}
// The 0 is a placeholder: the comparison ignores the pixel value when the second member is false.
std::pair<uint32_t, bool> undrawn_model(const _displayio_colorspace_t &, uint32_t) { return {0, false}; }

std::vector<Format> formats() {
    std::vector<Format> f;
    f.push_back({"RGB565", space(16), rgb565_model});
    _displayio_colorspace_t swapped = space(16);
    swapped.reverse_bytes_in_word = true;
    f.push_back({"RGB565 swapped", swapped, rgb565_model});
    f.push_back({"RGB332", space(8), rgb332_model});
    f.push_back({"RGBD", space(4), rgbd_model});
    _displayio_colorspace_t six = space(4);
    six.sixcolor = true;
    f.push_back({"six colours", six, sixcolor_model});
    _displayio_colorspace_t seven = space(4);
    seven.sevencolor = true;
    f.push_back({"seven colours", seven, sevencolor_model});
    // The four grey entries share one name; the depth printed with a mismatch tells them apart.
    for (uint8_t depth : {1, 2, 4, 8}) {
        _displayio_colorspace_t grey = space(depth);
        grey.grayscale = true;
        f.push_back({"grey", grey, grey_model});
    }
    f.push_back({"24-bit", space(24), truecolour_model});
    f.push_back({"32-bit", space(32), truecolour_model});
    // The two passes over a three-colour panel are separate entries, since the same colour gives a
    // different bit in the black plane and in the colour plane.
    for (bool black_plane : {false, true}) {
        // Hue 235 lies just before the end of the circle, so its accent range reaches across 0 and
        // exercises the wrap-around in the hue match.
        for (uint8_t accent_hue : {0, 40, 235}) {
            _displayio_colorspace_t tri = space(1);
            tri.tricolor = true;
            tri.grayscale = black_plane;
            tri.tricolor_hue = accent_hue;
            f.push_back({"three colours", tri, tricolor_model});
        }
    }
    _displayio_colorspace_t four = space(2);
    four.fourcolor = true;
    four.tricolor_hue = 0;
    four.fourcolor_hue = 40;
    f.push_back({"four colours", four, fourcolor_model});
    f.push_back({"unsupported depth 3", space(3), undrawn_model});
    return f;
}

std::vector<uint32_t> sample_colours() {
    std::vector<uint32_t> out;
    // The levels sit on both sides of the places where a result changes: 7 and 8 for a dropped
    // 3-bit tail, 16 and 17 for the accent chroma limit, 63 and 64 for the sector chroma limit,
    // 127 and 128 for one-bit channels. Nineteen levels per channel make 6859 colours.
    const int levels[] = {0, 1, 7, 8, 16, 17, 31, 63, 64, 100, 127, 128, 129, 191, 200, 247, 248, 254, 255};
    for (int r : levels) {
        for (int g : levels) {
            for (int b : levels) {
                out.push_back((uint32_t)(r << 16 | g << 8 | b));
            }
        }
    }
    return out;
}

TEST(Conversion, EveryNativeFormatMatchesItsModel) {
    for (const Format &f : formats()) {
        int bad = 0;
        for (uint32_t v : sample_colours()) {
            displayio_input_pixel_t in = {};
            in.pixel = v;
            // The output starts with a conspicuous value and opaque set, so a conversion that
            // writes nothing does not pass for a drawn black, and an unsupported depth has to
            // clear the flag itself.
            displayio_output_pixel_t out = {0xDEADu, true};
            displayio_convert_color(&f.cs, false, &in, &out);
            auto [want, drawn] = f.model(f.cs, v);
            if (out.opaque != drawn || (drawn && out.pixel != want)) {
                // Only the first three mismatches of a format are printed, but all are counted,
                // and the total is checked after the loop.
                if (bad++ < 3) {
                    ADD_FAILURE() << f.name << " depth " << (int)f.cs.depth << " hue " << (int)f.cs.tricolor_hue
                                  << ": 0x" << std::hex << v << " gives 0x" << out.pixel << ", model 0x" << want;
                }
            }
        }
        EXPECT_EQ(bad, 0) << f.name;
    }
}

TEST(Conversion, TheWorkedValuesOfTheFormats) {
    EXPECT_EQ(displayio_colorconverter_compute_luma(0xFF0000), 19);
    EXPECT_EQ(displayio_colorconverter_compute_luma(0x0000FF), 54);
    EXPECT_EQ(displayio_colorconverter_compute_luma(0x00FF00), 182);
    EXPECT_EQ(displayio_colorconverter_compute_luma(0xFFFFFF), 255);
    EXPECT_EQ(displayio_colorconverter_compute_hue(0xFF0000), 0);
    EXPECT_EQ(displayio_colorconverter_compute_hue(0x00FF00), 80);
    EXPECT_EQ(displayio_colorconverter_compute_hue(0x0000FF), 160);
    // Magenta ties red with blue and lands at -40, reported as 200; the expected value pins both
    // the tie rule and the wrap.
    EXPECT_EQ(displayio_colorconverter_compute_hue(0xFF00FF), 200);
    _displayio_colorspace_t one_bit = space(1);
    one_bit.grayscale = true;
    EXPECT_EQ(one_bit.grayscale_bit, 7);
    for (uint32_t v : sample_colours()) {
        displayio_input_pixel_t in = {};
        in.pixel = v;
        displayio_output_pixel_t out = {0, true};
        displayio_convert_color(&one_bit, false, &in, &out);
        // Shifting an 8-bit luma right by 7 leaves 1 exactly from 128 upwards, so the threshold
        // can be written as a plain comparison.
        ASSERT_EQ(out.pixel, luma(v) >= 128 ? 1u : 0u) << std::hex << v;
    }
}

// The noise of the ordered dithering: an integer hash scaled through single-precision floats to 0..255.
uint32_t noise(uint32_t n) {
    n ^= n >> 13;
    // The products are meant to wrap modulo 2^32, which unsigned arithmetic guarantees. For n = 0
    // only the last constant remains, and the scaling below turns it into 163.
    n = n * (n * n * 60493u + 19990303u) + 1376312589u;
    // Being volatile, the variable is stored as a single-precision float after each step, so no
    // extra precision survives to alter the final truncation. Inputs close to 2^31 round up to it,
    // which makes 255 itself reachable.
    volatile float f = (float)(n & 0x7FFFFFFFu);
    f = f / 2147483648.0f;
    f = f * 255.0f;
    return (uint32_t)f;
}

TEST(Conversion, DitheringAddsTheNoiseOfTheSourcePositionBeforeTruncating) {
    for (uint32_t x = 0; x < 40; x += 3) {
        for (uint32_t y = 0; y < 40; y += 7) {
            // The position is folded into one number with a row step of 65535, and the sum wraps
            // in 32 bits.
            ASSERT_EQ(displayio_colorconverter_dither_noise_2(x, y), noise(x + y * 65535u));
            ASSERT_LE(displayio_colorconverter_dither_noise_2(x, y), 255u);
        }
    }
    struct DitherCase {
        _displayio_colorspace_t cs;
        // A mask covers the low bits that the format is going to drop in that channel, so the
        // noise can push a value up by at most one step of the output.
        uint32_t r_mask, g_mask, b_mask;
    };
    _displayio_colorspace_t grey = space(2);
    grey.grayscale = true;
    // RGB565 drops 3, 2 and 3 bits, and two-bit grey drops 6. The zero masks of the last entry
    // mean that dithering must leave RGB332 unchanged.
    const DitherCase spaces[] = {{space(16), 7, 3, 7}, {grey, 0x3F, 0x3F, 0x3F}, {space(8), 0, 0, 0}};
    for (const DitherCase &d : spaces) {
        for (uint32_t v : {0x000000u, 0x7F7F7Fu, 0xFFFFFFu, 0x10F020u, 0xFA0501u}) {
            for (uint16_t tx : {0, 5, 33, 300}) {
                uint16_t ty = (uint16_t)(tx / 3 + 1);
                RGB c = split(v);
                // The sum is capped because it could otherwise carry into the neighbouring
                // channel: 0xFA plus 7 is 257. Green and blue take their noise 33 columns and 33
                // rows away, so the three channels do not move together.
                int r = std::min(255, c.r + (int)(noise(tx + ty * 65535u) & d.r_mask));
                int g = std::min(255, c.g + (int)(noise(tx + 33u + ty * 65535u) & d.g_mask));
                int b = std::min(255, c.b + (int)(noise(tx + (ty + 33u) * 65535u) & d.b_mask));
                uint32_t noisy = (uint32_t)(r << 16 | g << 8 | b);
                displayio_input_pixel_t in = {};
                in.pixel = v;
                in.tile_x = tx;
                in.tile_y = ty;
                displayio_output_pixel_t got = {0, true}, want = {0, true};
                displayio_convert_color(&d.cs, true, &in, &got);
                in.pixel = noisy;
                // The expected value is the undithered conversion of the colour with noise already
                // added. The test above covers that conversion, so a difference here points at the
                // noise step.
                displayio_convert_color(&d.cs, false, &in, &want);
                ASSERT_EQ(got.pixel, want.pixel) << "depth " << (int)d.cs.depth << std::hex << " 0x" << v;
            }
        }
    }
}

// A palette entry converts once per colour-space record and grey setting; dithering bypasses the cache.
TEST(PaletteShader, CachesPerColourSpaceAndSkipsTransparentAndOutOfRangeValues) {
    displayio_palette_t p = {};
    _displayio_color_t entries[3] = {};
    p.colors = entries;
    p.color_count = 3;
    entries[1].rgb888 = 0xFF0000;
    entries[2].rgb888 = 0x00FF00;
    entries[2].transparent = true;
    _displayio_colorspace_t rgb = space(16), grey = space(8);
    grey.grayscale = true;
    displayio_input_pixel_t in = {};
    in.pixel = 1;
    displayio_output_pixel_t out = {0, true};
    displayio_palette_get_color(&p, &rgb, &in, &out);
    EXPECT_EQ(out.pixel, 0xF800u);
    EXPECT_EQ(entries[1].cached_colorspace, &rgb);
    // The entry holds one cached result, so converting for the grey record replaces the RGB565
    // one.
    displayio_palette_get_color(&p, &grey, &in, &out);
    EXPECT_EQ(out.pixel, 19u);
    EXPECT_EQ(entries[1].cached_colorspace, &grey);
    grey.grayscale_bit = 4;  // an e-paper pass with other grey settings on the same record
    // The record's address is unchanged, so comparing addresses alone would return the stale 19.
    // The new shift gives 19 >> 4 = 1.
    displayio_palette_get_color(&p, &grey, &in, &out);
    EXPECT_EQ(out.pixel, 1u);
    // Value 2 is the transparent entry, 3 equals the colour count and is the first index past the
    // end, and 1000 is far outside.
    for (uint32_t value : {2u, 3u, 1000u}) {
        in.pixel = value;
        displayio_output_pixel_t hidden = {0, true};
        displayio_palette_get_color(&p, &rgb, &in, &hidden);
        EXPECT_FALSE(hidden.opaque) << value;
    }
}

}  // namespace
