// BMP header parsing, the shader made for the file, and single-pixel reads through the file's stream.
#include "shared-module/displayio/OnDiskBitmap.h"

#include <string.h>

#include "py/hv_errno.h"
#include "py/misc.h"
#include "py/runtime.h"
#include "py/stream.h"
#include "shared-bindings/displayio/ColorConverter.h"
#include "shared-bindings/displayio/Palette.h"
#include "shared-module/displayio/ColorConverter.h"
#include "shared-module/displayio/Palette.h"

namespace {

uint32_t le32(const uint8_t *b) { return b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24; }
uint16_t le16(const uint8_t *b) { return (uint16_t)(b[0] | b[1] << 8); }

// Reads `size` bytes at `offset`: the count read, or -1 when the file failed.
int32_t read_at(hv_obj_t file, uint32_t offset, void *buf, size_t size) {
    int err = 0;
    if (hv_stream_seek(file, (hv_int_t)offset, 0, &err) == HV_STREAM_ERROR) {
        return -1;
    }
    hv_uint_t got = hv_stream_read_exactly(file, buf, size, &err);
    return err != 0 ? -1 : (int32_t)got;
}

// Reads exactly `size` bytes at `offset` for the headers: OSError 5 on a read error, else false when the
// file is shorter.
bool read_header_part(hv_obj_t file, uint32_t offset, void *buf, size_t size) {
    int32_t got = read_at(file, offset, buf, size);
    if (got < 0) {
        hv_raise_OSError(HV_EIO);
    }
    return (size_t)got == size;
}

[[noreturn]] void raise_invalid_file() { hv_raise_ValueError_varg(HV_ERROR_TEXT("Invalid %q"), HV_QSTR_file); }

}  // namespace

void common_hal_displayio_ondiskbitmap_construct(displayio_ondiskbitmap_t *self, hv_obj_t file) {
    // Room for the largest header (124 bytes after the 14-byte file header); fields beyond what a smaller
    // header holds read as 0.
    uint8_t h[14 + 124] = {};
    if (!read_header_part(file, 0, h, 26) || h[0] != 'B' || h[1] != 'M') {
        raise_invalid_file();
    }
    uint32_t header_size = le32(h + 14);
    if (header_size == 40 || header_size == 108 || header_size == 124) {
        if (!read_header_part(file, 26, h + 26, header_size - 12)) {
            raise_invalid_file();
        }
    } else if (header_size != 12) {
        hv_raise_ValueError_varg(
            HV_ERROR_TEXT("Only Windows format, uncompressed BMP supported: given header size is %d"),
            (int)header_size);
    }
    uint32_t compression = le32(h + 30);
    if (compression != 0 && compression != 3) {
        hv_raise_ValueError(HV_ERROR_TEXT("RLE-compressed BMP not supported"));
    }
    uint16_t bits = le16(h + 28);
    // Pixel reads divide by and shift with the bit count: only the depths BMP defines are drawn.
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
        raise_invalid_file();
    }
    self->file = file;
    self->bitfield_compressed = compression == 3;
    self->bits_per_pixel = (uint8_t)bits;
    self->width = (uint16_t)le32(h + 18);
    self->height = (uint16_t)le32(h + 22);
    self->data_offset = le32(h + 10);

    displayio_colorconverter_t *converter = hv_obj_malloc(displayio_colorconverter_t, &displayio_colorconverter_type);
    common_hal_displayio_colorconverter_construct(converter, false, displayio_colorspace_t::RGB888);
    self->pixel_shader_base = HV_OBJ_FROM_PTR(converter);

    if (bits == 16) {
        // A 40-byte header with bit fields keeps its masks in the 12 bytes after it.
        if (self->bitfield_compressed && 14 + header_size < 66 && !read_header_part(file, 54, h + 54, 12)) {
            raise_invalid_file();
        }
        if (header_size > 55 || self->bitfield_compressed) {
            self->r_bitmask = le32(h + 54);
            self->g_bitmask = le32(h + 58);
            self->b_bitmask = le32(h + 62);
        } else {
            self->r_bitmask = 0x7C00;
            self->g_bitmask = 0x03E0;
            self->b_bitmask = 0x001F;
        }
    } else if (bits <= 8) {
        uint32_t colors = 1u << bits;
        uint32_t declared = le32(h + 46);
        if (header_size >= 40 && declared != 0) {
            // An indexed image cannot use more colours than its values address.
            if (declared > colors) {
                raise_invalid_file();
            }
            colors = declared;
        }
        displayio_palette_t *palette = hv_obj_malloc(displayio_palette_t, &displayio_palette_type);
        common_hal_displayio_palette_construct(palette, (uint16_t)colors, false);
        if (colors == 1) {
            common_hal_displayio_palette_set_color(palette, 0, 0x000000);
        } else {
            uint8_t *table = (uint8_t *)m_malloc_without_collect(colors * 4);
            int32_t got = read_at(file, 14 + header_size, table, colors * 4);
            if (got < 0) {
                m_free(table);
                hv_raise_OSError(HV_EIO);
            }
            if ((uint32_t)got != colors * 4) {
                m_free(table);
                hv_raise_ValueError(HV_ERROR_TEXT("Unable to read color palette data"));
            }
            for (uint32_t i = 0; i < colors; i++) {
                common_hal_displayio_palette_set_color(palette, i, le32(table + 4 * i) & 0xFFFFFF);
            }
            m_free(table);
        }
        self->pixel_shader_base = HV_OBJ_FROM_PTR(palette);
    }
    if (bits <= 8) {
        self->stride = ((uint32_t)bits * self->width + 31) / 32 * 4;
    } else {
        self->stride = ((uint32_t)self->width * (bits / 8) + 3) / 4 * 4;
    }
}

