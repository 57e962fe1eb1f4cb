// BMP files read pixel by pixel: images of each depth written here in the BMP layout (bottom-up rows
// padded to 4 bytes, a colour table for indexed images, bit masks for bit-field images) and read back
// through an in-memory binary stream, and the malformed headers refused with their messages.
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <functional>
#include <vector>

#include "py/objexcept.h"
#include "py/objstr.h"
#include "py/runtime.h"
#include "shared-bindings/displayio/ColorConverter.h"
#include "shared-bindings/displayio/OnDiskBitmap.h"
#include "shared-bindings/displayio/Palette.h"
#include "shared-module/displayio/OnDiskBitmap.h"
#include "shared-module/displayio/Palette.h"
#include "tests/unit/displayio/scene_fixture.h"

extern const hv_obj_type_t hv_type_bytesio;

namespace {

// Writes the value with its low byte first, over bytes that must already exist; the vector is not
// grown.
void put32(std::vector<uint8_t> &b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) {
        b[at + i] = (uint8_t)(v >> (8 * i));
    }
}

struct Image {
    Image(int w, int h, int b, uint32_t comp = 0, std::vector<uint32_t> table = {}, std::vector<uint32_t> m = {})
        : width(w), height(h), bits(b), compression(comp), colors(table), masks(m) {}
    int width, height, bits;
    uint32_t compression;
    std::vector<uint32_t> colors;  // colour table; its length is written as the colour count
    std::vector<uint32_t> masks;   // red, green, blue at offsets 54, 58, 62
    // Gives the stored pixel value at (x, y), with y = 0 as the top row. It must be set before the
    // image is written out, since calling an empty std::function throws.
    std::function<uint32_t(int, int)> value;
    uint32_t header_size = 40;
};

// The file bytes of an image in the BMP layout.
std::vector<uint8_t> bmp(const Image &im) {
    size_t table = 14 + im.header_size;
    // The three masks take 12 bytes after a 40-byte header, so whatever follows them starts at 66
    // and not at 54.
    size_t colours_at = im.masks.empty() ? table : 54 + 12;
    size_t pixels_at = colours_at + 4 * im.colors.size();
    // The bits of a row are rounded up to whole 32-bit words: 13 pixels of 4 bits are 52 bits,
    // hence two words or 8 bytes.
    size_t row = ((size_t)im.bits * im.width + 31) / 32 * 4;
    // Starting from zeros matters twice: the row padding is never written, and the packed pixels
    // below are combined with an OR.
    std::vector<uint8_t> b(pixels_at + row * im.height, 0);
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 10, (uint32_t)pixels_at);
    put32(b, 14, im.header_size);
    put32(b, 18, (uint32_t)im.width);
    put32(b, 22, (uint32_t)im.height);
    b[26] = 1;
    b[28] = (uint8_t)im.bits;
    put32(b, 30, im.compression);
    put32(b, 46, (uint32_t)im.colors.size());
    for (size_t i = 0; i < im.masks.size(); i++) {
        put32(b, 54 + 4 * i, im.masks[i]);
    }
    for (size_t i = 0; i < im.colors.size(); i++) {
        put32(b, colours_at + 4 * i, im.colors[i]);
    }
    for (int y = 0; y < im.height; y++) {
        // The top row goes last in the file: with 5 rows, y = 0 is written to stored row 4.
        uint8_t *r = &b[pixels_at + row * (im.height - 1 - y)];
        for (int x = 0; x < im.width; x++) {
            uint32_t v = im.value(x, y);
            if (im.bits < 8) {
                int bit = x * im.bits;
                // Packed pixels fill a byte from its high end. At 2 bits, x = 1 starts at bit 2
                // and is shifted left by 8 - 2 - 2 = 4. The value is not masked, so it must fit
                // the depth.
                r[bit / 8] |= (uint8_t)(v << (8 - im.bits - bit % 8));
            } else {
                for (int k = 0; k < im.bits / 8; k++) {
                    // The low byte comes first, which stores a 24-bit 0xRRGGBB value as blue,
                    // green, red.
                    r[x * (im.bits / 8) + k] = (uint8_t)(v >> (8 * k));
                }
            }
        }
    }
    return b;
}

class OnDisk : public SceneTest {
protected:
    // Wraps the bytes in an in-memory stream and constructs a bitmap over it. A refused file
    // raises out of the construct call, so there is no return value in that case. A second call
    // takes over the root slots, and the earlier bitmap is no longer held by them.
    displayio_ondiskbitmap_t *open(const std::vector<uint8_t> &bytes) {
        hv_obj_t data = hv_obj_new_bytes(bytes.data(), bytes.size());
        hv_obj_t file = hv_call_function_1(HV_OBJ_FROM_PTR(&hv_type_bytesio), data);
        displayio_ondiskbitmap_t *b = hv_obj_malloc(displayio_ondiskbitmap_t, &displayio_ondiskbitmap_type);
        // The new object is rooted before construction goes on, because a collection that runs
        // during further allocations would otherwise find no reference to it in the roots.
        heap_test_roots()[1] = b;
        b->file = file;
        heap_test_roots()[2] = HV_OBJ_TO_PTR(file);
        common_hal_displayio_ondiskbitmap_construct(b, file);
        return b;
    }
    void TearDown() override {
        // The slots would otherwise go on pointing at this test's objects and keep them reachable.
        heap_test_roots()[1] = heap_test_roots()[2] = nullptr;
        SceneTest::TearDown();
    }
};

