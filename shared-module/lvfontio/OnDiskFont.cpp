// On-disk fonts: opening the font file, making the glyph cache, and caching glyphs into its slots.
#include "shared-module/lvfontio/OnDiskFont.h"

#include <string.h>

#include "extmod/vfs.h"
#include "extmod/vfs_fat.h"
#include "py/misc.h"
#include "py/runtime.h"
#include "shared-bindings/displayio/Bitmap.h"
#include "supervisor/filesystem.h"
#include "supervisor/port.h"

namespace {

constexpr uint32_t NEVER_USED = 0xFFFFFFFF;

uint32_t read_file_at(void *context, uint32_t offset, void *buf, uint32_t len) {
    FIL *file = (FIL *)context;
    UINT got = 0;
    if (f_lseek(file, offset) != FR_OK || f_read(file, buf, len, &got) != FR_OK) {
        return 0;
    }
    return got;
}

lvfontio_reader_t reader_of(lvfontio_ondiskfont_t *self) { return {read_file_at, &self->file}; }

// Memory of Python fonts: collected heap, not scanned (no pointers inside), MemoryError on failure.
void *gc_allocate(size_t bytes) { return m_malloc_without_collect(bytes); }

// Memory of the console font: the port heap, zero-filled, null on failure.
void *port_allocate(size_t bytes) {
    void *p = port_malloc(bytes, false);
    if (p != nullptr) {
        memset(p, 0, bytes);
    }
    return p;
}

void release_memory(lvfontio_ondiskfont_t *self, void *p) {
    if (self->use_gc_allocator) {
        m_free(p);
    } else {
        port_free(p);
    }
}

void free_tables(lvfontio_ondiskfont_t *self) {
    if (self->bitmap != nullptr) {
        if (self->use_gc_allocator) {
            common_hal_displayio_bitmap_deinit(self->bitmap);
        } else {
            port_free(self->bitmap->data);
            port_free(self->bitmap);
        }
        self->bitmap = nullptr;
    }
    release_memory(self, self->codepoints);
    release_memory(self, self->reference_counts);
    release_memory(self, self->layout.cmap_ranges);
    self->codepoints = nullptr;
    self->reference_counts = nullptr;
    self->layout.cmap_ranges = nullptr;
    self->layout.cmap_range_count = 0;
}

// Closes the file and frees what was made: the font is deinitialised.
void close_font(lvfontio_ondiskfont_t *self) {
    if (self->file_is_open) {
        f_close(&self->file);
        self->file_is_open = false;
    }
    free_tables(self);
    self->volume = hv_const_none;
}

// A Python font raises, the console font is left deinitialised.
void fail(lvfontio_ondiskfont_t *self, hv_rom_error_text_t message, bool names_file) {
    close_font(self);
    if (!self->use_gc_allocator) {
        return;
    }
    if (names_file) {
        hv_raise_ValueError_varg(message, HV_QSTR_file);
    }
    hv_raise_ValueError(message);
}

// Opens the file read-only: a Python font through the mount that holds the path, the console font on the
// board's drive (it outlives the programs and their mounts). The answer of the engine, FR_NO_FILE when the
// path is on no FAT volume.
FRESULT open_file(lvfontio_ondiskfont_t *self, const char *path) {
    FATFS *fs;
    if (self->use_gc_allocator) {
        const char *inside = path;
        hv_vfs_mount_t *mount = hv_vfs_lookup_path(path, &inside);
        if (mount == HV_VFS_ROOT || mount == HV_VFS_NONE || !hv_obj_is_type(mount->obj, &hv_fat_vfs_type)) {
            return FR_NO_FILE;
        }
        self->volume = mount->obj;
        fs = &((fs_user_mount_t *)HV_OBJ_TO_PTR(mount->obj))->fatfs;
        path = inside;
    } else {
        fs_user_mount_t *drive = filesystem_ondrel();
        if (drive == nullptr) {
            return FR_NO_FILE;
        }
        fs = &drive->fatfs;
    }
    return f_open(fs, &self->file, path, FA_READ);
}

// Bits per value of the cache bitmap for a pixel depth of the file.
uint32_t bitmap_depth(uint8_t bits_per_pixel) {
    if (bits_per_pixel == 3) {
        return 4;
    }
    return bits_per_pixel;
}

// The cache bitmap: zero-filled, `width` x `height` values of `depth` bits. Null when the port heap is out
// of memory (Python fonts raise instead).
displayio_bitmap_t *make_bitmap(lvfontio_ondiskfont_t *self, uint32_t width, uint32_t height, uint32_t depth) {
    if (self->use_gc_allocator) {
        displayio_bitmap_t *bitmap = hv_obj_malloc(displayio_bitmap_t, &displayio_bitmap_type);
        common_hal_displayio_bitmap_construct(bitmap, width, height, depth);
        return bitmap;
    }
    displayio_bitmap_t *bitmap = (displayio_bitmap_t *)port_allocate(sizeof(displayio_bitmap_t));
    uint32_t words = (width * depth + 31) / 32 * height;
    uint32_t *data = bitmap == nullptr ? nullptr : (uint32_t *)port_allocate(m_array_size(words, 4));
    if (data == nullptr) {
        port_free(bitmap);
        return nullptr;
    }
    bitmap->base.type = &displayio_bitmap_type;
    common_hal_displayio_bitmap_construct_from_buffer(bitmap, width, height, depth, data, false);
    return bitmap;
}

// A count at its limit stays there: more cells may show the slot than it counts, so it is never taken as free.
constexpr uint16_t max_references = UINT16_MAX;

void add_reference(lvfontio_ondiskfont_t *self, uint32_t slot) {
    if (self->reference_counts[slot] < max_references) self->reference_counts[slot]++;
}

bool holds(const lvfontio_ondiskfont_t *self, uint32_t slot, uint32_t codepoint) {
    return slot < self->max_glyphs && self->codepoints[slot] == codepoint;
}

// True when `slot` is one half of a wide glyph whose other half is still referenced.
bool other_half_referenced(const lvfontio_ondiskfont_t *self, uint32_t slot) {
    uint32_t u = self->codepoints[slot];
    if (u == NEVER_USED) {
        return false;
    }
    return (slot > 0 && holds(self, slot - 1, u) && self->reference_counts[slot - 1] > 0)
           || (holds(self, slot + 1, u) && self->reference_counts[slot + 1] > 0);
}

// A slot for a glyph of one cell, from `start` on cyclically: never used and unreferenced, else
// unreferenced and not half of a referenced wide glyph.
uint32_t choose_single_slot(const lvfontio_ondiskfont_t *self, uint32_t start) {
    uint32_t n = self->max_glyphs;
    for (uint32_t i = 0; i < n; i++) {
        uint32_t s = (start + i) % n;
        if (self->codepoints[s] == NEVER_USED && self->reference_counts[s] == 0) {
            return s;
        }
    }
    for (uint32_t i = 0; i < n; i++) {
        uint32_t s = (start + i) % n;
        if (self->reference_counts[s] == 0 && !other_half_referenced(self, s)) {
            return s;
        }
    }
    return LVFONTIO_NO_GLYPH;
}

// The first of two adjacent never-used, unreferenced slots for a wide glyph.
uint32_t choose_double_slot(const lvfontio_ondiskfont_t *self) {
    for (uint32_t k = 0; k + 1 < self->max_glyphs; k++) {
        if (self->codepoints[k] == NEVER_USED && self->codepoints[k + 1] == NEVER_USED && self->reference_counts[k] == 0
            && self->reference_counts[k + 1] == 0) {
            return k;
        }
    }
    return LVFONTIO_NO_GLYPH;
}

// A slot taken from an unreferenced wide glyph leaves its other half as a never-used slot: found by its
// codepoint, the other half alone would be taken for the whole glyph.
void forget_other_half(lvfontio_ondiskfont_t *self, uint32_t slot) {
    uint32_t u = self->codepoints[slot];
    if (u == NEVER_USED) {
        return;
    }
    if (slot > 0 && holds(self, slot - 1, u)) {
        self->codepoints[slot - 1] = NEVER_USED;
    }
    if (holds(self, slot + 1, u)) {
        self->codepoints[slot + 1] = NEVER_USED;
    }
}

void put_pixel(void *context, int32_t x, int32_t y, uint32_t value) {
    displayio_bitmap_write_pixel((displayio_bitmap_t *)context, (int16_t)x, (int16_t)y, value);
}

}  // namespace

