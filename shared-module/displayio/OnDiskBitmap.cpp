// The BMP reader over the file's stream, the errors it raises and the shader made for the file.
#include "shared-module/displayio/OnDiskBitmap.h"

#include "py/hv_errno.h"
#include "py/misc.h"
#include "py/runtime.h"
#include "py/stream.h"
#include "shared-bindings/displayio/ColorConverter.h"
#include "shared-bindings/displayio/Palette.h"
#include "shared-module/displayio/ColorConverter.h"
#include "shared-module/displayio/Palette.h"

namespace {

// Reads through the stream protocol of the file object `ctx` points at. Never raises: the file's type was
// checked when it was given, and a closed file fails its seek.
int32_t read_file_at(void *ctx, uint64_t offset, void *buf, uint32_t n) {
    // Both users pass the address of an object reference: the constructor's own `file` while the
    // headers are parsed, `self->file` for single pixels.
    hv_obj_t file = *(const hv_obj_t *)ctx;
    // A stream seeks to signed offsets of the word size.
    if (offset > (uint64_t)INT32_MAX) {
        return -1;
    }
    int err = 0;
    if (hv_stream_seek(file, (hv_int_t)offset, 0, &err) == HV_STREAM_ERROR) {
        return -1;
    }
    // A file that ends early is not an error here: the count comes back smaller than `n`, and the
    // caller has to compare the two.
    hv_uint_t got = hv_stream_read_exactly(file, buf, n, &err);
    return err != 0 ? -1 : (int32_t)got;
}

// Each case either raises at once or breaks to the general "Invalid file" error at the end, so
// control never comes back to the caller. `header_size` is used by one message only.
[[noreturn]] void raise_error(bmp_error err, uint32_t header_size) {
    switch (err) {
        case bmp_error::io:
            hv_raise_OSError(HV_EIO);
        case bmp_error::header_size:
            hv_raise_ValueError_varg(
                HV_ERROR_TEXT("Only Windows format, uncompressed BMP supported: given header size is %d"),
                (int)header_size);
        case bmp_error::compressed:
            hv_raise_ValueError(HV_ERROR_TEXT("RLE-compressed BMP not supported"));
        case bmp_error::color_table_short:
            hv_raise_ValueError(HV_ERROR_TEXT("Unable to read color palette data"));
        case bmp_error::none:
        case bmp_error::invalid_file:
            break;
    }
    hv_raise_ValueError_varg(HV_ERROR_TEXT("Invalid %q"), HV_QSTR_file);
}

hv_obj_t make_palette(hv_obj_t file, const bmp_header_t *header) {
    displayio_palette_t *palette = hv_obj_malloc(displayio_palette_t, &displayio_palette_type);
    common_hal_displayio_palette_construct(palette, (uint16_t)header->color_count, false);
    // The table lives only while the palette is set from it.
    uint32_t *colors = (uint32_t *)m_malloc_without_collect(header->color_count * sizeof(uint32_t));
    bmp_error err = bmp_header_read_colors(read_file_at, &file, header, colors);
    if (err != bmp_error::none) {
        // raise_error does not return, so the table has to be released before the call.
        m_free(colors);
        raise_error(err, header->header_size);
    }
    // The new palette starts out black, so a black table entry leaves its slot untouched and only
    // the other colours are written.
    for (uint32_t i = 0; i < header->color_count; i++) {
        common_hal_displayio_palette_set_color(palette, i, colors[i]);
    }
    m_free(colors);
    return HV_OBJ_FROM_PTR(palette);
}

}  // namespace

void common_hal_displayio_ondiskbitmap_construct(displayio_ondiskbitmap_t *self, hv_obj_t file) {
    bmp_header_t header;
    // The object is filled in only after the header has parsed. A colour table that cannot be read
    // raises later, when `file` and `image` are set but the shader is not.
    bmp_error err = bmp_header_parse(read_file_at, &file, &header);
    if (err != bmp_error::none) {
        raise_error(err, header.header_size);
    }
    self->file = file;
    self->image = header.image;
    // A colour count other than zero means that pixel values are indices into a table; with zero
    // they are colours themselves and go through a converter.
    if (header.color_count != 0) {
        self->pixel_shader_base = make_palette(file, &header);
    } else {
        displayio_colorconverter_t *converter =
            hv_obj_malloc(displayio_colorconverter_t, &displayio_colorconverter_type);
        // The converter is set to take RGB888 input, without dithering.
        common_hal_displayio_colorconverter_construct(converter, false, displayio_colorspace_t::RGB888);
        self->pixel_shader_base = HV_OBJ_FROM_PTR(converter);
    }
}

uint32_t common_hal_displayio_ondiskbitmap_get_pixel(displayio_ondiskbitmap_t *self, int16_t x, int16_t y) {
    // The file is read again on each call, so it must stay open for as long as the bitmap is
    // drawn.
    return bmp_read_pixel(read_file_at, &self->file, &self->image, x, y);
}

uint16_t common_hal_displayio_ondiskbitmap_get_width(displayio_ondiskbitmap_t *self) { return self->image.width; }

uint16_t common_hal_displayio_ondiskbitmap_get_height(displayio_ondiskbitmap_t *self) { return self->image.height; }

hv_obj_t common_hal_displayio_ondiskbitmap_get_pixel_shader(displayio_ondiskbitmap_t *self) {
    return self->pixel_shader_base;
}
