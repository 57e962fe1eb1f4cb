// Running a layer's pixel shader: a Palette or a ColorConverter, the two shaders of displayio.
#pragma once

#include "py/obj.h"
#include "shared-module/displayio/colorspace.h"

// Colours one pixel with `shader`, a Palette or ColorConverter; other objects leave the output unchanged.
void displayio_shader_apply(hv_obj_t shader, const _displayio_colorspace_t *colorspace,
    const displayio_input_pixel_t *input_pixel, displayio_output_pixel_t *output_pixel);
