// Palette entries, their transparency and the per-entry conversion cache.
#include "shared-module/displayio/Palette.h"

#include "py/misc.h"
#include "shared-module/displayio/ColorConverter.h"

// The number of entries is fixed here. The accessors below index the table directly, so their
// callers must pass an index below `color_count`; only the drawing path checks it.
void common_hal_displayio_palette_construct(displayio_palette_t *self, uint16_t color_count, bool dither) {
    self->color_count = color_count;
    // Zero-filled: every entry black, opaque and uncached.
    self->colors =
        (_displayio_color_t *)m_malloc_without_collect(m_array_size(sizeof(_displayio_color_t), color_count));
    self->needs_refresh = false;
    self->dither = dither;
}

void common_hal_displayio_palette_set_color(displayio_palette_t *self, uint32_t palette_index, uint32_t color) {
    _displayio_color_t *entry = &self->colors[palette_index];
    // An unchanged colour keeps its cached conversion and asks for no redraw.
    if (entry->rgb888 == color) {
        return;
    }
    entry->rgb888 = color;
    // Null matches no colour space being drawn, so the next lookup converts the new colour instead
    // of returning the old result.
    entry->cached_colorspace = nullptr;
    self->needs_refresh = true;
}

uint32_t common_hal_displayio_palette_get_color(displayio_palette_t *self, uint32_t palette_index) {
    return self->colors[palette_index].rgb888;
}

uint32_t common_hal_displayio_palette_get_len(displayio_palette_t *self) { return self->color_count; }

// The cached conversion may stay, because drawing tests transparency before it looks at the cache.
void common_hal_displayio_palette_make_opaque(displayio_palette_t *self, uint32_t palette_index) {
    self->colors[palette_index].transparent = false;
    self->needs_refresh = true;
}

void common_hal_displayio_palette_make_transparent(displayio_palette_t *self, uint32_t palette_index) {
    self->colors[palette_index].transparent = true;
    self->needs_refresh = true;
}

bool common_hal_displayio_palette_is_transparent(displayio_palette_t *self, uint32_t palette_index) {
    return self->colors[palette_index].transparent;
}

// Dithering bypasses the cache but does not clear it, so conversions remembered earlier serve
// again once it is switched off.
void common_hal_displayio_palette_set_dither(displayio_palette_t *self, bool dither) { self->dither = dither; }

bool common_hal_displayio_palette_get_dither(displayio_palette_t *self) { return self->dither; }

void displayio_palette_get_color(displayio_palette_t *self, const _displayio_colorspace_t *colorspace,
    const displayio_input_pixel_t *input_pixel, displayio_output_pixel_t *output_color) {
    uint32_t index = input_pixel->pixel;
    // An index past the table counts as transparent: with 4 colours, value 4 leaves the pixel to
    // the layers below. `pixel` is not written in that case.
    if (index >= self->color_count || self->colors[index].transparent) {
        output_color->opaque = false;
        return;
    }
    _displayio_color_t *entry = &self->colors[index];
    // The colour-space record can be altered in place, so the same pointer is not enough and its
    // grey settings are compared too. A dithered result is never taken from the cache.
    if (!self->dither && entry->cached_colorspace == colorspace
        && entry->cached_colorspace_grayscale_bit == colorspace->grayscale_bit
        && entry->cached_colorspace_grayscale == colorspace->grayscale) {
        output_color->pixel = entry->cached_color;
        return;
    }
    // The copy keeps the pixel's position and tile data for the conversion and replaces only the
    // index by the entry's colour.
    displayio_input_pixel_t rgb = *input_pixel;
    rgb.pixel = entry->rgb888;
    displayio_convert_color(colorspace, self->dither, &rgb, output_color);
    if (!self->dither && output_color->opaque) {  // a format the conversion cannot draw is not remembered
        entry->cached_colorspace = colorspace;
        entry->cached_color = output_color->pixel;
        entry->cached_colorspace_grayscale = colorspace->grayscale;
        entry->cached_colorspace_grayscale_bit = colorspace->grayscale_bit;
    }
}

bool displayio_palette_needs_refresh(displayio_palette_t *self) { return self->needs_refresh; }

// One flag serves the whole palette, so layers sharing it must all have asked for their refresh
// areas before the first of them clears it.
void displayio_palette_finish_refresh(displayio_palette_t *self) { self->needs_refresh = false; }
