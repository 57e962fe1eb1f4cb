// The status light over the digital-output layer.
#include "supervisor/shared/status_leds.h"

#include "shared-bindings/digitalio/DigitalInOut.h"

namespace {
// A value no 24-bit colour has: the colour shown is not known, so the next one is always applied.
constexpr uint32_t unknown_color = 0x1000000;

digitalio_digitalinout_obj_t single_color_led;
uint32_t current_status_color = unknown_color;
uint8_t rgb_status_brightness = 255;
bool status_led_init_in_progress = false;
}  // namespace

void status_led_init(void) {
    if (status_led_init_in_progress) return;
    status_led_init_in_progress = true;
    common_hal_digitalio_digitalinout_construct(&single_color_led, &pin_P0_28);
    common_hal_digitalio_digitalinout_switch_to_output(&single_color_led, false, DRIVE_MODE_PUSH_PULL);
    uint32_t previous = current_status_color;
    current_status_color = unknown_color;
    new_status_color(previous);
    status_led_init_in_progress = false;
}

void status_led_deinit(void) { common_hal_digitalio_digitalinout_deinit(&single_color_led); }

void new_status_color(uint32_t rgb) {
    if (rgb == current_status_color) return;
    uint32_t level = rgb_status_brightness;
    uint32_t red = ((rgb & 0xFF0000) * level / 255) & 0xFF0000;
    uint32_t green = ((rgb & 0xFF00) * level / 255) & 0xFF00;
    uint32_t blue = (rgb & 0xFF) * level / 255;
    current_status_color = rgb;
    // The colour is remembered while the pin is released, and shown once status_led_init claims it.
    if (common_hal_digitalio_digitalinout_deinited(&single_color_led)) return;
    common_hal_digitalio_digitalinout_set_value(&single_color_led, (red | green | blue) == 0);
}

void set_status_brightness(uint8_t level) { rgb_status_brightness = level; }
uint8_t get_status_brightness(void) { return rgb_status_brightness; }

void init_rxtx_leds(void) {}
void deinit_rxtx_leds(void) {}
void toggle_rx_led(void) {}
void toggle_tx_led(void) {}
