// Colour conversion: input colour spaces to RGB888, RGB888 to every native format, dithering, and the
// ColorConverter shader with its one-entry cache.
#include "shared-module/displayio/ColorConverter.h"

#include "py/runtime.h"

namespace {

// The masks matter for red as well: bits above 23 of a wider value reach no channel.
uint32_t red(uint32_t v) { return (v >> 16) & 0xFF; }
uint32_t green(uint32_t v) { return (v >> 8) & 0xFF; }
uint32_t blue(uint32_t v) { return v & 0xFF; }

// Only the low 16 bits survive: 0x12F81F gives 0x1FF8.
uint32_t swap16(uint32_t p) { return ((p & 0xFF) << 8) | ((p >> 8) & 0xFF); }

// Repeats the top bits in the gap at the bottom so that 5 bits span the whole byte: 16 gives 128 |
// 4 = 132 and 31 gives 248 | 7 = 255.
uint32_t widen5(uint32_t c5) { return (c5 << 3) | (c5 >> 2); }

// Fields are shifted into place and their low bits stay zero, unlike the 555 forms: 0xFFFF gives
// 0xF8FCF8. Red is not masked, so p must fit in 16 bits.
uint32_t rgb565_to_rgb888(uint32_t p) { return ((p >> 11) << 19) | ((p << 5) & 0xFC00) | ((p << 3) & 0xFF); }
uint32_t bgr565_to_rgb888(uint32_t p) { return ((p << 19) & 0xFF0000) | ((p << 5) & 0xFC00) | ((p >> 11) << 3); }
// Bit 15 takes no part because each field is masked to five bits: 0x7C00 and 0xFC00 both give
// 0xFF0000.
uint32_t rgb555_to_rgb888(uint32_t p) {
    return (widen5((p >> 10) & 31) << 16) | (widen5((p >> 5) & 31) << 8) | widen5(p & 31);
}
uint32_t bgr555_to_rgb888(uint32_t p) {
    return (widen5(p & 31) << 16) | (widen5((p >> 5) & 31) << 8) | widen5((p >> 10) & 31);
}

// Hues within 10 steps of each other on the 240-step circle, across the wrap too.
bool hue_match(uint8_t reference, uint8_t h) {
    int16_t d = (int16_t)(reference - h);
    return (d >= -10 && d <= 10) || d < -219 || d > 219;
}

// Noise can push a channel past 255; unclamped, the sum would carry into the neighbouring channel
// when the three are packed again.
uint32_t saturate(uint32_t c) { return c > 255 ? 255 : c; }

}  // namespace

// The swapped spaces exchange the two bytes first and then share the decoder of the unswapped one.
// A value outside the enumeration takes the default path and returns the pixel unchanged.
uint32_t displayio_colorconverter_convert_pixel(uint8_t colorspace, uint32_t pixel) {
    switch ((displayio_colorspace_t)colorspace) {
        case displayio_colorspace_t::RGB565:
            return rgb565_to_rgb888(pixel);
        case displayio_colorspace_t::RGB565_SWAPPED:
            return rgb565_to_rgb888(swap16(pixel));
        case displayio_colorspace_t::BGR565:
            return bgr565_to_rgb888(pixel);
        case displayio_colorspace_t::BGR565_SWAPPED:
            return bgr565_to_rgb888(swap16(pixel));
        case displayio_colorspace_t::RGB555:
            return rgb555_to_rgb888(pixel);
        case displayio_colorspace_t::RGB555_SWAPPED:
            return rgb555_to_rgb888(swap16(pixel));
        case displayio_colorspace_t::BGR555:
            return bgr555_to_rgb888(pixel);
        case displayio_colorspace_t::BGR555_SWAPPED:
            return bgr555_to_rgb888(swap16(pixel));
        case displayio_colorspace_t::L8:
            // The multiplication copies the byte into all three channels: 0x80 gives 0x808080.
            return (pixel & 0xFF) * 0x010101;
        case displayio_colorspace_t::RGB888:
        default:
            return pixel;
    }
}

// Keeps the top 5, 6 and 5 bits of the channels without rounding: 0xFF8040 gives 31, 32 and 8,
// packed as 0xFC08.
uint16_t displayio_colorconverter_compute_rgb565(uint32_t v) {
    return (uint16_t)(((v >> 19) << 11) | (((v >> 10) & 0x3F) << 5) | ((v >> 3) & 0x1F));
}

