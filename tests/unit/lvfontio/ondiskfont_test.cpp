// On-disk fonts over files on the internal drive, made by the LVGL font converter (make_fonts.py): every
// glyph drawn into the cache bitmap is the converter's own rasterisation at each bit depth, a wide glyph
// takes two cells, slots are reused only when released, a full cache answers no slot, a font much larger
// than the heap costs only its cache, and damaged files are refused with the font's errors.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "extmod/vfs.h"
#include "extmod/vfs_fat.h"
#include "py/objstr.h"
#include "py/runtime.h"
#include "py/stackctrl.h"
#include "shared-bindings/lvfontio/OnDiskFont.h"
#include "shared-module/lvfontio/OnDiskFont.h"
#include "supervisor/filesystem.h"
#include "tests/unit/flash/flash_fixture.h"
#include "tests/unit/heap/heap_fixture.h"

namespace {

// A glyph as the converter rasterised it: its advance, its box and its pixel levels row by row.
struct Glyph {
    uint32_t code;
    int advance, x, y, w, h;
    std::vector<uint32_t> levels;
};

struct Font {
    std::string name;
    int size = 0, ascent = 0, bpp = 0;
    std::map<uint32_t, Glyph> glyphs;
    std::string file;  // the binary font file
};

std::string font_dir() {
    const char *dir = getenv("LVFONTIO_FONT_DIR");
    return dir != nullptr ? dir : "";
}

Font load_font(const std::string &name) {
    Font f;
    f.name = name;
    std::ifstream bin(font_dir() + "/" + name + ".bin", std::ios::binary);
    std::stringstream data;
    data << bin.rdbuf();
    f.file = data.str();
    std::ifstream text(font_dir() + "/" + name + ".glyphs");
    std::string word;
    text >> word >> f.size >> f.ascent >> f.bpp;
    while (text >> word) {
        Glyph g;
        text >> g.code >> g.advance >> g.x >> g.y >> g.w >> g.h;
        g.levels.resize((size_t)g.w * g.h);
        for (auto &v : g.levels) {
            text >> v;
        }
        f.glyphs[g.code] = g;
    }
    return f;
}

std::string message_of(hv_obj_t exc) {
    vstr_t v;
    hv_print_t print;
    vstr_init_print(&v, 64, &print);
    hv_obj_print_helper(&print, exc, PRINT_STR);
    return std::string(vstr_str(&v), vstr_len(&v));
}

class OnDiskFont : public ::testing::Test {
protected:
    static constexpr size_t heap_bytes = 256 * 1024;
    void SetUp() override {
        ASSERT_FALSE(font_dir().empty()) << "LVFONTIO_FONT_DIR names the folder make_fonts.py filled";
        heap_test_use_this_thread_stack();
        heap = aligned_alloc(16, heap_bytes);
        gc_init(heap, (uint8_t *)heap + heap_bytes);
        pystack = aligned_alloc(16, 8192);
        hv_pystack_init(pystack, (uint8_t *)pystack + 8192);
        hv_init();
        flash_power_up(true);
        ASSERT_TRUE(filesystem_init(true, false));
        HV_STATE_VM(vfs_mount_table) = filesystem_ondrel_mount();
        HV_STATE_VM(vfs_cur) = filesystem_ondrel_mount();
        FATFS *fs = &filesystem_ondrel()->fatfs;
        f_mkdir(fs, "/fonts");
    }
    void TearDown() override {
        gc_deinit();
        free(heap);
        free(pystack);
    }

    static void put_file(const char *path, const std::string &bytes) {
        FIL fp;
        ASSERT_EQ(f_open(&filesystem_ondrel()->fatfs, &fp, path, FA_WRITE | FA_CREATE_ALWAYS), FR_OK);
        UINT done = 0;
        ASSERT_EQ(f_write(&fp, bytes.data(), (UINT)bytes.size(), &done), FR_OK);
        ASSERT_EQ(done, bytes.size());
        ASSERT_EQ(f_close(&fp), FR_OK);
    }