void common_hal_lvfontio_ondiskfont_construct(
    lvfontio_ondiskfont_t *self, const char *path, uint16_t max_glyphs, bool use_gc_allocator) {
    self->bitmap = nullptr;
    self->file_path = hv_const_none;
    self->codepoints = nullptr;
    self->reference_counts = nullptr;
    self->max_glyphs = 0;
    self->use_gc_allocator = use_gc_allocator;
    self->half_width_px = 0;
    self->file_is_open = false;
    self->layout.cmap_ranges = nullptr;
    self->layout.cmap_range_count = 0;
    self->volume = hv_const_none;

    FRESULT opened = open_file(self, path);
    if (opened != FR_OK) {
        bool missing = opened == FR_NO_FILE || opened == FR_NO_PATH || opened == FR_INVALID_NAME;
        fail(self, missing ? HV_ERROR_TEXT("File not found") : HV_ERROR_TEXT("Invalid %q"), !missing);
        return;
    }
    self->file_is_open = true;

    lvfontio_reader_t reader = reader_of(self);
    uint32_t needed;
    lvfontio_scan_result scanned =
        lvfontio_scan_tables(&reader, use_gc_allocator ? gc_allocate : port_allocate, &self->layout, &needed);
    if (scanned != lvfontio_scan_result::ok) {
        fail(self, HV_ERROR_TEXT("Invalid %q"), true);
        return;
    }

    // The cache's width counts in 16 bits: a font with very wide cells gets fewer slots.
    uint32_t half_width = self->layout.header.default_advance_width;
    uint32_t slots = max_glyphs < needed ? max_glyphs : needed;
    if (slots * half_width > UINT16_MAX) {
        slots = UINT16_MAX / half_width;
    }
    if (slots == 0) {
        slots = 1;
    }
    self->max_glyphs = (uint16_t)slots;
    self->half_width_px = (uint8_t)half_width;
    void *(*allocate)(size_t) = use_gc_allocator ? gc_allocate : port_allocate;
    self->codepoints = (uint32_t *)allocate(slots * sizeof(uint32_t));
    self->reference_counts = (uint16_t *)allocate(slots * sizeof(uint16_t));
    if (self->codepoints == nullptr || self->reference_counts == nullptr) {
        close_font(self);
        return;
    }
    memset(self->codepoints, 0xFF, slots * sizeof(uint32_t));
    self->bitmap = make_bitmap(
        self, slots * half_width, self->layout.header.font_size, bitmap_depth(self->layout.header.bits_per_pixel));
    if (self->bitmap == nullptr) {
        close_font(self);
    }
}

