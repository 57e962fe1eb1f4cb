/*
 * Translates between pin names and port/pin pairs by linear search of two constant tables. A name
 * is tried against the board's table first and then parsed as the chip's own form. Several board
 * names may share a pin, so the way back yields only the chip's form: "LED0" becomes port 0, pin
 * 28, which prints as "P0_28".
 */
#include "sim/devices/pin_names.h"

#include <stdio.h>
#include <string.h>

namespace {
struct named_pin {
    const char *name;
    int port, pin;
};
// The board's names, in the order of its table.
constexpr named_pin board_names[] = {{"A0", 0, 4}, {"A1", 0, 5}, {"A2", 0, 6}, {"A3", 0, 7}, {"PUSH_BUTTON_3", 0, 8},
    {"PUSH_BUTTON_4", 0, 9}, {"PUSH_BUTTON_1", 0, 23}, {"PUSH_BUTTON_2", 0, 24}, {"A4", 0, 25}, {"A5", 0, 26},
    {"GREEN_LED_0", 0, 28}, {"LED", 0, 28}, {"LED0", 0, 28}, {"MCUBOOT_LED0", 0, 28}, {"GREEN_LED_1", 0, 29},
    {"LED1", 0, 29}, {"GREEN_LED_2", 0, 30}, {"LED2", 0, 30}, {"GREEN_LED_3", 0, 31}, {"LED3", 0, 31}, {"D0", 1, 0},
    {"D1", 1, 1}, {"D14", 1, 2}, {"D15", 1, 3}, {"D2", 1, 4}, {"D3", 1, 5}, {"D4", 1, 6}, {"D5", 1, 7}, {"D6", 1, 8},
    {"D7", 1, 9}, {"D8", 1, 10}, {"D9", 1, 11}, {"D10", 1, 12}, {"D11", 1, 13}, {"D12", 1, 14}, {"D13", 1, 15}};

struct pin_use {
    int port, pin;
    const char *what;
};
// The bus lines of the board's device tree.
constexpr pin_use board_uses[] = {{1, 2, "the I2C bus's SDA"}, {1, 3, "the I2C bus's SCL"},
    {1, 13, "the SPI bus's MOSI"}, {1, 14, "the SPI bus's MISO"}, {1, 15, "the SPI bus's SCK"}};
}  // namespace

board_pin pin_by_name(const std::string &name) {
    for (const named_pin &n : board_names) {
        if (name == n.name) return board_pin{n.port, n.pin};
    }
    // P<port>_<two digits>
    if (name.size() == 5 && name[0] == 'P' && (name[1] == '0' || name[1] == '1') && name[2] == '_' && name[3] >= '0'
        && name[3] <= '9' && name[4] >= '0' && name[4] <= '9') {
        // The checks above leave only digits here, so "P1_04" gives port 1 and pin 0 * 10 + 4 = 4.
        int port = name[1] - '0';
        int pin = (name[3] - '0') * 10 + (name[4] - '0');
        // Port 0 has pins 0 to 31 and port 1 has 0 to 15, so "P1_16" falls through to the invalid
        // pin.
        if (pin < (port == 0 ? 32 : 16)) return board_pin{port, pin};
    }
    return board_pin{};
}

std::string pin_name(board_pin pin) {
    char text[8];
    snprintf(text, sizeof text, "P%d_%02d", pin.port, pin.pin);
    return text;
}

const char *pin_board_use(board_pin pin) {
    for (const pin_use &u : board_uses) {
        if (u.port == pin.port && u.pin == pin.pin) return u.what;
    }
    return nullptr;
}
