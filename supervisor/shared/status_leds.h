// The status light: one LED on P0_28, lit when the pin is low. Colours are 24-bit 0xRRGGBB values scaled
// by the brightness; any colour that stays non-zero after scaling lights the LED. There are no receive
// and transmit activity lights on this board.
#pragma once

#include <stdint.h>

// Claims the pin as a push-pull output (LED lit) and re-applies the last colour.
void status_led_init(void);
// Releases the pin.
void status_led_deinit(void);
// Shows `rgb`; the same colour as the current one is not applied again.
void new_status_color(uint32_t rgb);
// Brightness 0-255, applied at the next colour change.
void set_status_brightness(uint8_t level);
uint8_t get_status_brightness(void);

void init_rxtx_leds(void);
void deinit_rxtx_leds(void);
void toggle_rx_led(void);
void toggle_tx_led(void);
