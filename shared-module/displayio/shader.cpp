// The dispatch from a shader object to its shader entry point.
#include "shared-module/displayio/shader.h"

#include "shared-bindings/displayio/ColorConverter.h"
#include "shared-bindings/displayio/Palette.h"
#include "shared-module/displayio/ColorConverter.h"
#include "shared-module/displayio/Palette.h"

// Chooses the colouring routine by the shader's runtime type and hands it the caller's colour
// space, input pixel and output pixel unchanged. With no match neither routine runs, so the caller
// must have set the output beforehand.
void displayio_shader_apply(hv_obj_t shader, const _displayio_colorspace_t *colorspace,
    const displayio_input_pixel_t *input_pixel, displayio_output_pixel_t *output_pixel) {
    // The type test must precede the cast, which checks nothing itself.
    if (hv_obj_is_type(shader, &displayio_palette_type)) {
        displayio_palette_get_color(
            (displayio_palette_t *)HV_OBJ_TO_PTR(shader), colorspace, input_pixel, output_pixel);
    } else if (hv_obj_is_type(shader, &displayio_colorconverter_type)) {
        displayio_colorconverter_convert(
            (displayio_colorconverter_t *)HV_OBJ_TO_PTR(shader), colorspace, input_pixel, output_pixel);
    }
}
