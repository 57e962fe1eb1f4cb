// PNG output of a panel's picture through libpng.
#include "sim/host/picture_png.h"

#include "sim/devices/dcs_panel.h"
#include "sim/devices/ssd1306.h"

#include <errno.h>
#include <png.h>
#include <stdio.h>
#include <string.h>

namespace {
// libpng reports errors by longjmp; the file and the write structures are released on both paths.
bool write_png(FILE *f, const panel_picture &p, std::string &error) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) {
        error = "out of memory";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        error = "out of memory";
        return false;
    }
    // libpng comes back here by longjmp when any later call fails. png and info are set before
    // this point and not changed after it, so they still hold good values for the release.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        error = "PNG write failed";
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, p.width, p.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
        PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (unsigned y = 0; y < p.height; y++) {
        // Rows lie top to bottom without padding, three bytes a pixel: at width 128, row 2 starts
        // at byte 768.
        png_write_row(png, const_cast<png_bytep>(p.rgb.data() + (size_t)y * p.width * 3));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}
}  // namespace

bool panel_picture_save_png(const panel_picture &p, const std::string &path, std::string &error) {
    // The row loop takes its offsets from width and height alone, so the buffer must match them
    // exactly: 240 by 320 needs 230400 bytes.
    if (p.width == 0 || p.height == 0 || p.rgb.size() != (size_t)p.width * p.height * 3) {
        error = "no picture";
        return false;
    }
    FILE *f = fopen(path.c_str(), "wb");
    if (f == nullptr) {
        error = path + ": " + strerror(errno);
        return false;
    }
    bool ok = write_png(f, p, error);
    // fclose writes out what stdio still buffers, so a full disk may show only here. It runs
    // whatever ok says, but an earlier libpng error keeps its message.
    if (fclose(f) != 0 && ok) {
        error = path + ": " + strerror(errno);
        ok = false;
    }
    return ok;
}

bool board_save_screenshot(const std::string &path, std::string &error) {
    // The first display in the list decides the result: if saving its picture fails, later
    // displays are not tried.
    for (const auto &part : board_parts_all()) {
        switch (part->kind) {
            case part_kind::st7789:
            case part_kind::ili9341:
                return panel_picture_save_png(static_cast<dcs_panel &>(*part).picture(), path, error);
            case part_kind::ssd1306:
                return panel_picture_save_png(static_cast<ssd1306_model &>(*part).picture(), path, error);
            default:
                break;
        }
    }
    error = "no display is wired";
    return false;
}