uint8_t displayio_colorconverter_compute_rgb332(uint32_t v) {
    return (uint8_t)(((v >> 21) << 5) | (((v >> 13) & 7) << 2) | ((v >> 6) & 3));
}

// One bit per channel, set from 128 up, in bits 3, 2 and 1, while bit 0 stays clear: 0xFF8040
// gives 8 + 4 = 12.
uint8_t displayio_colorconverter_compute_rgbd(uint32_t v) {
    return (uint8_t)((((v >> 23) & 1) << 3) | (((v >> 15) & 1) << 2) | (((v >> 7) & 1) << 1));
}

// The weights add up to 255, so white gives exactly 255 and the result always fits in a byte.
uint8_t displayio_colorconverter_compute_luma(uint32_t v) {
    return (uint8_t)((19 * red(v) + 182 * green(v) + 54 * blue(v)) / 255);
}

uint8_t displayio_colorconverter_compute_chroma(uint32_t v) {
    uint32_t r = red(v), g = green(v), b = blue(v);
    uint32_t mx = r > g ? (r > b ? r : b) : (g > b ? g : b);
    uint32_t mn = r < g ? (r < b ? r : b) : (g < b ? g : b);
    return (uint8_t)(mx - mn);
}

// Places the colour on a circle of 240 steps, 40 for each sixth: red is 0, yellow 40, green 80,
// blue 160. Greys have no hue and return 0, the same as red, so callers test chroma before
// trusting the result. That early return also avoids dividing by zero.
uint8_t displayio_colorconverter_compute_hue(uint32_t v) {
    int32_t r = (int32_t)red(v), g = (int32_t)green(v), b = (int32_t)blue(v);
    int32_t mx = r > g ? (r > b ? r : b) : (g > b ? g : b);
    int32_t ch = displayio_colorconverter_compute_chroma(v);
    if (ch == 0) {
        return 0;
    }
    int32_t h;
    if (r == mx) {
        // With red largest the result lies between -40 and 40, and a negative one is wrapped
        // below: magenta gives -40, which becomes 200.
        h = ((g - b) * 40 / ch) % 240;
    } else if (g == mx) {
        h = (b - r + 2 * ch) * 40 / ch;
    } else {
        h = (r - g + 4 * ch) * 40 / ch;
    }
    if (h < 0) {
        h += 240;
    }
    return (uint8_t)h;
}

// Weakly coloured pixels become 0 or 1 by luma, split at 128. The others are sorted by hue, with
// index 3 at both ends because that range straddles the wrap: red (0) gives 3, yellow (40) 2,
// green (80) 6 and blue (160) 5.
uint8_t displayio_colorconverter_compute_sixcolor(uint32_t v) {
    if (displayio_colorconverter_compute_chroma(v) < 64) {
        return displayio_colorconverter_compute_luma(v) >> 7;
    }
    uint8_t h = displayio_colorconverter_compute_hue(v);
    if (h <= 9) {
        return 3;
    } else if (h <= 62) {
        return 2;
    } else if (h <= 126) {
        return 6;
    } else if (h < 212) {
        return 5;
    }
    return 3;
}

// Sorts as the six-colour form does but with its own indices and one more band, 10 to 30: 0xFF8000
// has hue 128 * 40 / 255 = 20 and gives 6.
uint8_t displayio_colorconverter_compute_sevencolor(uint32_t v) {
    if (displayio_colorconverter_compute_chroma(v) < 64) {
        return displayio_colorconverter_compute_luma(v) >> 7;
    }
    uint8_t h = displayio_colorconverter_compute_hue(v);
    if (h <= 9) {
        return 4;
    } else if (h <= 30) {
        return 6;
    } else if (h <= 62) {
        return 5;
    } else if (h <= 126) {
        return 2;
    } else if (h < 212) {
        return 3;
    }
    return 4;
}

void displayio_colorconverter_compute_tricolor(
    const _displayio_colorspace_t *colorspace, uint8_t pixel_chroma, uint8_t pixel_hue, uint32_t *color) {
    // On entry *color holds the luma. With `grayscale` set, accent pixels become 0 and the others
    // keep that luma; without it the result is just 1 for accent and 0 for the rest. The chroma
    // test keeps near-greys, whose hue means little, from matching.
    bool accent = pixel_chroma > 16 && hue_match(colorspace->tricolor_hue, pixel_hue);
    if (accent) {
        *color = colorspace->grayscale ? 0 : 1;
    } else if (!colorspace->grayscale) {
        *color = 0;
    }
}

