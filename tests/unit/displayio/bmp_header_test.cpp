// The BMP reader over files held in memory: the old core header in its own layout, masks after a 40-byte
// header, the bit order of 1-bit rows, one-colour tables, failing reads at each stage, and pixel reads that
// stay inside the row they address even where the pixel array lies beyond 4 GiB.
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <utility>
#include <vector>

#include "shared-module/displayio/bmp_header.h"

namespace {

struct MemoryFile {
    explicit MemoryFile(std::vector<uint8_t> b, uint64_t fail = UINT64_MAX) : bytes(std::move(b)), fail_from(fail) {}
    std::vector<uint8_t> bytes;
    uint64_t fail_from;  // reads that reach beyond this offset fail
    std::vector<std::pair<uint64_t, uint32_t>> reads;
};

int32_t read_memory(void *ctx, uint64_t offset, void *buf, uint32_t n) {
    MemoryFile *f = (MemoryFile *)ctx;
    f->reads.push_back({offset, n});
    if (offset + n > f->fail_from) return -1;
    if (offset >= f->bytes.size()) return 0;
    uint32_t got = (uint32_t)std::min<uint64_t>(n, f->bytes.size() - offset);
    memcpy(buf, f->bytes.data() + offset, got);
    return (int32_t)got;
}

void put16(std::vector<uint8_t> &b, size_t at, uint32_t v) {
    b[at] = (uint8_t)v;
    b[at + 1] = (uint8_t)(v >> 8);
}
void put32(std::vector<uint8_t> &b, size_t at, uint32_t v) {
    put16(b, at, v);
    put16(b, at + 2, v >> 16);
}

// A file and 40-byte header with the given fields; the rest of `size` bytes zero.
std::vector<uint8_t> info_file(size_t size, uint32_t width, uint32_t height, uint32_t bits, uint32_t compression,
    uint32_t data_offset, uint32_t colors = 0) {
    std::vector<uint8_t> b(size, 0);
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 10, data_offset);
    put32(b, 14, 40);
    put32(b, 18, width);
    put32(b, 22, height);
    put16(b, 26, 1);
    put16(b, 28, bits);
    put32(b, 30, compression);
    put32(b, 46, colors);
    return b;
}

TEST(BmpHeader, CoreHeaderHas16BitSizesAndThreeByteColours) {
    // 12-byte header: width 10 and height 2 as 16 bits, 1 plane, 1 bit per pixel; two blue-green-red entries.
    std::vector<uint8_t> b(26 + 6 + 2 * 4, 0);
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 10, 32);
    put32(b, 14, 12);
    put16(b, 18, 10);
    put16(b, 20, 2);
    put16(b, 22, 1);
    put16(b, 24, 1);
    const uint8_t table[] = {0x10, 0x20, 0x30, 0xF0, 0xE0, 0xD0};
    memcpy(&b[26], table, sizeof table);
    b[32 + 4] = 0x40;  // the top row (stored last): pixel 1 set; the bottom row stays 0
    b[32 + 5] = 0x40;  // pixel 9 is bit 6 of the row's second byte
    MemoryFile f{b};
    bmp_header_t h;
    ASSERT_EQ(bmp_header_parse(read_memory, &f, &h), bmp_error::none);
    EXPECT_EQ(h.image.width, 10);
    EXPECT_EQ(h.image.height, 2);
    EXPECT_EQ(h.image.bits_per_pixel, 1);
    EXPECT_EQ(h.image.stride, 4u);
    EXPECT_EQ(h.color_count, 2u);
    uint32_t colors[2];
    ASSERT_EQ(bmp_header_read_colors(read_memory, &f, &h, colors), bmp_error::none);
    EXPECT_EQ(colors[0], 0x302010u);
    EXPECT_EQ(colors[1], 0xD0E0F0u);
    for (int x = 0; x < 10; x++) {
        EXPECT_EQ(bmp_read_pixel(read_memory, &f, &h.image, x, 0), x == 1 || x == 9 ? 1u : 0u) << x;
        EXPECT_EQ(bmp_read_pixel(read_memory, &f, &h.image, x, 1), 0u) << x;
    }
}