void common_hal_lvfontio_ondiskfont_deinit(lvfontio_ondiskfont_t *self) { close_font(self); }

bool common_hal_lvfontio_ondiskfont_deinited(lvfontio_ondiskfont_t *self) { return !self->file_is_open; }

hv_obj_t common_hal_lvfontio_ondiskfont_get_bitmap(lvfontio_ondiskfont_t *self) {
    return HV_OBJ_FROM_PTR(self->bitmap);
}

void common_hal_lvfontio_ondiskfont_get_dimensions(lvfontio_ondiskfont_t *self, uint16_t *width, uint16_t *height) {
    *width = self->half_width_px;
    *height = self->layout.header.font_size;
}

uint16_t common_hal_lvfontio_ondiskfont_cache_glyph(
    lvfontio_ondiskfont_t *self, uint32_t codepoint, bool *is_full_width) {
    *is_full_width = false;
    uint32_t n = self->max_glyphs;
    // The mark of never-used slots is no character.
    if (self->codepoints == nullptr || n == 0 || codepoint == NEVER_USED) {
        return LVFONTIO_NO_GLYPH;
    }
    uint32_t start = codepoint % n;
    for (uint32_t i = 0; i < n; i++) {
        uint32_t s = (start + i) % n;
        if (self->codepoints[s] != codepoint) {
            continue;
        }
        // The two slots of a wide glyph hold the same codepoint; the first is the glyph's.
        if (s > 0 && holds(self, s - 1, codepoint)) {
            s--;
        }
        add_reference(self, s);
        if (holds(self, s + 1, codepoint)) {
            add_reference(self, s + 1);
            *is_full_width = true;
        }
        return (uint16_t)s;
    }
    if (!self->file_is_open) {
        return LVFONTIO_NO_GLYPH;
    }

    lvfontio_reader_t reader = reader_of(self);
    uint32_t glyph_id;
    lvfontio_glyph_t glyph;
    if (!lvfontio_glyph_id(&reader, &self->layout, codepoint, &glyph_id)
        || !lvfontio_read_glyph(&reader, &self->layout, glyph_id, &glyph)) {
        return LVFONTIO_NO_GLYPH;
    }
    bool wide = glyph.advance > self->half_width_px;
    uint32_t slot = wide ? choose_double_slot(self) : choose_single_slot(self, start);
    if (slot == LVFONTIO_NO_GLYPH) {
        return LVFONTIO_NO_GLYPH;
    }
    uint32_t cells = wide ? 2 : 1;
    for (uint32_t c = 0; c < cells; c++) {
        forget_other_half(self, slot + c);
        self->codepoints[slot + c] = codepoint;
        self->reference_counts[slot + c] = 1;
    }

    // The glyph is drawn inside its own cells only: pixels beyond them would show in another glyph's cell.
    // What a previous glyph left there is cleared first.
    displayio_bitmap_t *bitmap = self->bitmap;
    int32_t left = (int32_t)(slot * self->half_width_px);
    lvfontio_clip_t clip = {left, 0, left + (int32_t)(cells * self->half_width_px), bitmap->height};
    for (int32_t y = clip.y0; y < clip.y1; y++) {
        for (int32_t x = clip.x0; x < clip.x1; x++) {
            displayio_bitmap_write_pixel(bitmap, (int16_t)x, (int16_t)y, 0);
        }
    }
    lvfontio_draw_glyph(
        &reader, &self->layout.header, &glyph, left, self->layout.header.ascent, &clip, put_pixel, bitmap);
    displayio_area_t area = {(int16_t)clip.x0, (int16_t)clip.y0, (int16_t)clip.x1, (int16_t)clip.y1, nullptr};
    displayio_bitmap_set_dirty_area(bitmap, &area);
    *is_full_width = wide;
    return (uint16_t)slot;
}

void common_hal_lvfontio_ondiskfont_release_glyph(lvfontio_ondiskfont_t *self, uint32_t slot) {
    if (self->reference_counts != nullptr && slot < self->max_glyphs && self->reference_counts[slot] > 0
        && self->reference_counts[slot] < max_references) {
        self->reference_counts[slot]--;
    }
}