void displayio_colorconverter_compute_fourcolor(
    const _displayio_colorspace_t *colorspace, uint8_t pixel_chroma, uint8_t pixel_hue, uint32_t *color) {
    *color >>= 1;
    // The shift above leaves a 2-bit luma as 0 or 1, which frees 2 and 3 for the accents. If a hue
    // matches both references, the second test wins and gives 3.
    if (pixel_chroma > 16) {
        if (hue_match(colorspace->tricolor_hue, pixel_hue)) {
            *color = 2;
        }
        if (hue_match(colorspace->fourcolor_hue, pixel_hue)) {
            *color = 3;
        }
    }
}

// An integer hash in wrapping unsigned arithmetic, scaled from 31 bits down to 0 to 255. It keeps
// no state, so the same input yields the same noise on every redraw.
uint32_t displayio_colorconverter_dither_noise_1(uint32_t n) {
    n = n ^ (n >> 13);
    n = n * (n * n * 60493u + 19990303u) + 1376312589u;
    n &= 0x7FFFFFFF;
    float f = (float)n;
    f = f * 0x1p-31f;
    f = f * 255.0f;
    return (uint32_t)f;
}

uint32_t displayio_colorconverter_dither_noise_2(uint32_t x, uint32_t y) {
    return displayio_colorconverter_dither_noise_1(x + y * 65535u);
}

void displayio_convert_color(const _displayio_colorspace_t *colorspace, bool dither,
    const displayio_input_pixel_t *input_pixel, displayio_output_pixel_t *output_color) {
    uint32_t v = input_pixel->pixel;
    if (dither) {
        // The offsets of 33 give each channel its own noise, taken from the tile position.
        uint32_t nr = displayio_colorconverter_dither_noise_2(input_pixel->tile_x, input_pixel->tile_y);
        uint32_t ng = displayio_colorconverter_dither_noise_2(input_pixel->tile_x + 33u, input_pixel->tile_y);
        uint32_t nb = displayio_colorconverter_dither_noise_2(input_pixel->tile_x, input_pixel->tile_y + 33u);
        uint32_t r = red(v), g = green(v), b = blue(v);
        // The noise covers just the bits that the format drops: three, two and three for RGB565.
        // Below 8 bits the mask depends on depth, 0x0F for 4, and from 8 bits up (16 aside) it is
        // 0, so nothing is added.
        if (colorspace->depth == 16) {
            r += nr & 7;
            g += ng & 3;
            b += nb & 7;
        } else {
            uint32_t m = colorspace->depth < 8 ? 0xFFu >> colorspace->depth : 0;
            r += nr & m;
            g += ng & m;
            b += nb & m;
        }
        v = (saturate(r) << 16) | (saturate(g) << 8) | saturate(b);
    }
    uint8_t depth = colorspace->depth;
    if (depth == 16) {
        uint32_t w = displayio_colorconverter_compute_rgb565(v);
        if (colorspace->reverse_bytes_in_word) {
            w = swap16(w);
        }
        output_color->pixel = w;
        output_color->opaque = true;
        return;
    }
    // Tested before plain grayscale because the accent modes may carry the `grayscale` flag too,
    // and would otherwise lose their accents.
    if (colorspace->tricolor || colorspace->fourcolor) {
        uint32_t pixel = depth < 8 ? displayio_colorconverter_compute_luma(v) >> (8 - depth)
                                   : displayio_colorconverter_compute_luma(v);
        uint8_t chroma = displayio_colorconverter_compute_chroma(v);
        uint8_t hue = displayio_colorconverter_compute_hue(v);
        if (colorspace->tricolor) {
            displayio_colorconverter_compute_tricolor(colorspace, chroma, hue, &pixel);
        } else {
            displayio_colorconverter_compute_fourcolor(colorspace, chroma, hue, &pixel);
        }
        output_color->pixel = pixel;
        output_color->opaque = true;
        return;
    }
    if (colorspace->grayscale && depth <= 8) {
        uint32_t luma = displayio_colorconverter_compute_luma(v);
        // Picks `depth` bits of the luma starting at `grayscale_bit`: with depth 2 and bit 6, luma
        // 200 gives 3. Shifting a 32-bit value by 32 or more is undefined, hence the guard.
        uint32_t shifted = colorspace->grayscale_bit < 32 ? luma >> colorspace->grayscale_bit : 0;
        output_color->pixel = shifted & ((1u << depth) - 1);
        output_color->opaque = true;
        return;
    }
    switch (depth) {
        case 24:
        case 32:
            output_color->pixel = v;
            break;
        case 8:
            output_color->pixel = displayio_colorconverter_compute_rgb332(v);
            break;
        case 4:
            if (colorspace->sixcolor) {
                output_color->pixel = displayio_colorconverter_compute_sixcolor(v);
            } else if (colorspace->sevencolor) {
                output_color->pixel = displayio_colorconverter_compute_sevencolor(v);
            } else {
                output_color->pixel = displayio_colorconverter_compute_rgbd(v);
            }
            break;
        default:
            // The pixel is left unwritten here, so callers must look at `opaque` before using it.
            output_color->opaque = false;
            return;
    }
    output_color->opaque = true;
}

