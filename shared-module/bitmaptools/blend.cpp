// Blending two bitmaps into a third, and error-diffusion dithering down to black and white.
//
// Blending works per colour channel in integers: factors become 8.8 fixed-point weights (clamped to
// 0.0 .. 1.0), Normal mode weighs and adds, Screen mode weighs each input and combines them as
// a + b - a * b / max; results saturate at the channel's maximum. A mask value m mixes the blend with the
// destination's old pixel as (blend * m + old * (255 - m)) / 255, rounded.
#include <string.h>

#include "py/misc.h"
#include "shared-module/bitmaptools/__init__.h"
#include "shared-module/displayio/ColorConverter.h"

namespace {

// The bit layout of a 16-bit colour space: bytes exchanged, blue in the high field, green's width.
struct layout_t {
    bool swapped;
    bool bgr;
    uint8_t green_bits;
};

constexpr layout_t layout_of(displayio_colorspace_t cs) {
    switch (cs) {
        case displayio_colorspace_t::RGB565_SWAPPED:
            return {true, false, 6};
        case displayio_colorspace_t::BGR565:
            return {false, true, 6};
        case displayio_colorspace_t::BGR565_SWAPPED:
            return {true, true, 6};
        case displayio_colorspace_t::RGB555:
            return {false, false, 5};
        case displayio_colorspace_t::RGB555_SWAPPED:
            return {true, false, 5};
        case displayio_colorspace_t::BGR555:
            return {false, true, 5};
        case displayio_colorspace_t::BGR555_SWAPPED:
            return {true, true, 5};
        default:
            return {false, false, 6};
    }
}
static_assert(layout_of(displayio_colorspace_t::BGR555_SWAPPED).green_bits == 5);

// A pixel as up to three channels; one channel (the grey level) for L8.
struct channels_t {
    int c[3];
};

uint32_t swap16(uint32_t v) { return ((v & 0xFF) << 8) | ((v >> 8) & 0xFF); }

channels_t decode(const layout_t &l, uint32_t v) {
    if (l.swapped) {
        v = swap16(v);
    }
    int high = (int)(v >> (5 + l.green_bits)) & 31;
    int low = (int)v & 31;
    int green = (int)(v >> 5) & ((1 << l.green_bits) - 1);
    return l.bgr ? channels_t{{low, green, high}} : channels_t{{high, green, low}};
}

uint32_t encode(const layout_t &l, const channels_t &ch) {
    uint32_t high = (uint32_t)(l.bgr ? ch.c[2] : ch.c[0]);
    uint32_t low = (uint32_t)(l.bgr ? ch.c[0] : ch.c[2]);
    uint32_t v = high << (5 + l.green_bits) | (uint32_t)ch.c[1] << 5 | low;
    return l.swapped ? swap16(v) : v;
}

// A factor as a weight of 0 .. 256; NaN weighs nothing.
int weight(hv_float_t f) {
    if (!(f > 0.0f)) {
        return 0;
    }
    if (f >= 1.0f) {
        return 256;
    }
    return (int)(f * 256.0f + 0.5f);
}

int blend_channel(bitmaptools_blendmode_t mode, int a, int b, int w1, int w2, int max) {
    int out;
    if (mode == bitmaptools_blendmode_t::Screen) {
        int wa = (a * w1 + 128) >> 8;
        int wb = (b * w2 + 128) >> 8;
        out = wa + wb - (wa * wb + max / 2) / max;
    } else {
        out = (a * w1 + b * w2 + 128) >> 8;
    }
    return out > max ? max : out;
}

int mix_channel(int blended, int old, int m) { return (blended * m + old * (255 - m) + 127) / 255; }

}  // namespace

