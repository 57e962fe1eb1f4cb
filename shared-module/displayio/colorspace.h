// A display's native pixel format and the pixel records that layers hand to pixel shaders.
#pragma once

#include <stdint.h>

// One per display (embedded in its core); e-paper displays reuse it across passes with a different
// `grayscale` / `grayscale_bit`. Conversion caches are keyed by the identity of this record.
typedef struct _displayio_colorspace_t {
    uint8_t depth;           // bits per native pixel: 1, 2, 4, 8, 16, 24 or 32
    uint8_t bytes_per_cell;  // bytes the display addresses as one unit
    uint8_t tricolor_hue;    // hues on the 240-step circle of the accent colours
    uint8_t fourcolor_hue;
    uint8_t grayscale_bit;  // right shift of the luma before masking to `depth` bits
    bool grayscale;         // grey levels (for accent panels: this pass renders the black plane)
    bool tricolor;
    bool fourcolor;
    bool sixcolor;
    bool sevencolor;
    // Depths below 8: the pixels of one byte are horizontal (true) or vertical (false) neighbours, and the
    // first of them sits in the most significant bits (true) or the least (false).
    bool pixels_in_byte_share_row;
    bool reverse_pixels_in_byte;
    bool reverse_bytes_in_word;  // depth 16: the two bytes of each pixel exchanged
    bool dither;                 // not consulted by the conversion
} _displayio_colorspace_t;

// What a layer passes to a shader for one pixel. `pixel` is the raw bitmap value; the conversion from RGB888
// receives it as 0xRRGGBB. Dithering is keyed on the source coordinate (tile_x, tile_y).
typedef struct displayio_input_pixel_t {
    uint32_t pixel;
    uint16_t x;
    uint16_t y;
    uint8_t tile;
    uint16_t tile_x;
    uint16_t tile_y;
} displayio_input_pixel_t;

// The caller sets `opaque` before calling a shader; a shader clears it for a pixel that is not drawn.
typedef struct displayio_output_pixel_t {
    uint32_t pixel;
    bool opaque;
} displayio_output_pixel_t;

// Input colour spaces of raw pixel values (the values of displayio.Colorspace).
enum class displayio_colorspace_t : uint8_t {
    RGB888 = 0,
    RGB565 = 1,
    RGB555 = 2,
    RGB565_SWAPPED = 3,
    RGB555_SWAPPED = 4,
    BGR565 = 5,
    BGR555 = 6,
    BGR565_SWAPPED = 7,
    BGR555_SWAPPED = 8,
    L8 = 9,
};