TEST(BmpHeader, BitFieldsAfterA40ByteHeader) {
    std::vector<uint8_t> b = info_file(66 + 4, 2, 1, 16, 3, 66);
    put32(b, 54, 0xF800);
    put32(b, 58, 0x07E0);
    put32(b, 62, 0x001F);
    put16(b, 66, 0xFFFF);
    put16(b, 68, 0x001F);
    MemoryFile f{b};
    bmp_header_t h;
    ASSERT_EQ(bmp_header_parse(read_memory, &f, &h), bmp_error::none);
    EXPECT_EQ(bmp_read_pixel(read_memory, &f, &h.image, 0, 0), 0xF8FCF8u);
    EXPECT_EQ(bmp_read_pixel(read_memory, &f, &h.image, 1, 0), 0x0000F8u);
    // The masks cut off: not a file the pixels can be read from.
    f.bytes.resize(60);
    EXPECT_EQ(bmp_header_parse(read_memory, &f, &h), bmp_error::invalid_file);
}

TEST(BmpHeader, OneColourTableIsBlackAndNotRead) {
    std::vector<uint8_t> b = info_file(54, 8, 1, 1, 0, 54, 1);
    MemoryFile f{b};
    bmp_header_t h;
    ASSERT_EQ(bmp_header_parse(read_memory, &f, &h), bmp_error::none);
    EXPECT_EQ(h.color_count, 1u);
    uint32_t color = 0x123456;
    f.reads.clear();
    ASSERT_EQ(bmp_header_read_colors(read_memory, &f, &h, &color), bmp_error::none);
    EXPECT_EQ(color, 0u);
    EXPECT_TRUE(f.reads.empty());
}

TEST(BmpHeader, FailingReadsAtEachStage) {
    std::vector<uint8_t> b = info_file(54 + 8 + 4, 3, 1, 8, 0, 62, 2);
    struct Case {
        uint64_t fail_from;
        bmp_error header, colors;
    };
    const Case cases[] = {
        {0, bmp_error::io, bmp_error::none},
        {30, bmp_error::io, bmp_error::none},  // inside the rest of the header
        {58, bmp_error::none, bmp_error::io},  // inside the colour table
        {UINT64_MAX, bmp_error::none, bmp_error::none},
    };
    for (const Case &c : cases) {
        MemoryFile f{b, c.fail_from};
        bmp_header_t h;
        ASSERT_EQ(bmp_header_parse(read_memory, &f, &h), c.header) << c.fail_from;
        if (c.header == bmp_error::none) {
            uint32_t colors[2];
            EXPECT_EQ(bmp_header_read_colors(read_memory, &f, &h, colors), c.colors) << c.fail_from;
        }
    }
    b[62] = 1;
    MemoryFile f{b, 62};  // the pixel array fails: its pixels read as 0
    bmp_header_t h;
    ASSERT_EQ(bmp_header_parse(read_memory, &f, &h), bmp_error::none);
    EXPECT_EQ(bmp_read_pixel(read_memory, &f, &h.image, 0, 0), 0u);
    f.fail_from = UINT64_MAX;
    EXPECT_EQ(bmp_read_pixel(read_memory, &f, &h.image, 0, 0), 1u);
}

TEST(BmpHeader, FarRowsAreAddressedIn64Bits) {
    // 65535 x 65535 at 32 bits: the top row is 65534 strides of 262140 bytes past the array, beyond 4 GiB; a
    // 32-bit position would wrap around into the file.
    std::vector<uint8_t> b = info_file(54 + 16, 0xFFFF, 0xFFFF, 32, 0, 54);
    MemoryFile f{b};
    bmp_header_t h;
    ASSERT_EQ(bmp_header_parse(read_memory, &f, &h), bmp_error::none);
    EXPECT_EQ(h.image.stride, 262140u);
    f.reads.clear();
    EXPECT_EQ(bmp_read_pixel(read_memory, &f, &h.image, 2, 0), 0u);
    ASSERT_EQ(f.reads.size(), 1u);
    EXPECT_EQ(f.reads[0].first, 54 + 262140ull * 65534 + 8);
    EXPECT_EQ(f.reads[0].second, 4u);
    f.reads.clear();
    EXPECT_EQ(bmp_read_pixel(read_memory, &f, &h.image, -1, 0), 0u);
    EXPECT_EQ(bmp_read_pixel(read_memory, &f, &h.image, 0xFFFF, 0), 0u);
    EXPECT_EQ(bmp_read_pixel(read_memory, &f, &h.image, 0, 0xFFFF), 0u);
    EXPECT_TRUE(f.reads.empty()) << "coordinates outside the image read nothing";
}

}  // namespace
