// The console terminal on a display. Everything here lives outside the collected heap (static records, the
// tiles in one port-heap block), so the console stays on the display between programs.
#include "supervisor/shared/display_terminal.h"

#include "py/gc.h"
#include "py/objlist.h"
#include "shared-bindings/displayio/Bitmap.h"
#include "shared-bindings/displayio/Group.h"
#include "shared-bindings/displayio/Palette.h"
#include "shared-bindings/displayio/TileGrid.h"
#include "shared-bindings/lvfontio/OnDiskFont.h"
#include "shared-bindings/terminalio/Terminal.h"
#include "shared-module/displayio/Bitmap.h"
#include "shared-module/displayio/Palette.h"
#include "shared-module/fontio/BuiltinFont.h"
#include "shared-module/lvfontio/OnDiskFont.h"
#include "supervisor/filesystem.h"
#include "supervisor/port.h"
#include "supervisor/settings.h"

namespace {

constexpr int logo_size = 12;
// Glyph columns up to which the terminal keeps scale 1.
constexpr uint16_t scale_1_columns = 120;
// The largest scale a display transform holds.
constexpr hv_int_t max_scale = 127;

// The logo: rings of an "O", one bit per pixel.
// clang-format off
constexpr const char *logo_rows[logo_size] = {
    "....####....",
    "..##....##..",
    ".#..####..#.",
    ".#.#....#.#.",
    "#.#..##..#.#",
    "#.#.#..#.#.#",
    "#.#.#..#.#.#",
    "#.#..##..#.#",
    ".#.#....#.#.",
    ".#..####..#.",
    "..##....##..",
    "....####....",
};
// clang-format on

// Four bits per pixel (values 0 and 1 used), two pixels to a byte.
constexpr int logo_bits_per_value = 4;
constexpr int logo_words_per_row = (logo_size * logo_bits_per_value + 31) / 32;

struct logo_bits {
    uint32_t words[logo_size * logo_words_per_row];
};

// The first pixel of a byte in its high nibble, bytes in a word from the least significant end (the bitmap
// layout).
constexpr logo_bits make_logo() {
    logo_bits bits{};
    for (int y = 0; y < logo_size; y++) {
        for (int x = 0; x < logo_size; x++) {
            int byte = x / 2;
            uint32_t nibble = 1u << (4 * (1 - x % 2));
            if (logo_rows[y][x] == '#') bits.words[y * logo_words_per_row + byte / 4] |= nibble << (8 * (byte % 4));
        }
    }
    return bits;
}
constexpr logo_bits logo_data = make_logo();

// Never written: the bitmap is read-only.
displayio_bitmap_t logo_bitmap = {{&displayio_bitmap_type}, logo_size, logo_size,
    const_cast<uint32_t *>(logo_data.words), logo_words_per_row, logo_bits_per_value, 1, 1, {0, 0, 0, 0, nullptr}, 15,
    true, false};

_displayio_color_t scroll_area_colors[2] = {
    {0x000000, nullptr, 0, 0, false, false}, {0xFFFFFF, nullptr, 0, 0, false, false}};
_displayio_color_t status_bar_colors[2] = {
    {0x000000, nullptr, 0, 0, false, false}, {0xFFFFFF, nullptr, 0, 0, false, false}};
constexpr uint32_t logo_colour = 0x3399FF;
_displayio_color_t logo_colors[2] = {
    {0x000000, nullptr, 0, 0, false, false}, {logo_colour, nullptr, 0, 0, false, false}};
displayio_palette_t scroll_area_palette = {{&displayio_palette_type}, scroll_area_colors, 2, true, false};
displayio_palette_t status_bar_palette = {{&displayio_palette_type}, status_bar_colors, 2, true, false};
displayio_palette_t logo_palette = {{&displayio_palette_type}, logo_colors, 2, true, false};

// Until the terminal starts, the grids are empty: no tiles, nothing drawn.
displayio_tilegrid_t empty_text_grid(displayio_palette_t *shader) {
    displayio_tilegrid_t grid{};
    grid.base.type = &displayio_tilegrid_type;
    grid.bitmap = hv_const_none;
    grid.pixel_shader = HV_OBJ_FROM_PTR(shader);
    grid.previous_area = {-1, -1, -1, -1, nullptr};
    grid.inline_tiles = true;
    grid.transform_owner = hv_const_none;
    return grid;
}
displayio_tilegrid_t scroll_area_grid = empty_text_grid(&scroll_area_palette);
displayio_tilegrid_t logo_grid = empty_text_grid(&logo_palette);
displayio_tilegrid_t status_bar_grid = empty_text_grid(&status_bar_palette);

hv_obj_t splash_members[3] = {
    HV_OBJ_FROM_PTR(&scroll_area_grid), HV_OBJ_FROM_PTR(&logo_grid), HV_OBJ_FROM_PTR(&status_bar_grid)};
hv_obj_list_t splash_list = {{&hv_type_list}, 3, 3, splash_members};

// Both grids' tile indices: the status bar's first, the scroll area's after the first row of entries. Null
// while the terminal is stopped.
uint8_t *tiles = nullptr;
// The on-disk font of the last start, or null (the built-in font).
lvfontio_ondiskfont_t *console_font = nullptr;
// The console font's cache bitmap record, here rather than on the port heap: a program may keep it (it is the
// text grids' bitmap) past the font's closing, and then holds a deinitialised bitmap, or the next font's.
displayio_bitmap_t console_font_bitmap = {};
constexpr const char standard_font_path[] = "/fonts/terminal.lvfontbin";

displayio_tilegrid_t *const text_grids[] = {&scroll_area_grid, &status_bar_grid};
displayio_tilegrid_t *const all_grids[] = {&scroll_area_grid, &logo_grid, &status_bar_grid};

// The terminal code may change the read-only group's geometry.
void set_splash_geometry(uint16_t scale) {
    ondrel_splash.readonly = false;
    common_hal_displayio_group_set_scale(&ondrel_splash, scale);
    common_hal_displayio_group_set_x(&ondrel_splash, 0);
    common_hal_displayio_group_set_y(&ondrel_splash, 0);
    ondrel_splash.readonly = true;
}

// Where the terminal's parts go on a display, in the terminal group's (scaled) pixels.
struct layout_t {
    uint16_t columns;
    uint16_t rows;  // the status bar's row and the scroll area's
    uint16_t status_columns;
    int16_t status_x, status_y;
    int16_t scroll_x, scroll_y;
};

layout_t lay_out(uint16_t width_px, uint16_t height_px, uint16_t scale, uint16_t cell_w, uint16_t cell_h) {
    int32_t width = width_px / scale, height = height_px / scale;
    int32_t columns = width_px / (scale * cell_w);
    if (columns < 1) columns = 1;
    int32_t rows = height_px / (scale * cell_h);
    if (rows < 2) rows = 2;
    // Beside the logo; a display too narrow for it has an empty status bar.
    int32_t status_columns = (width - logo_size - 1) / cell_w;
    if (status_columns < 0) status_columns = 0;
    layout_t l;
    l.columns = (uint16_t)columns;
    l.rows = (uint16_t)rows;
    l.status_columns = (uint16_t)status_columns;
    l.status_x = (int16_t)(width - status_columns * cell_w);
    l.status_y = (int16_t)(logo_size - cell_h);
    l.scroll_x = (int16_t)(width - columns * cell_w);
    l.scroll_y = (int16_t)(height - (rows - 1) * cell_h);
    return l;
}

// Builds `grid` afresh over `bitmap` as cols x rows cells of cell_w x cell_h pixels at (x, y), its indices
// in `storage` (null: inline room, for grids of at most one cell). What the grid showed before stays
// recorded, so the next refresh also redraws where it was.
void place_grid(displayio_tilegrid_t *grid, displayio_bitmap_t *bitmap, hv_obj_t shader, uint16_t cols, uint16_t rows,
    uint16_t cell_w, uint16_t cell_h, int16_t x, int16_t y, uint8_t *storage) {
    displayio_area_t shown = grid->previous_area;
    common_hal_displayio_tilegrid_construct(grid, HV_OBJ_FROM_PTR(bitmap), (uint16_t)(bitmap->width / cell_w),
        (uint16_t)(bitmap->height / cell_h), shader, 0, 0, cell_w, cell_h, (uint16_t)x, (uint16_t)y, 0);
    grid->width_in_tiles = cols;
    grid->height_in_tiles = rows;
    grid->pixel_width = (uint16_t)(cols * cell_w);
    grid->pixel_height = (uint16_t)(rows * cell_h);
    if (storage != nullptr) {
        grid->tiles = storage;
        grid->inline_tiles = false;
    }
    grid->previous_area = shown;
    grid->full_change = true;
    displayio_tilegrid_update_transform(grid, &ondrel_splash.absolute_transform);
    grid->transform_owner = HV_OBJ_FROM_PTR(&ondrel_splash);
}

// How the terminal was laid out at its last start.
struct placement_t {
    layout_t layout;
    displayio_bitmap_t *font_bitmap;
    uint16_t cell_w, cell_h;
    uint16_t scale;
    uint16_t width_px, height_px;  // the display's size
};
placement_t placed;

// Opaque `background` for value 0 and `foreground` for 1.
void set_two_colours(displayio_palette_t *palette, uint32_t background, uint32_t foreground) {
    common_hal_displayio_palette_set_color(palette, 0, background);
    common_hal_displayio_palette_set_color(palette, 1, foreground);
    for (uint32_t i = 0; i < 2; i++) {
        if (common_hal_displayio_palette_is_transparent(palette, i))
            common_hal_displayio_palette_make_opaque(palette, i);
    }
}

// The group's scale and the grids where `placed` puts them, over the font, logo and palettes.
void place_all() {
    const layout_t &l = placed.layout;
    set_two_colours(&scroll_area_palette, 0x000000, 0xFFFFFF);
    set_two_colours(&status_bar_palette, 0x000000, 0xFFFFFF);
    set_two_colours(&logo_palette, 0x000000, logo_colour);
    set_splash_geometry(placed.scale);
    // The grids read indices as wide as their bitmap's tile count asks for: never wider than the entries.
    size_t index_bytes = placed.font_bitmap->width / placed.cell_w >= 256 ? 2 : 1;
    place_grid(&status_bar_grid, placed.font_bitmap, HV_OBJ_FROM_PTR(&status_bar_palette), l.status_columns, 1,
        placed.cell_w, placed.cell_h, l.status_x, l.status_y, tiles);
    place_grid(&scroll_area_grid, placed.font_bitmap, HV_OBJ_FROM_PTR(&scroll_area_palette), l.columns,
        (uint16_t)(l.rows - 1), placed.cell_w, placed.cell_h, l.scroll_x, l.scroll_y,
        tiles + (size_t)l.columns * index_bytes);
    place_grid(&logo_grid, &logo_bitmap, HV_OBJ_FROM_PTR(&logo_palette), 1, 1, logo_size, logo_size, 0, 0, nullptr);
}

// The font file the terminal uses: the setting's, when it names an existing file, else the standard one when
// it exists; null for the built-in font.
const char *choose_font_file() {
    static char setting[SETTINGS_TERMINAL_FONT_BUF_SIZE];
    fs_user_mount_t *drive = filesystem_ondrel();
    if (drive == nullptr) return nullptr;
    FILINFO info;
    if (settings_get_str("ONDREL_TERMINAL_FONT", setting, sizeof(setting)) == SETTINGS_OK
        && f_stat(&drive->fatfs, setting, &info) == FR_OK && !(info.fattrib & AM_DIR)) {
        return setting;
    }
    if (f_stat(&drive->fatfs, standard_font_path, &info) == FR_OK && !(info.fattrib & AM_DIR)) {
        return standard_font_path;
    }
    return nullptr;
}

// A console font of `slots` slots on the port heap; null when it cannot be read or has no room.
lvfontio_ondiskfont_t *open_console_font(const char *path, size_t slots) {
    lvfontio_ondiskfont_t *font = (lvfontio_ondiskfont_t *)port_malloc(sizeof(lvfontio_ondiskfont_t), false);
    if (font == nullptr) return nullptr;
    font->base.type = &lvfontio_ondiskfont_type;
    common_hal_lvfontio_ondiskfont_construct(font, path, (uint16_t)(slots > UINT16_MAX ? UINT16_MAX : slots), false);
    if (common_hal_lvfontio_ondiskfont_deinited(font)) {
        port_free(font);
        return nullptr;
    }
    return font;
}

// The cell of the font in `path` (its default advance width and font size), read by opening it once with
// one slot; false when it is unusable.
bool font_file_cell(const char *path, uint16_t *width, uint16_t *height) {
    lvfontio_ondiskfont_t *font = open_console_font(path, 1);
    if (font == nullptr) return false;
    common_hal_lvfontio_ondiskfont_get_dimensions(font, width, height);
    common_hal_lvfontio_ondiskfont_deinit(font);
    port_free(font);
    return *width > 0 && *height > 0;
}

// The font draws into the record kept here; its pixels stay on the port heap.
void keep_font_bitmap(lvfontio_ondiskfont_t *font) {
    console_font_bitmap = *font->bitmap;
    port_free(font->bitmap);
    font->bitmap = &console_font_bitmap;
}

void close_console_font() {
    if (console_font == nullptr) return;
    port_free(console_font_bitmap.data);
    common_hal_displayio_bitmap_deinit(&console_font_bitmap);
    console_font->bitmap = nullptr;
    common_hal_lvfontio_ondiskfont_deinit(console_font);
    port_free(console_font);
    console_font = nullptr;
}

// A grid without cells: nothing to draw, no tile storage.
void empty_grid(displayio_tilegrid_t *grid) {
    grid->width_in_tiles = 0;
    grid->height_in_tiles = 0;
    grid->pixel_width = 0;
    grid->pixel_height = 0;
    grid->tiles = nullptr;
    grid->inline_tiles = true;
    // The bitmap may be the console font's, freed at the next start.
    grid->bitmap = hv_const_none;
    grid->full_change = true;
    if (grid->absolute_transform != nullptr) displayio_tilegrid_update_transform(grid, grid->absolute_transform);
}

}  // namespace