void common_hal_displayio_colorconverter_construct(
    displayio_colorconverter_t *self, bool dither, displayio_colorspace_t input_colorspace) {
    self->dither = dither;
    self->input_colorspace = (uint8_t)input_colorspace;
    self->output_colorspace = _displayio_colorspace_t{};
    self->output_colorspace.depth = 16;
    self->transparent_color = NO_TRANSPARENT_COLOR;
    // A null record keeps the zeroed cache entry from passing as a result for input 0.
    self->cached_colorspace = nullptr;
    self->cached_input_pixel = 0;
    self->cached_output_color = 0;
}

void common_hal_displayio_colorconverter_convert(displayio_colorconverter_t *self,
    const _displayio_colorspace_t *colorspace, uint32_t input_color, uint32_t *output_color) {
    displayio_input_pixel_t input = {};
    input.pixel = input_color;
    // Presetting the pixel to 0 matters: the transparent and unsupported paths do not write it.
    displayio_output_pixel_t output = {0, true};
    displayio_colorconverter_convert(self, colorspace, &input, &output);
    *output_color = output.pixel;
}

void common_hal_displayio_colorconverter_make_transparent(displayio_colorconverter_t *self, uint32_t color) {
    // Even naming the same colour again raises; it must be made opaque first.
    if (self->transparent_color != NO_TRANSPARENT_COLOR) {
        hv_raise_RuntimeError(HV_ERROR_TEXT("Only one color can be transparent at a time"));
    }
    self->transparent_color = color;
}

void common_hal_displayio_colorconverter_make_opaque(displayio_colorconverter_t *self, uint32_t color) {
    (void)color;  // whichever colour is named, the one transparent colour goes
    self->transparent_color = NO_TRANSPARENT_COLOR;
}

void common_hal_displayio_colorconverter_set_dither(displayio_colorconverter_t *self, bool dither) {
    // The cache needs no clearing: it is neither read nor written while dithering is on, so its
    // entry still holds an undithered result.
    self->dither = dither;
}

bool common_hal_displayio_colorconverter_get_dither(displayio_colorconverter_t *self) { return self->dither; }

void displayio_colorconverter_convert(displayio_colorconverter_t *self, const _displayio_colorspace_t *colorspace,
    const displayio_input_pixel_t *input_pixel, displayio_output_pixel_t *output_color) {
    uint32_t raw = input_pixel->pixel;
    // Compared before conversion, so the transparent colour is a value of the input colour space,
    // not RGB888.
    if (raw == self->transparent_color) {
        output_color->opaque = false;
        return;
    }
    // Dithered results depend on position and cannot be reused. A hit writes only the pixel, so
    // the caller must have set `opaque` to true beforehand.
    if (!self->dither && self->cached_colorspace == colorspace && raw == self->cached_input_pixel) {
        output_color->pixel = self->cached_output_color;
        return;
    }
    // A copy keeps the tile position for the noise while the raw value is replaced by RGB888.
    displayio_input_pixel_t rgb = *input_pixel;
    rgb.pixel = displayio_colorconverter_convert_pixel(self->input_colorspace, raw);
    displayio_convert_color(colorspace, self->dither, &rgb, output_color);
    if (!self->dither && output_color->opaque) {  // a format the conversion cannot draw is not remembered
        self->cached_colorspace = colorspace;
        self->cached_input_pixel = raw;
        self->cached_output_color = output_color->pixel;
    }
}

bool displayio_colorconverter_needs_refresh(displayio_colorconverter_t *self) {
    (void)self;
    return false;
}

void displayio_colorconverter_finish_refresh(displayio_colorconverter_t *self) { (void)self; }