// The masked result fits the depth, and neighbouring pixels differ, so a shifted column shows up:
// (2, 1) at 2 bits gives 17 & 3 = 1.
uint32_t pattern(int x, int y, int bits) { return (uint32_t)(x * 7 + y * 3) & ((1u << bits) - 1); }

TEST_F(OnDisk, IndexedImagesReadTheirValuesAndColourTables) {
    for (int bits : {1, 2, 4, 8}) {
        SCOPED_TRACE(bits);
        // Thirteen pixels do not fill the last byte at 1, 2 or 4 bits and leave padding at all
        // four depths, so wrong row lengths cannot go unnoticed.
        Image im{13, 5, bits};
        // The 8-bit image gets only 16 colours, to check that a table shorter than the depth
        // allows is read with its own length. Its pixel values are limited to 4 bits below for the
        // same reason.
        uint32_t n = bits == 8 ? 16 : 1u << bits;
        for (uint32_t i = 0; i < n; i++) {
            im.colors.push_back(0xFF000000u | (i * 0x010203u));  // the top byte is not part of the colour
        }
        if (bits == 1) {
            im.colors.clear();  // a count of 0 means 2 colours, still read from the file
        }
        im.value = [bits](int x, int y) { return pattern(x, y, bits == 8 ? 4 : bits); };
        std::vector<uint8_t> file = bmp(im);
        if (bits == 1) {
            // Two table entries right after the header, the count field left 0.
            file.insert(file.begin() + 54, {0x11, 0x22, 0x33, 0x00, 0x44, 0x55, 0x66, 0x00});
            // The inserted entries push the pixels from 54 to 62, and the offset field has to
            // follow, or the table would be read as the first rows.
            put32(file, 10, 54 + 8);
        }
        displayio_ondiskbitmap_t *b = open(file);
        EXPECT_EQ(b->image.width, 13);
        EXPECT_EQ(b->image.height, 5);
        EXPECT_EQ(b->image.stride, ((uint32_t)bits * 13 + 31) / 32 * 4);
        for (int y = 0; y < 5; y++) {
            for (int x = 0; x < 13; x++) {
                ASSERT_EQ(common_hal_displayio_ondiskbitmap_get_pixel(b, (int16_t)x, (int16_t)y), im.value(x, y))
                    << x << ", " << y;
            }
        }
        // Coordinates before the start or at the first column or row past the end read as 0 and
        // raise nothing.
        EXPECT_EQ(common_hal_displayio_ondiskbitmap_get_pixel(b, -1, 0), 0u);
        EXPECT_EQ(common_hal_displayio_ondiskbitmap_get_pixel(b, 13, 0), 0u);
        EXPECT_EQ(common_hal_displayio_ondiskbitmap_get_pixel(b, 0, 5), 0u);
        ASSERT_TRUE(hv_obj_is_type(b->pixel_shader_base, &displayio_palette_type));
        displayio_palette_t *p = (displayio_palette_t *)HV_OBJ_TO_PTR(b->pixel_shader_base);
        if (bits == 1) {
            EXPECT_EQ(p->color_count, 2u);
            // The entry is stored as 0x11, 0x22, 0x33 with the low byte first, so it reads back
            // with 0x33 as red.
            EXPECT_EQ(p->colors[0].rgb888, 0x332211u);
            EXPECT_EQ(p->colors[1].rgb888, 0x665544u);
        } else {
            EXPECT_EQ(p->color_count, n);
            EXPECT_EQ(p->colors[n - 1].rgb888, (n - 1) * 0x010203u);
        }
    }
}