displayio_group_t ondrel_splash = [] {
    displayio_group_t group{};
    group.base.type = &displayio_group_type;
    group.members = &splash_list;
    group.absolute_transform = displayio_buffer_transform_t{0, 0, 1, 1, 1, 0, 0, false, false, false};
    group.scale = 1;
    group.readonly = true;
    return group;
}();

terminalio_terminal_obj_t supervisor_terminal = [] {
    terminalio_terminal_obj_t terminal{};
    terminal.base.type = &terminalio_terminal_type;
    terminal.font = hv_const_none;
    return terminal;
}();

void supervisor_start_terminal(uint16_t width_px, uint16_t height_px) {
    if (supervisor_terminal_started()) return;
    const char *font_path = choose_font_file();
    uint16_t cell_w = fontio_console_font.width, cell_h = fontio_console_font.height;
    if (font_path != nullptr && !font_file_cell(font_path, &cell_w, &cell_h)) font_path = nullptr;

    hv_int_t scale = width_px / cell_w <= scale_1_columns ? 1 : 2;
    hv_int_t setting;
    // A scale below 1 would divide by zero; above max_scale the display transform cannot hold it.
    if (settings_get_int("ONDREL_TERMINAL_SCALE", &setting) == SETTINGS_OK && setting >= 1 && setting <= max_scale) {
        scale = setting;
    }
    layout_t layout = lay_out(width_px, height_px, (uint16_t)scale, cell_w, cell_h);

    close_console_font();
    hv_obj_t font = HV_OBJ_FROM_PTR(&fontio_console_font);
    displayio_bitmap_t *font_bitmap = fontio_console_font.bitmap;
    if (font_path != nullptr) {
        console_font = open_console_font(font_path, layout.columns * layout.rows);
        if (console_font != nullptr) {
            keep_font_bitmap(console_font);
            font = HV_OBJ_FROM_PTR(console_font);
            font_bitmap = console_font->bitmap;
        } else {
            // The built-in font's cell differs: the layout is made for it again.
            cell_w = fontio_console_font.width;
            cell_h = fontio_console_font.height;
            layout = lay_out(width_px, height_px, (uint16_t)scale, cell_w, cell_h);
        }
    }

    size_t cells = (size_t)layout.columns * layout.rows;
    tiles = (uint8_t *)port_malloc(cells * (cells < 256 ? 1 : 2), false);
    if (tiles == nullptr) return;

    placed = {layout, font_bitmap, cell_w, cell_h, (uint16_t)scale, width_px, height_px};
    place_all();
    common_hal_terminalio_terminal_construct(&supervisor_terminal, &scroll_area_grid, font, &status_bar_grid);
}

