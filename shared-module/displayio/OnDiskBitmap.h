// On-disk bitmaps: a Windows BMP file on the drive shown without loading it. A tile grid asks for single
// pixel values; each costs one seek and one read of at most four bytes from the open file. The object
// also makes the shader suited to the file: a Palette of its colour table, or a ColorConverter.
#pragma once

#include "py/obj.h"
#include "shared-module/displayio/bmp_header.h"

typedef struct displayio_ondiskbitmap_t {
    hv_obj_base_t base;
    bmp_image_t image;  // size, pixel array place, row stride, bit masks and depth, as the header gave them
    hv_obj_t file;      // the open binary file
    hv_obj_t pixel_shader_base;
} displayio_ondiskbitmap_t;

// Reads the headers and the colour table. A read error raises OSError 5 (EIO); a malformed header raises
// ValueError with the message of what is wrong.
void common_hal_displayio_ondiskbitmap_construct(displayio_ondiskbitmap_t *self, hv_obj_t file);
// The value of (x, y); 0 outside the image or when the file cannot be read. Never raises.
uint32_t common_hal_displayio_ondiskbitmap_get_pixel(displayio_ondiskbitmap_t *self, int16_t x, int16_t y);
uint16_t common_hal_displayio_ondiskbitmap_get_width(displayio_ondiskbitmap_t *self);
uint16_t common_hal_displayio_ondiskbitmap_get_height(displayio_ondiskbitmap_t *self);
hv_obj_t common_hal_displayio_ondiskbitmap_get_pixel_shader(displayio_ondiskbitmap_t *self);