uint32_t common_hal_displayio_ondiskbitmap_get_pixel(displayio_ondiskbitmap_t *self, int16_t x, int16_t y) {
    if (x < 0 || x >= self->width || y < 0 || y >= self->height) {
        return 0;
    }
    uint32_t bits = self->bits_per_pixel;
    uint32_t position = self->data_offset + self->stride * (uint32_t)(self->height - 1 - y);
    if (bits < 8) {
        uint32_t per_byte = 8 / bits;
        position += (uint32_t)x / per_byte;
        uint8_t byte;
        if (read_at(self->file, position, &byte, 1) != 1) {
            return 0;
        }
        uint32_t shift = 8 - bits * ((uint32_t)x % per_byte + 1);
        return (byte >> shift) & ((1u << bits) - 1);
    }
    uint32_t bytes = bits / 8;
    position += (uint32_t)x * bytes;
    uint8_t raw[4] = {};
    if (read_at(self->file, position, raw, bytes) != (int32_t)bytes) {
        return 0;
    }
    uint32_t p = le32(raw);
    if (bits == 16) {
        uint32_t red, green;
        if (self->g_bitmask == 0x07E0) {
            red = (p >> 11) & (self->r_bitmask >> 11);
            green = (p >> 5) & 0x3F;
        } else {
            red = (p >> 10) & (self->r_bitmask >> 10);
            green = (p >> 4) & (self->g_bitmask >> 4);
        }
        uint32_t blue = p & self->b_bitmask;
        return (red & 0xFF) << 19 | (green & 0xFF) << 10 | (blue & 0xFF) << 3;
    }
    if (bits == 32 && self->bitfield_compressed) {
        return p & 0xFFFFFF;
    }
    return p;
}

uint16_t common_hal_displayio_ondiskbitmap_get_width(displayio_ondiskbitmap_t *self) { return self->width; }

uint16_t common_hal_displayio_ondiskbitmap_get_height(displayio_ondiskbitmap_t *self) { return self->height; }

hv_obj_t common_hal_displayio_ondiskbitmap_get_pixel_shader(displayio_ondiskbitmap_t *self) {
    return self->pixel_shader_base;
}