    // OnDiskFont(path, max_glyphs=n) as a program makes it.
    static lvfontio_ondiskfont_t *python_font(const char *path, int max_glyphs) {
        hv_obj_t args[3] = {
            hv_obj_new_str(path, strlen(path)), HV_OBJ_NEW_QSTR(HV_QSTR_max_glyphs), HV_OBJ_NEW_SMALL_INT(max_glyphs)};
        return (lvfontio_ondiskfont_t *)HV_OBJ_TO_PTR(
            hv_call_function_n_kw(HV_OBJ_FROM_PTR(&lvfontio_ondiskfont_type), 1, 1, args));
    }

    // The error text of making the Python font, or "" when it was made.
    static std::string python_font_error(const char *path) {
        nlr_buf_t nlr;
        if (nlr_push(&nlr) == 0) {
            python_font(path, 10);
            nlr_pop();
            return "";
        }
        hv_obj_t exc = HV_OBJ_FROM_PTR(nlr.ret_val);
        return std::string(hv_obj_get_type(exc)->name == HV_QSTR_ValueError ? "ValueError: " : "other: ")
               + message_of(exc);
    }

    // The cells [slot, slot + cells) hold exactly the glyph: its pixels inside them where the converter put
    // them relative to the cell, and 0 everywhere else.
    static void expect_cells(
        lvfontio_ondiskfont_t *font, uint32_t slot, uint32_t cells, const Font &f, const Glyph &g) {
        displayio_bitmap_t *bitmap = font->bitmap;
        int cell = font->half_width_px;
        int left = (int)slot * cell;
        int top = f.ascent - g.h - g.y;
        int wrong = 0;
        for (int y = 0; y < bitmap->height; y++) {
            for (int x = left; x < left + (int)cells * cell; x++) {
                int col = x - left - g.x, row = y - top;
                uint32_t want = col >= 0 && col < g.w && row >= 0 && row < g.h ? g.levels[row * g.w + col] : 0;
                uint32_t got = common_hal_displayio_bitmap_get_pixel(bitmap, (int16_t)x, (int16_t)y);
                if (got != want && wrong++ < 3) {
                    ADD_FAILURE() << f.name << " glyph " << std::hex << g.code << std::dec << " pixel (" << x - left
                                  << ", " << y << "): " << got << ", the converter drew " << want;
                }
            }
        }
    }

