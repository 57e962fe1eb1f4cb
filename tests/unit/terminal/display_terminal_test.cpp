// The console terminal's layout, worked out by hand from the rules for each display size: the cells that fit
// at the scale (2 beyond 120 columns), the scroll area right- and bottom-aligned below the status row, the
// status bar right-aligned beside the 12 x 12 logo. Then stop and restart, the reset after a run, console
// writes through the serial layer, and the stream requests of a terminal.
#include <gtest/gtest.h>

#include <string>

#include "py/stream.h"
#include "shared-bindings/terminalio/Terminal.h"
#include "shared-module/displayio/Palette.h"
#include "shared-module/displayio/TileGrid.h"
#include "supervisor/port.h"
#include "supervisor/serial.h"
#include "supervisor/shared/display_terminal.h"
#include "tests/unit/heap/heap_fixture.h"

namespace {

displayio_tilegrid_t *member(size_t i) {
    return (displayio_tilegrid_t *)HV_OBJ_TO_PTR(ondrel_splash.members->items[i]);
}
displayio_tilegrid_t *scroll_area() { return member(0); }
displayio_tilegrid_t *logo() { return member(1); }
displayio_tilegrid_t *status_bar() { return member(2); }

// The scroll area's text as shown, top row first, one line per row (the built-in font: tile + 32).
std::string screen() {
    displayio_tilegrid_t *g = scroll_area();
    std::string text;
    for (uint16_t k = 0; k < g->height_in_tiles; k++) {
        uint16_t row = (uint16_t)((g->top_left_y + k) % g->height_in_tiles);
        for (uint16_t x = 0; x < g->width_in_tiles; x++) {
            text += (char)(32 + common_hal_displayio_tilegrid_get_tile(g, x, row));
        }
        text += '\n';
    }
    return text;
}

class DisplayTerminal : public HeapTest {
protected:
    void SetUp() override {
        HeapTest::SetUp();
        port_heap_init();
    }
    void TearDown() override {
        supervisor_stop_terminal();
        HeapTest::TearDown();
    }
};

struct layout_case {
    uint16_t width_px, height_px;
    uint16_t scale;
    uint16_t columns, scroll_rows;
    int16_t scroll_x, scroll_y;
    uint16_t status_columns;
    int16_t status_x;
};

TEST_F(DisplayTerminal, LaysOutEachDisplaySize) {
    const layout_case cases[] = {
        // 240 / 6 = 40 columns, 240 / 12 = 20 rows of which one is the status row; (240 - 13) / 6 = 37.
        {240, 240, 1, 40, 19, 0, 12, 37, 240 - 37 * 6},
        // 320 x 240: 53 columns leave 2 pixels at the left.
        {320, 240, 1, 53, 19, 2, 12, 51, 320 - 51 * 6},
        // 128 x 64 OLED: 21 columns, 5 rows, the scroll area 4 rows from y = 64 - 48.
        {128, 64, 1, 21, 4, 2, 16, 19, 128 - 19 * 6},
        // 800 / 6 > 120 columns: scale 2, a 400 x 240 layout of 66 columns and 20 rows.
        {800, 480, 2, 66, 19, 4, 12, 64, 400 - 64 * 6},
        // Too small for anything: 1 column, 2 rows, no room for a status bar beside the logo.
        {8, 8, 1, 1, 1, 2, 8 - 12, 0, 8},
    };
    for (const layout_case &c : cases) {
        supervisor_stop_terminal();
        supervisor_start_terminal(c.width_px, c.height_px);
        SCOPED_TRACE(std::to_string(c.width_px) + "x" + std::to_string(c.height_px));
        ASSERT_TRUE(supervisor_terminal_started());
        EXPECT_EQ(ondrel_splash.scale, c.scale);
        EXPECT_EQ(scroll_area()->width_in_tiles, c.columns);
        EXPECT_EQ(scroll_area()->height_in_tiles, c.scroll_rows);
        EXPECT_EQ(scroll_area()->x, c.scroll_x);
        EXPECT_EQ(scroll_area()->y, c.scroll_y);
        EXPECT_EQ(status_bar()->width_in_tiles, c.status_columns);
        EXPECT_EQ(status_bar()->height_in_tiles, 1);
        EXPECT_EQ(status_bar()->x, c.status_x);
        EXPECT_EQ(status_bar()->y, 0);
        EXPECT_EQ(logo()->x, 0);
        EXPECT_EQ(logo()->y, 0);
        EXPECT_EQ(logo()->pixel_width, 12);
        EXPECT_EQ(scroll_area()->tile_width, 6);
        EXPECT_EQ(scroll_area()->tile_height, 12);
        // Row 0 is the bottom line shown.
        EXPECT_EQ(scroll_area()->top_left_y, 1);
        // Every kind of write stays inside the grids, however small (the sanitizer build checks).
        serial_write("\x1b]0;a title longer than the bar\x1b\\abc\r\n\x1b[2J\x1b[99;99Hx\ty\x1b[K\b\b\x1b[5D");
        EXPECT_LT(supervisor_terminal.cursor_x, c.columns);
        EXPECT_LT(supervisor_terminal.cursor_y, c.scroll_rows);
    }
}

TEST_F(DisplayTerminal, ConsoleWritesShowAndStopEndsThem) {
    supervisor_start_terminal(60, 48);  // 10 columns, 3 scroll rows
    EXPECT_TRUE(serial_connected());
    serial_write("ab\r\ncd");
    EXPECT_EQ(screen(), "          \nab        \ncd        \n");
    // A second start while started changes nothing.
    supervisor_start_terminal(240, 240);
    EXPECT_EQ(scroll_area()->width_in_tiles, 10);
    supervisor_stop_terminal();
    EXPECT_FALSE(supervisor_terminal_started());
    EXPECT_EQ(scroll_area()->width_in_tiles, 0);
    EXPECT_EQ(status_bar()->width_in_tiles, 0);
    serial_write("ignored");
    supervisor_start_terminal(60, 48);
    EXPECT_EQ(screen(), "          \n          \n          \n");
}

TEST_F(DisplayTerminal, ARunsEndKeepsTheTextOfTheSameSize) {
    supervisor_start_terminal(60, 48);
    serial_write("one\r\ntwo\r\nthree");
    std::string before = screen();
    // A program gave the grid its own position and hid it; the reset puts it back, text and all.
    common_hal_displayio_tilegrid_set_x(scroll_area(), 17);
    common_hal_displayio_tilegrid_set_hidden(scroll_area(), true);
    displayio_palette_t *palette = (displayio_palette_t *)HV_OBJ_TO_PTR(scroll_area()->pixel_shader);
    common_hal_displayio_palette_set_color(palette, 1, 0xFF0000);
    common_hal_displayio_palette_make_transparent(palette, 0);
    supervisor_terminal_reset_after_run(60, 48);
    EXPECT_EQ(common_hal_displayio_palette_get_color(palette, 1), 0xFFFFFFu);
    EXPECT_FALSE(common_hal_displayio_palette_is_transparent(palette, 0));
    EXPECT_EQ(screen(), before);
    EXPECT_EQ(scroll_area()->x, 0);
    EXPECT_FALSE(scroll_area()->hidden);
    serial_write("\r\nfour");
    EXPECT_EQ(screen(), "two       \nthree     \nfour      \n");
    // Another size starts afresh.
    supervisor_terminal_reset_after_run(72, 48);
    EXPECT_EQ(scroll_area()->width_in_tiles, 12);
    EXPECT_EQ(screen(), std::string(12, ' ') + "\n" + std::string(12, ' ') + "\n" + std::string(12, ' ') + "\n");
}

TEST_F(DisplayTerminal, StatusRowTakesTheTitleAndIsCleared) {
    supervisor_start_terminal(240, 240);
    serial_write(
        "\x1b]0;\xf0\x9f\x90\x8d"
        "code.py | 1.0\x1b\\");
    std::string bar;
    for (uint16_t x = 0; x < 13; x++) bar += (char)(32 + common_hal_displayio_tilegrid_get_tile(status_bar(), x, 0));
    // The snake is not in the built-in font: the text starts in the first cell.
    EXPECT_EQ(bar, "code.py | 1.0");
    supervisor_terminal_clear_status_bar();
    EXPECT_EQ(common_hal_displayio_tilegrid_get_tile(status_bar(), 0, 0), 0);
}

TEST_F(DisplayTerminal, StreamRequests) {
    supervisor_start_terminal(240, 240);
    const hv_stream_p_t *stream = (const hv_stream_p_t *)HV_OBJ_TYPE_GET_SLOT(&terminalio_terminal_type, protocol);
    hv_obj_t self = HV_OBJ_FROM_PTR(&supervisor_terminal);
    int err = 0;
    constexpr uintptr_t writable = 4;
    EXPECT_EQ(stream->ioctl(self, HV_STREAM_POLL, writable | HV_STREAM_POLL_RD, &err), writable);
    EXPECT_EQ(stream->ioctl(self, HV_STREAM_FLUSH, 0, &err), HV_STREAM_ERROR);
    EXPECT_EQ(err, HV_EINVAL);
    EXPECT_EQ(stream->write(self, "abc", 3, &err), 3u);
    supervisor_stop_terminal();
    EXPECT_EQ(stream->ioctl(self, HV_STREAM_POLL, writable, &err), 0u);
    // A stopped terminal consumes and ignores what it is given.
    EXPECT_EQ(stream->write(self, "abc", 3, &err), 3u);
}

}  // namespace