void common_hal_bitmaptools_alphablend(displayio_bitmap_t *dest, displayio_bitmap_t *source1,
    displayio_bitmap_t *source2, displayio_colorspace_t colorspace, hv_float_t factor1, hv_float_t factor2,
    bitmaptools_blendmode_t blendmode, bitmaptools_skip_t skip1, bitmaptools_skip_t skip2, displayio_bitmap_t *mask) {
    bitmaptools_mark_dirty(dest, 0, 0, dest->width, dest->height);
    bool grey = colorspace == displayio_colorspace_t::L8;
    layout_t l = layout_of(colorspace);
    const int max_rgb[3] = {31, (1 << l.green_bits) - 1, 31};
    int w1 = weight(factor1), w2 = weight(factor2);
    for (int16_t y = 0; y < dest->height; y++) {
        for (int16_t x = 0; x < dest->width; x++) {
            uint32_t p1 = common_hal_displayio_bitmap_get_pixel(source1, x, y);
            uint32_t p2 = common_hal_displayio_bitmap_get_pixel(source2, x, y);
            int m = mask == nullptr ? 255 : (int)common_hal_displayio_bitmap_get_pixel(mask, x, y);
            bool skip_1 = skip1.matches(p1), skip_2 = skip2.matches(p2);
            if ((skip_1 && skip_2) || m == 0) {
                continue;
            }
            uint32_t old = common_hal_displayio_bitmap_get_pixel(dest, x, y);
            uint32_t out;
            if (grey) {
                int g = skip_1 ? (int)p2 : skip_2 ? (int)p1 : blend_channel(blendmode, (int)p1, (int)p2, w1, w2, 255);
                out = (uint32_t)mix_channel(g, (int)old, m);
            } else {
                channels_t a = decode(l, p1), b = decode(l, p2), o = decode(l, old), r;
                for (int i = 0; i < 3; i++) {
                    int c = skip_1   ? b.c[i]
                            : skip_2 ? a.c[i]
                                     : blend_channel(blendmode, a.c[i], b.c[i], w1, w2, max_rgb[i]);
                    r.c[i] = mix_channel(c, o.c[i], m);
                }
                out = encode(l, r);
            }
            displayio_bitmap_write_pixel(dest, x, y, out);
        }
    }
}

void common_hal_bitmaptools_dither(displayio_bitmap_t *dest, displayio_bitmap_t *source,
    displayio_colorspace_t colorspace, bitmaptools_dither_algorithm_t algorithm) {
    bitmaptools_mark_dirty(dest, 0, 0, dest->width, dest->height);
    int w = dest->width;
    // The error still owed to the current row and the next two, two columns of padding on each side.
    size_t row_len = (size_t)w + 4;
    int16_t *err = m_new(int16_t, 3 * row_len);
    memset(err, 0, 3 * row_len * sizeof(int16_t));
    uint32_t white = dest->bits_per_value == 1 ? 1 : 0xFFFF;
    for (int16_t y = 0; y < dest->height; y++) {
        int16_t *now = err + (size_t)(y % 3) * row_len + 2;
        int16_t *next = err + (size_t)((y + 1) % 3) * row_len + 2;
        int16_t *after = err + (size_t)((y + 2) % 3) * row_len + 2;
        for (int16_t x = 0; x < w; x++) {
            uint32_t p = common_hal_displayio_bitmap_get_pixel(source, x, y);
            int level = colorspace == displayio_colorspace_t::L8
                            ? (int)(p & 0xFF)
                            : displayio_colorconverter_compute_luma(
                                displayio_colorconverter_convert_pixel((uint8_t)colorspace, p));
            int value = level + now[x];
            bool lit = value >= 128;
            int e = value - (lit ? 255 : 0);
            if (algorithm == bitmaptools_dither_algorithm_t::Atkinson) {
                int share = e / 8;
                now[x + 1] = (int16_t)(now[x + 1] + share);
                now[x + 2] = (int16_t)(now[x + 2] + share);
                next[x - 1] = (int16_t)(next[x - 1] + share);
                next[x] = (int16_t)(next[x] + share);
                next[x + 1] = (int16_t)(next[x + 1] + share);
                after[x] = (int16_t)(after[x] + share);
            } else {
                now[x + 1] = (int16_t)(now[x + 1] + e * 7 / 16);
                next[x - 1] = (int16_t)(next[x - 1] + e * 3 / 16);
                next[x] = (int16_t)(next[x] + e * 5 / 16);
                next[x + 1] = (int16_t)(next[x + 1] + e / 16);
            }
            displayio_bitmap_write_pixel(dest, x, y, lit ? white : 0);
        }
        memset(now - 2, 0, row_len * sizeof(int16_t));  // becomes the row after next
    }
    m_free(err);
}