void supervisor_terminal_reset_after_run(uint16_t width_px, uint16_t height_px) {
    if (!supervisor_terminal_started() || placed.width_px != width_px || placed.height_px != height_px) {
        supervisor_stop_terminal();
        supervisor_start_terminal(width_px, height_px);
        return;
    }
    // The same cells again, with their text and the ring's turn.
    uint16_t top_row = scroll_area_grid.top_left_y;
    place_all();
    common_hal_displayio_tilegrid_set_top_left(&scroll_area_grid, 0, top_row);
}

void supervisor_stop_terminal(void) {
    if (tiles == nullptr) return;
    port_free(tiles);
    tiles = nullptr;
    for (displayio_tilegrid_t *grid : text_grids) empty_grid(grid);
    supervisor_terminal.scroll_area = nullptr;
    supervisor_terminal.status_bar = nullptr;
}

bool supervisor_terminal_started(void) { return tiles != nullptr; }

void supervisor_terminal_write(const char *text, size_t length) {
    if (supervisor_terminal_started()) {
        common_hal_terminalio_terminal_write(&supervisor_terminal, (const uint8_t *)text, length);
    }
}

void supervisor_terminal_clear_status_bar(void) {
    if (supervisor_terminal_started()) terminalio_terminal_clear_status_bar(&supervisor_terminal);
}

void supervisor_terminal_collect_ptrs(void) {
    for (displayio_tilegrid_t *grid : all_grids) {
        gc_collect_ptr(grid->bitmap);
        gc_collect_ptr(grid->pixel_shader);
    }
}
