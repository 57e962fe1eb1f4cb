// The colour machinery of displayio: raw values of an input colour space to RGB888, RGB888 to a display's
// native pixel format (with ordered noise dithering), and the ColorConverter pixel shader built on both.
#pragma once

#include "py/obj.h"
#include "shared-module/displayio/colorspace.h"

// 0x1000000, one above the largest RGB888 value, as `transparent_color`: no colour is transparent.
inline constexpr uint32_t NO_TRANSPARENT_COLOR = 0x1000000;

typedef struct displayio_colorconverter_t {
    hv_obj_base_t base;
    bool dither;
    uint8_t input_colorspace;                   // a displayio_colorspace_t value
    _displayio_colorspace_t output_colorspace;  // used only by the Python-level convert: RGB565
    uint32_t transparent_color;                 // raw input value, or NO_TRANSPARENT_COLOR
    // One-entry cache of the last conversion, valid for that colour-space record while dither is off.
    const _displayio_colorspace_t *cached_colorspace;
    uint32_t cached_input_pixel;
    uint32_t cached_output_color;
} displayio_colorconverter_t;

void common_hal_displayio_colorconverter_construct(
    displayio_colorconverter_t *self, bool dither, displayio_colorspace_t input_colorspace);
// One conversion of a raw value at position 0, 0; a transparent colour yields 0.
void common_hal_displayio_colorconverter_convert(displayio_colorconverter_t *self,
    const _displayio_colorspace_t *colorspace, uint32_t input_color, uint32_t *output_color);
// RuntimeError "Only one color can be transparent at a time" when one is set already.
void common_hal_displayio_colorconverter_make_transparent(displayio_colorconverter_t *self, uint32_t color);
void common_hal_displayio_colorconverter_make_opaque(displayio_colorconverter_t *self, uint32_t color);
void common_hal_displayio_colorconverter_set_dither(displayio_colorconverter_t *self, bool dither);
bool common_hal_displayio_colorconverter_get_dither(displayio_colorconverter_t *self);

// The shader entry points a layer calls.
void displayio_colorconverter_convert(displayio_colorconverter_t *self, const _displayio_colorspace_t *colorspace,
    const displayio_input_pixel_t *input_pixel, displayio_output_pixel_t *output_color);
bool displayio_colorconverter_needs_refresh(displayio_colorconverter_t *self);
void displayio_colorconverter_finish_refresh(displayio_colorconverter_t *self);

// RGB888 (input->pixel) to the native format; clears output->opaque for depths it does not handle.
void displayio_convert_color(const _displayio_colorspace_t *colorspace, bool dither,
    const displayio_input_pixel_t *input_pixel, displayio_output_pixel_t *output_color);
// A raw value of `colorspace` (a displayio_colorspace_t value) to 0xRRGGBB.
uint32_t displayio_colorconverter_convert_pixel(uint8_t colorspace, uint32_t pixel);

uint16_t displayio_colorconverter_compute_rgb565(uint32_t color_rgb888);
uint8_t displayio_colorconverter_compute_rgb332(uint32_t color_rgb888);
uint8_t displayio_colorconverter_compute_rgbd(uint32_t color_rgb888);
uint8_t displayio_colorconverter_compute_luma(uint32_t color_rgb888);
uint8_t displayio_colorconverter_compute_chroma(uint32_t color_rgb888);
uint8_t displayio_colorconverter_compute_hue(uint32_t color_rgb888);
uint8_t displayio_colorconverter_compute_sixcolor(uint32_t color_rgb888);
uint8_t displayio_colorconverter_compute_sevencolor(uint32_t color_rgb888);
void displayio_colorconverter_compute_tricolor(
    const _displayio_colorspace_t *colorspace, uint8_t pixel_chroma, uint8_t pixel_hue, uint32_t *color);
void displayio_colorconverter_compute_fourcolor(
    const _displayio_colorspace_t *colorspace, uint8_t pixel_chroma, uint8_t pixel_hue, uint32_t *color);
uint32_t displayio_colorconverter_dither_noise_1(uint32_t n);
uint32_t displayio_colorconverter_dither_noise_2(uint32_t x, uint32_t y);
