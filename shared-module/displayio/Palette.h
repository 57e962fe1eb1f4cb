// Palettes: tables of RGB888 colours addressed by bitmap values, each entry with a transparency flag and a
// one-entry cache of its conversion to the last display colour space it was drawn in.
#pragma once

#include "py/obj.h"
#include "shared-module/displayio/colorspace.h"

typedef struct _displayio_color_t {
    uint32_t rgb888;
    // Valid while the colour-space record and its grey settings are the ones the entry was converted for.
    const _displayio_colorspace_t *cached_colorspace;
    uint32_t cached_color;
    uint8_t cached_colorspace_grayscale_bit;
    bool cached_colorspace_grayscale;
    bool transparent;
} _displayio_color_t;

typedef struct displayio_palette_t {
    hv_obj_base_t base;
    _displayio_color_t *colors;  // color_count entries in one block the collector does not scan
    uint32_t color_count;
    bool needs_refresh;  // a colour or its transparency changed since the last display refresh
    bool dither;
} displayio_palette_t;

void common_hal_displayio_palette_construct(displayio_palette_t *self, uint16_t color_count, bool dither);
void common_hal_displayio_palette_set_color(displayio_palette_t *self, uint32_t palette_index, uint32_t color);
uint32_t common_hal_displayio_palette_get_color(displayio_palette_t *self, uint32_t palette_index);
uint32_t common_hal_displayio_palette_get_len(displayio_palette_t *self);
void common_hal_displayio_palette_make_opaque(displayio_palette_t *self, uint32_t palette_index);
void common_hal_displayio_palette_make_transparent(displayio_palette_t *self, uint32_t palette_index);
bool common_hal_displayio_palette_is_transparent(displayio_palette_t *self, uint32_t palette_index);
void common_hal_displayio_palette_set_dither(displayio_palette_t *self, bool dither);
bool common_hal_displayio_palette_get_dither(displayio_palette_t *self);

// The shader entry points a layer calls.
void displayio_palette_get_color(displayio_palette_t *self, const _displayio_colorspace_t *colorspace,
    const displayio_input_pixel_t *input_pixel, displayio_output_pixel_t *output_color);
bool displayio_palette_needs_refresh(displayio_palette_t *self);
void displayio_palette_finish_refresh(displayio_palette_t *self);