TEST_F(OnDisk, DirectColourImagesExpandToRGB888) {
    Image rgb24{3, 2, 24};
    // Three different channel bytes reveal a swapped order: (2, 1) is 0x102030 * 3 + 1 = 0x306091.
    rgb24.value = [](int x, int y) { return (uint32_t)(0x102030 * (x + 1) + y) & 0xFFFFFF; };
    displayio_ondiskbitmap_t *b = open(bmp(rgb24));
    EXPECT_EQ(b->image.stride, 12u);  // 9 bytes rounded up
    EXPECT_TRUE(hv_obj_is_type(b->pixel_shader_base, &displayio_colorconverter_type));
    EXPECT_EQ(common_hal_displayio_ondiskbitmap_get_pixel(b, 2, 1), rgb24.value(2, 1));

    Image rgb32{2, 2, 32, 3, {}, {0xFF0000, 0xFF00, 0xFF}};
    // The top byte is filled on purpose: the image with masks must drop it, while the plain image
    // below, with the same values, returns it unchanged.
    rgb32.value = [](int x, int y) { return 0xAB000000u | (uint32_t)(x * 0x40 + y); };
    b = open(bmp(rgb32));
    EXPECT_EQ(common_hal_displayio_ondiskbitmap_get_pixel(b, 1, 1), 0x41u) << "bit fields: the low 24 bits";
    Image rgb32_plain{2, 2, 32};
    rgb32_plain.value = rgb32.value;
    b = open(bmp(rgb32_plain));
    EXPECT_EQ(common_hal_displayio_ondiskbitmap_get_pixel(b, 1, 1), 0xAB000041u);

    Image rgb555{2, 1, 16};
    rgb555.value = [](int x, int) { return x == 0 ? 0x7FFFu : 0x7C00u; };
    b = open(bmp(rgb555));
    // Five bits are moved to the top of the byte and the low three stay 0, so full intensity is 31
    // << 3 = 0xF8 and not 0xFF.
    EXPECT_EQ(common_hal_displayio_ondiskbitmap_get_pixel(b, 0, 0), 0xF8F8F8u);
    EXPECT_EQ(common_hal_displayio_ondiskbitmap_get_pixel(b, 1, 0), 0xF80000u);

    Image rgb565{2, 1, 16, 3, {}, {0xF800, 0x07E0, 0x001F}};
    rgb565.value = [](int x, int) { return x == 0 ? 0xFFFFu : 0x07E0u; };
    b = open(bmp(rgb565));
    EXPECT_EQ(b->image.data_offset, 66u);
    EXPECT_EQ(b->image.g_bitmask, 0x07E0u);
    // Green has six bits here and expands to 63 << 2 = 0xFC, while red and blue still end at 0xF8.
    EXPECT_EQ(common_hal_displayio_ondiskbitmap_get_pixel(b, 0, 0), 0xF8FCF8u);
    EXPECT_EQ(common_hal_displayio_ondiskbitmap_get_pixel(b, 1, 0), 0x00FC00u);
}

TEST_F(OnDisk, MalformedFilesAreRefusedWithTheirMessages) {
    Image ok{4, 4, 8, 0, {0, 0xFFFFFF}};
    ok.value = [](int, int) { return 1u; };
    struct Bad {
        const char *message;
        // Changes the bytes of an otherwise valid file, so the one defect it introduces is what
        // the message has to name.
        std::function<void(std::vector<uint8_t> &)> damage;
    };
    // The two shortened files end inside the header, at 20 and at 40 of its 54 bytes. A count of
    // 300 is more than 8-bit pixels can index, and 0 and 12 are not depths of the format.
    const Bad bad[] = {
        {"Invalid file", [](std::vector<uint8_t> &f) { f[0] = 'X'; }},
        {"Invalid file", [](std::vector<uint8_t> &f) { f.resize(20); }},
        {"Invalid file", [](std::vector<uint8_t> &f) { f.resize(40); }},
        {"Only Windows format, uncompressed BMP supported: given header size is 64",
            [](std::vector<uint8_t> &f) { put32(f, 14, 64); }},
        {"RLE-compressed BMP not supported", [](std::vector<uint8_t> &f) { put32(f, 30, 1); }},
        {"Unable to read color palette data",
            [](std::vector<uint8_t> &f) {
                // A count of 200 is possible for 8 bits, so the header passes, but the table would
                // need 800 bytes and the cut file has only 6 left after offset 54.
                put32(f, 46, 200);
                f.resize(60);
            }},
        {"Invalid file", [](std::vector<uint8_t> &f) { put32(f, 46, 300); }},
        {"Invalid file", [](std::vector<uint8_t> &f) { f[28] = 0; }},
        {"Invalid file", [](std::vector<uint8_t> &f) { f[28] = 12; }},
    };
    for (const Bad &c : bad) {
        std::vector<uint8_t> file = bmp(ok);
        c.damage(file);
        nlr_buf_t nlr;
        // The call returns 0 the first time; a raised exception jumps back to it with a non-zero
        // result and the exception in ret_val. The else branch is thus the expected path.
        if (nlr_push(&nlr) == 0) {
            open(file);
            // Reached only if the file was accepted; the handler must be unlinked here because its
            // record lives in this block.
            nlr_pop();
            ADD_FAILURE() << "accepted: " << c.message;
        } else {
            hv_obj_t exc = HV_OBJ_FROM_PTR(nlr.ret_val);
            EXPECT_TRUE(hv_obj_is_type(exc, &hv_type_ValueError)) << c.message;
            vstr_t v;
            hv_print_t print;
            vstr_init_print(&v, 64, &print);
            hv_obj_print_helper(&print, exc, PRINT_STR);
            // The whole text is compared, so the number in the header size message is checked too.
            EXPECT_EQ(std::string(vstr_str(&v), vstr_len(&v)), c.message);
        }
    }
}

}  // namespace