    void *heap = nullptr;
    void *pystack = nullptr;
};

uint16_t cache(lvfontio_ondiskfont_t *font, uint32_t codepoint, bool *wide = nullptr) {
    bool full = false;
    uint16_t slot = common_hal_lvfontio_ondiskfont_cache_glyph(font, codepoint, &full);
    if (wide != nullptr) {
        *wide = full;
    }
    return slot;
}

TEST_F(OnDiskFont, EveryGlyphAtEveryDepthIsTheConvertersRasterisation) {
    for (const char *name : {"mono14_bpp1", "mono14_bpp2", "mono14_bpp3", "mono14_bpp4", "mono14_bpp8"}) {
        Font f = load_font(name);
        ASSERT_GT(f.glyphs.size(), 200u) << name;
        put_file("/fonts/f.bin", f.file);
        lvfontio_ondiskfont_t *font = python_font("/fonts/f.bin", 1000);
        // The cell: the monospaced advance and the font size; one slot per glyph the file holds.
        uint16_t w, h;
        common_hal_lvfontio_ondiskfont_get_dimensions(font, &w, &h);
        EXPECT_EQ(w, f.glyphs['M'].advance) << name;
        EXPECT_EQ(h, f.size) << name;
        ASSERT_GE(font->max_glyphs, f.glyphs.size()) << name;
        EXPECT_EQ(font->bitmap->width, font->max_glyphs * w) << name;
        // Three bits per pixel are held in values of four.
        EXPECT_EQ(common_hal_displayio_bitmap_get_bits_per_value(font->bitmap), f.bpp == 3 ? 4u : (uint32_t)f.bpp)
            << name;

        // Held glyphs stay; every one is checked again once all are in, so none spilled into another.
        std::map<uint32_t, uint16_t> slots;
        for (const auto &[code, g] : f.glyphs) {
            bool wide = true;
            uint16_t slot = cache(font, code, &wide);
            ASSERT_NE(slot, LVFONTIO_NO_GLYPH) << name << " " << std::hex << code;
            EXPECT_FALSE(wide);
            slots[code] = slot;
            expect_cells(font, slot, 1, f, g);
        }
        for (const auto &[code, slot] : slots) {
            expect_cells(font, slot, 1, f, f.glyphs[code]);
            EXPECT_EQ(font->reference_counts[slot], 1);
        }
        // Codepoints the font lacks: in a gap of a mapped range, beyond every range, control characters.
        int missing = 0;
        for (uint32_t u = 0x2300; u < 0x2400; u++) {
            if (f.glyphs.count(u) == 0) {
                EXPECT_EQ(cache(font, u), LVFONTIO_NO_GLYPH) << name << " " << std::hex << u;
                missing++;
            }
        }
        EXPECT_GT(missing, 10);
        for (uint32_t u : {0x0u, 0x1fu, 0x7fu, 0xe9u, 0x1f600u, 0xffffffffu}) {
            EXPECT_EQ(cache(font, u), LVFONTIO_NO_GLYPH) << name << " " << std::hex << u;
        }
        common_hal_lvfontio_ondiskfont_deinit(font);
    }
}

TEST_F(OnDiskFont, FontsOfEachDepthUseTheirCharacterMapForms) {
    // The converter writes ASCII as one range and the gapped, sparse symbol block as the other forms; the
    // earlier test reads glyphs through all of them. The file must hold each form for it to mean that.
    Font f = load_font("mono14_bpp1");
    std::vector<int> formats;
    size_t at = 0;
    while (at + 8 <= f.file.size()) {
        uint32_t size;
        memcpy(&size, f.file.data() + at, 4);
        if (f.file.compare(at + 4, 4, "cmap") == 0) {
            uint32_t n;
            memcpy(&n, f.file.data() + at + 8, 4);
            for (uint32_t i = 0; i < n; i++) {
                formats.push_back((uint8_t)f.file[at + 12 + 16 * i + 14]);
            }
        }
        if (size == 0) {
            break;
        }
        at += size;
    }
    for (int form : {0, 2, 3}) {
        EXPECT_NE(std::find(formats.begin(), formats.end(), form), formats.end()) << "no subtable of format " << form;
    }
}

TEST_F(OnDiskFont, AWideGlyphTakesTwoNeverUsedCells) {
    Font f = load_font("wide14");
    put_file("/fonts/w.bin", f.file);
    const uint32_t wide_code = 0x2327;
    ASSERT_EQ(f.glyphs[wide_code].advance, 2 * f.glyphs['a'].advance);
    lvfontio_ondiskfont_t *font = python_font("/fonts/w.bin", 100);
    uint16_t w, h;
    common_hal_lvfontio_ondiskfont_get_dimensions(font, &w, &h);
    EXPECT_EQ(w, f.glyphs['a'].advance);  // half the wide advance, the narrow glyphs' advance
    EXPECT_EQ(h, f.size);

    bool wide = false;
    uint16_t slot = cache(font, wide_code, &wide);
    ASSERT_NE(slot, LVFONTIO_NO_GLYPH);
    EXPECT_TRUE(wide);
    EXPECT_EQ(slot, 0);  // wide glyphs take the first free pair
    expect_cells(font, slot, 2, f, f.glyphs[wide_code]);
    uint16_t a = cache(font, 'a', &wide);
    EXPECT_FALSE(wide);
    expect_cells(font, a, 1, f, f.glyphs['a']);
    expect_cells(font, slot, 2, f, f.glyphs[wide_code]);
    // Found again: both halves gain a reference, it is still wide.
    EXPECT_EQ(cache(font, wide_code, &wide), slot);
    EXPECT_TRUE(wide);
    EXPECT_EQ(font->reference_counts[slot], 2);
    EXPECT_EQ(font->reference_counts[slot + 1], 2);
    common_hal_lvfontio_ondiskfont_deinit(font);
}

TEST_F(OnDiskFont, WideGlyphsTakeOnlyNeverUsedPairsAndTheirHalvesStayTogether) {
    Font f = load_font("wide14");
    put_file("/fonts/w.bin", f.file);
    const uint32_t wide_code = 0x2327;
    lvfontio_ondiskfont_t *font = python_font("/fonts/w.bin", 4);
    ASSERT_EQ(font->max_glyphs, 4);
    // 'a' 'b' 'c' start at their codepoints modulo 4: slots 1, 2, 3. No pair of never-used slots is left.
    EXPECT_EQ(cache(font, 'a'), 1);
    EXPECT_EQ(cache(font, 'b'), 2);
    EXPECT_EQ(cache(font, 'c'), 3);
    EXPECT_EQ(cache(font, wide_code), LVFONTIO_NO_GLYPH);
    common_hal_lvfontio_ondiskfont_release_glyph(font, 1);
    EXPECT_EQ(cache(font, wide_code), LVFONTIO_NO_GLYPH);  // slot 1 is free but was used
    common_hal_lvfontio_ondiskfont_deinit(font);

    font = python_font("/fonts/w.bin", 4);
    bool wide = false;
    ASSERT_EQ(cache(font, wide_code, &wide), 0);
    ASSERT_TRUE(wide);
    // Only the second cell is overwritten: the first half still shows, so neither half may be taken.
    common_hal_lvfontio_ondiskfont_release_glyph(font, 1);
    EXPECT_EQ(cache(font, 'b'), 2);
    EXPECT_EQ(cache(font, 'c'), 3);
    EXPECT_EQ(cache(font, 'd'), LVFONTIO_NO_GLYPH);
    expect_cells(font, 0, 2, f, f.glyphs[wide_code]);
    // Both released: one half is reused for a narrow glyph, and the glyph is no longer found as a narrow
    // glyph in the half left over.
    common_hal_lvfontio_ondiskfont_release_glyph(font, 0);
    uint16_t d = cache(font, 'd');
    EXPECT_TRUE(d == 0 || d == 1) << d;
    expect_cells(font, d, 1, f, f.glyphs['d']);
    uint16_t again = cache(font, wide_code, &wide);
    EXPECT_TRUE(again == LVFONTIO_NO_GLYPH || wide) << again;
    common_hal_lvfontio_ondiskfont_deinit(font);
}

TEST_F(OnDiskFont, ReleasedSlotsAreReusedAndAFullCacheAnswersNoSlot) {
    Font f = load_font("mono14_bpp4");
    put_file("/fonts/f.bin", f.file);
    lvfontio_ondiskfont_t *font = python_font("/fonts/f.bin", 3);
    ASSERT_EQ(font->max_glyphs, 3);
    EXPECT_EQ(font->bitmap->width, 3 * font->half_width_px);
    // Each starts at its codepoint modulo 3.
    EXPECT_EQ(cache(font, 'a'), 97 % 3);
    EXPECT_EQ(cache(font, 'b'), 98 % 3);
    EXPECT_EQ(cache(font, 'c'), 99 % 3);
    EXPECT_EQ(cache(font, 'd'), LVFONTIO_NO_GLYPH);  // every slot referenced
    uint16_t b = 98 % 3;
    // A released glyph is found again where it was.
    common_hal_lvfontio_ondiskfont_release_glyph(font, b);
    EXPECT_EQ(font->reference_counts[b], 0);
    EXPECT_EQ(cache(font, 'b'), b);
    EXPECT_EQ(font->reference_counts[b], 1);
    common_hal_lvfontio_ondiskfont_release_glyph(font, b);
    common_hal_lvfontio_ondiskfont_release_glyph(font, b);  // no count below 0
    common_hal_lvfontio_ondiskfont_release_glyph(font, 7);  // no such slot
    EXPECT_EQ(font->reference_counts[b], 0);
    // 'M' takes the released slot, drawn over what 'b' left there.
    EXPECT_EQ(cache(font, 'M'), b);
    expect_cells(font, b, 1, f, f.glyphs['M']);
    expect_cells(font, 97 % 3, 1, f, f.glyphs['a']);
    expect_cells(font, 99 % 3, 1, f, f.glyphs['c']);
    EXPECT_EQ(cache(font, 'b'), LVFONTIO_NO_GLYPH);

    // Cached glyphs are found without the file; others are not loaded once it is closed.
    common_hal_lvfontio_ondiskfont_release_glyph(font, 97 % 3);
    f_close(&font->file);
    font->file_is_open = false;
    EXPECT_EQ(cache(font, 'a'), 97 % 3);
    common_hal_lvfontio_ondiskfont_release_glyph(font, 97 % 3);
    EXPECT_EQ(cache(font, 'x'), LVFONTIO_NO_GLYPH);
}

TEST_F(OnDiskFont, AGlyphShownInMoreCellsThanItsCountHoldsStaysCached) {
    Font f = load_font("mono14_bpp4");
    put_file("/fonts/f.bin", f.file);
    lvfontio_ondiskfont_t *font = python_font("/fonts/f.bin", 2);
    // A 256 x 256 grid of spaces: 65536 cells show the space's slot, one more than 16 bits count. A count that
    // wrapped to 0 would let another glyph take the slot under every one of those cells.
    uint16_t space = cache(font, ' ');
    for (int cell = 1; cell < 256 * 256; cell++) {
        ASSERT_EQ(cache(font, ' '), space);
    }
    EXPECT_NE(font->reference_counts[space], 0);
    uint16_t a = cache(font, 'a');
    EXPECT_NE(a, space);
    EXPECT_EQ(cache(font, 'b'), LVFONTIO_NO_GLYPH);  // both slots are shown
    // A count that reached its limit no longer counts down: the slot stays the space's.
    for (int cell = 0; cell < 256 * 256; cell++) {
        common_hal_lvfontio_ondiskfont_release_glyph(font, space);
    }
    EXPECT_NE(font->reference_counts[space], 0);
    EXPECT_EQ(cache(font, 'b'), LVFONTIO_NO_GLYPH);
    expect_cells(font, space, 1, f, f.glyphs[' ']);
}

TEST_F(OnDiskFont, ALargeFontCostsOnlyItsCache) {
    Font f = load_font("large48");
    ASSERT_GT(f.file.size(), 3 * heap_bytes);  // and more than twice the board's arena
    put_file("/fonts/large.bin", f.file);
    gc_collect();
    gc_info_t before;
    gc_info(&before);
    lvfontio_ondiskfont_t *font = python_font("/fonts/large.bin", 24);
    ASSERT_EQ(font->max_glyphs, 24);
    std::vector<uint32_t> shown = {'A', 'g', 0xe9, 0x14b, 0x3a9, 0x416, 0x44f, 0x2500, 0x2593, '@'};
    for (uint32_t code : shown) {
        ASSERT_EQ(f.glyphs.count(code), 1u);
        uint16_t slot = cache(font, code);
        ASSERT_NE(slot, LVFONTIO_NO_GLYPH) << std::hex << code;
        expect_cells(font, slot, 1, f, f.glyphs[code]);
    }
    gc_collect();
    gc_info_t after;
    gc_info(&after);
    // The cache bitmap (24 cells of 8 bits) and the tables: a few bytes of the file per glyph shown.
    size_t cache_bytes = (size_t)font->bitmap->stride * 4 * font->bitmap->height;
    EXPECT_LT(after.used - before.used, cache_bytes + 2048);
    EXPECT_LT(after.used - before.used, f.file.size() / 10);
}

TEST_F(OnDiskFont, TheConsoleFontLivesOnThePortHeap) {
    Font f = load_font("mono14_bpp2");
    put_file("/fonts/terminal.lvfontbin", f.file);
    gc_info_t before, after;
    gc_info(&before);
    static lvfontio_ondiskfont_t font;
    common_hal_lvfontio_ondiskfont_construct(&font, "/fonts/terminal.lvfontbin", 40, false);
    ASSERT_TRUE(font.file_is_open);
    gc_info(&after);
    EXPECT_EQ(after.used, before.used);
    EXPECT_EQ(gc_nbytes(font.bitmap), 0u);  // not on the collected heap
    EXPECT_EQ(font.max_glyphs, 40);
    uint16_t slot = cache(&font, 'Q');
    ASSERT_NE(slot, LVFONTIO_NO_GLYPH);
    expect_cells(&font, slot, 1, f, f.glyphs['Q']);
    common_hal_lvfontio_ondiskfont_deinit(&font);
    EXPECT_FALSE(font.file_is_open);
    EXPECT_EQ(cache(&font, 'Q'), LVFONTIO_NO_GLYPH);
    common_hal_lvfontio_ondiskfont_deinit(&font);  // again: harmless

    // Its failures are silent.
    common_hal_lvfontio_ondiskfont_construct(&font, "/fonts/none.lvfontbin", 40, false);
    EXPECT_FALSE(font.file_is_open);
    put_file("/fonts/cut.lvfontbin", f.file.substr(0, 100));
    common_hal_lvfontio_ondiskfont_construct(&font, "/fonts/cut.lvfontbin", 40, false);
    EXPECT_FALSE(font.file_is_open);
}

// Offsets of a table and of its content in the converter's file.
size_t table_at(const std::string &file, const char *tag) {
    size_t at = 0;
    while (at + 8 <= file.size()) {
        uint32_t size;
        memcpy(&size, file.data() + at, 4);
        if (file.compare(at + 4, 4, tag) == 0) {
            return at;
        }
        at += size;
    }
    return std::string::npos;
}

TEST_F(OnDiskFont, DamagedFilesAreRefused) {
    Font f = load_font("mono14_bpp1");
    const std::string &good = f.file;
    size_t head = table_at(good, "head"), cmap = table_at(good, "cmap"), loca = table_at(good, "loca"),
           glyf = table_at(good, "glyf");
    ASSERT_NE(glyf, std::string::npos);
    auto patched = [&](size_t at, std::string bytes) {
        std::string s = good;
        s.replace(at, bytes.size(), bytes);
        return s;
    };
    struct Case {
        const char *what;
        std::string file;
    } cases[] = {
        {"empty", ""},
        {"a table header cut", good.substr(0, 6)},
        {"head cut", good.substr(0, head + 20)},
        {"only head", good.substr(0, cmap)},
        {"cmap subtables cut", good.substr(0, cmap + 20)},
        {"no glyf", good.substr(0, glyf)},
        {"glyf header cut", good.substr(0, glyf + 4)},
        {"a zero size ends the scan before loca", patched(loca, std::string(4, '\0'))},
        {"tag unknown", patched(glyf + 4, "glyF")},
        {"bits per pixel 5", patched(head + 8 + 29, "\x05")},
        {"bbox x/y bits 40", patched(head + 8 + 30, "\x28")},
        {"index-to-loc format 2", patched(head + 8 + 26, "\x02")},
        {"font size 0", patched(head + 8 + 6, std::string(2, '\0'))},
        {"no advance at all", patched(head + 8 + 22, std::string(2, '\0'))},
        {"more subtables than the table holds", patched(cmap + 8, "\xff\x00\x00\x00")},
        {"a second head", good.substr(0, cmap) + good},
        {"glyf before loca", good.substr(0, loca) + good.substr(glyf)},
    };
    for (const Case &c : cases) {
        put_file("/fonts/bad.bin", c.file);
        EXPECT_EQ(python_font_error("/fonts/bad.bin"), "ValueError: Invalid file") << c.what;
    }
    EXPECT_EQ(python_font_error("/fonts/missing.bin"), "ValueError: File not found");
    EXPECT_EQ(python_font_error("/nodir/missing.bin"), "ValueError: File not found");
    put_file("/fonts/good.bin", good);
    EXPECT_EQ(python_font_error("/fonts/good.bin"), "");

    // Cut inside the glyph data: the font opens; glyphs past the cut are not drawn, those before are.
    put_file("/fonts/cut.bin", good.substr(0, glyf + 200));
    lvfontio_ondiskfont_t *font = python_font("/fonts/cut.bin", 50);
    EXPECT_EQ(cache(font, 0x23ff), LVFONTIO_NO_GLYPH);
    uint16_t slot = cache(font, '!');
    ASSERT_NE(slot, LVFONTIO_NO_GLYPH);
    expect_cells(font, slot, 1, f, f.glyphs['!']);
}

TEST_F(OnDiskFont, AHostileGlyphBoxDrawsOnlyInItsCell) {
    // The header of glyph '!' (glyph id 2: id 0 is the converter's empty glyph, ids follow the codepoints)
    // set to all ones: box at (-1, -1), as wide and high as the field widths allow.
    Font f = load_font("mono14_bpp8");
    std::string file = f.file;
    size_t loca = table_at(file, "loca"), glyf = table_at(file, "glyf");
    uint16_t offset;
    memcpy(&offset, file.data() + loca + 12 + 2 * 2, 2);
    ASSERT_EQ(file[table_at(file, "head") + 8 + 26], 0);  // 16-bit "loca" offsets
    for (size_t i = 0; i < 3; i++) {
        file[glyf + offset + i] = (char)0xff;
    }
    put_file("/fonts/hostile.bin", file);
    lvfontio_ondiskfont_t *font = python_font("/fonts/hostile.bin", 3);
    uint16_t a = cache(font, 'a');  // slot 1
    uint16_t b = cache(font, 'b');  // slot 2
    uint16_t bang = cache(font, '!');
    ASSERT_EQ(bang, 0);
    expect_cells(font, a, 1, f, f.glyphs['a']);
    expect_cells(font, b, 1, f, f.glyphs['b']);
}

TEST_F(OnDiskFont, BindingChecksItsArguments) {
    Font f = load_font("mono14_bpp1");
    put_file("/fonts/f.bin", f.file);
    lvfontio_ondiskfont_t *font = python_font("/fonts/f.bin", 5);
    hv_obj_t self = HV_OBJ_FROM_PTR(font);
    hv_obj_t box = hv_call_function_0(hv_load_attr(self, HV_QSTR_get_bounding_box));
    EXPECT_EQ(message_of(box), "(" + std::to_string(f.glyphs['M'].advance) + ", 14)");
    EXPECT_EQ(hv_load_attr(self, HV_QSTR_bitmap), HV_OBJ_FROM_PTR(font->bitmap));
    hv_call_function_0(hv_load_attr(self, HV_QSTR_deinit));
    EXPECT_EQ(raised_by([&] { hv_load_attr(self, HV_QSTR_bitmap); }), &hv_type_ValueError);
    EXPECT_EQ(raised_by([&] { python_font("/fonts/f.bin", 0); }), &hv_type_ValueError);
    EXPECT_EQ(raised_by([&] {
        hv_obj_t arg = HV_OBJ_NEW_SMALL_INT(3);
        hv_call_function_n_kw(HV_OBJ_FROM_PTR(&lvfontio_ondiskfont_type), 1, 0, &arg);
    }),
        &hv_type_TypeError);
}

}  // namespace
