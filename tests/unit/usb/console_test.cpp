// The status bar's bytes and its deferral, the status light's level rules, and console reads with
// nothing received. Console output is observed through the console's display writer, which every
// console write reaches unless display output is suppressed.
#include <gtest/gtest.h>

#include <string>

#include "board_identity.h"
#include "sim/devices/gpio.h"
#include "supervisor/background_callback.h"
#include "supervisor/serial.h"
#include "supervisor/shared/status_bar.h"
#include "supervisor/shared/status_leds.h"

namespace {
std::string terminal;  // what reached the display terminal
void terminal_write(const char *text, size_t length) { terminal.append(text, length); }
// Installed before any test of this program runs, so every console write lands in `terminal`.
[[maybe_unused]] const bool terminal_write_installed = (serial_display_writer = terminal_write, true);

const std::string status_line =
    std::string("\x1b]0;") + "\xf0\x9f\x90\x8d" + "Done | " + ONDREL_FIRMWARE_VERSION + "\x1b\\";

class StatusBar : public ::testing::Test {
protected:
    void SetUp() override {
        supervisor_status_bar_init();
        supervisor_status_bar_resume();
        background_callback_run_all();
        terminal.clear();
    }
};

TEST_F(StatusBar, UpdateSendsTheTitleSequence) {
    supervisor_status_bar_update();
    EXPECT_EQ(terminal, status_line);
    EXPECT_TRUE(shared_module_supervisor_status_bar_obj.written);
    terminal.clear();
    supervisor_status_bar_clear();
    EXPECT_EQ(terminal, "\x1b]0;\x1b\\");
}

TEST_F(StatusBar, DisplayOffSuppressesOnlyTheLineAndIsRestored) {
    shared_module_supervisor_status_bar_set_display(&shared_module_supervisor_status_bar_obj, false);
    EXPECT_EQ(terminal, "");
    serial_write("after");
    EXPECT_EQ(terminal, "after");
    terminal.clear();
    // Setting the same value again does nothing; turning it back on redraws.
    shared_module_supervisor_status_bar_set_display(&shared_module_supervisor_status_bar_obj, false);
    EXPECT_EQ(terminal, "");
    shared_module_supervisor_status_bar_set_display(&shared_module_supervisor_status_bar_obj, true);
    EXPECT_EQ(terminal, status_line);
}

TEST_F(StatusBar, AnUpdateWhileSuspendedHappensAfterResume) {
    supervisor_status_bar_suspend();
    supervisor_status_bar_update();
    supervisor_status_bar_clear();
    background_callback_run_all();
    EXPECT_EQ(terminal, "");
    supervisor_status_bar_resume();
    background_callback_run_all();
    EXPECT_EQ(terminal, status_line);
}

TEST_F(StatusBar, ARequestWithoutForceDoesNotRedraw) {
    supervisor_status_bar_request_update(false);
    background_callback_run_all();
    EXPECT_EQ(terminal, "");
    supervisor_status_bar_request_update(true);
    background_callback_run_all();
    EXPECT_EQ(terminal, status_line);
}

// P0_28 drives the LED, lit when the pin is low.
int led_pin() { return sim_gpio_output_level(0, 28); }

TEST(StatusLight, LevelsFollowTheScaledColour) {
    set_status_brightness(255);
    status_led_init();
    EXPECT_TRUE(sim_gpio_flags(0, 28) & GPIO_OUTPUT);
    EXPECT_FALSE(sim_gpio_flags(0, 28) & GPIO_OPEN_DRAIN);
    struct {
        uint8_t brightness;
        uint32_t rgb;
        int level;
    } cases[] = {
        {255, 0x003000, 0},  // lit
        {255, 0, 1},         // dark
        {0, 0x303000, 1},    // brightness 0 keeps any colour dark
        {1, 0x000080, 1},    // 0x80 * 1 / 255 rounds down to nothing
        {1, 0x0000FF, 0},
        {1, 0x800000, 1},  // red scales within its own byte
        {2, 0x800000, 0},
    };
    for (const auto &c : cases) {
        new_status_color(0x123456);  // a different colour first, so each case is applied
        set_status_brightness(c.brightness);
        new_status_color(c.rgb);
        EXPECT_EQ(led_pin(), c.level) << std::hex << c.rgb << " at " << std::dec << (int)c.brightness;
    }
    status_led_deinit();
}

TEST(StatusLight, TheSameColourIsNotAppliedAgain) {
    set_status_brightness(0);
    status_led_init();
    new_status_color(0x303000);
    EXPECT_EQ(led_pin(), 1);
    uint32_t writes = sim_gpio_write_count(0, 28);
    set_status_brightness(255);
    new_status_color(0x303000);
    EXPECT_EQ(led_pin(), 1);  // still dark: the brightness applies at the next change
    EXPECT_EQ(sim_gpio_write_count(0, 28), writes);
    new_status_color(0x300000);
    EXPECT_EQ(led_pin(), 0);
    status_led_deinit();
}

TEST(StatusLight, AColourSetWhileReleasedIsShownAtTheNextInit) {
    set_status_brightness(255);
    status_led_init();
    new_status_color(0);
    status_led_deinit();
    new_status_color(0x303030);  // the pin is released: remembered, not driven
    EXPECT_EQ(led_pin(), 1);
    status_led_init();
    EXPECT_EQ(led_pin(), 0);
    status_led_deinit();
}

TEST(Console, ReadingWithNothingReceivedAnswers0xFF) {
    EXPECT_EQ(serial_bytes_available(), 0u);
    EXPECT_EQ((uint8_t)serial_read(), 0xFF);
    EXPECT_EQ(hv_hal_stdio_poll(1), 0u);
}
}  // namespace
