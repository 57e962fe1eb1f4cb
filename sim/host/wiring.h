// The wiring file: what is attached to the board beyond its chip, read before power-up.
//
// A TOML file. Top-level keys: `dk_leds` and `dk_buttons` (booleans, default true: the DK's LED0-LED3 on
// P0_28-P0_31 and BUTTON1-BUTTON4 on P0_23, P0_24, P0_08, P0_09, all active low), and arrays of tables,
// one per device kind: [[button]], [[led]], [[encoder]], [[i2c]], [[spi]]; and the [ble] table (the radio's
// `distance`). Every entry has a `name` (unique
// on the board) and says where it is wired; pins are named as the chip ("P1_04") or the board ("D2")
// names them. The README lists every key. A file that is not TOML, a missing or unknown key, a value of
// the wrong type or out of range, a pin wired twice (or one the board's buses use), a bus address or a name
// used twice: each is refused with "FILE:LINE: reason".
#pragma once

#include <stdint.h>

#include <string>
#include <string_view>
#include <vector>

#include "sim/devices/board_parts.h"
#include "sim/devices/sd_card_slot.h"

struct wiring_entry {
    part_kind kind;
    std::string name;
    int line = 0;
    board_pin pin;             // button, led: its pin; encoder: pin A; spi: chip select
    board_pin pin_b;           // encoder: pin B; display panel on SPI: data/command (none: 3-wire mode)
    board_pin push;            // encoder: its switch, when it has one; display panel on SPI: reset
    bool active_high = false;  // button, led
    uint8_t address = 0;       // i2c
    unsigned size = 256;       // registers
    std::vector<uint8_t> initial;
    double celsius = 25.0;          // tmp102
    std::vector<uint16_t> replies;  // spi_probe
    sd_card_slot_config sd;         // sd_card
};

struct wiring {
    std::vector<wiring_entry> entries;
    double ble_distance_m = 0;  // [ble] distance; 0: not given
};

// Parses `text` (named `path` in messages). True with `out` filled, or false with `error` set to
// "PATH:LINE: reason".
bool wiring_parse(std::string_view text, const std::string &path, wiring &out, std::string &error);
// Reads and parses the file at `path`.
bool wiring_parse_file(const std::string &path, wiring &out, std::string &error);
// The bare DK: what an empty file gives.
wiring wiring_defaults(void);
// The TMP102's operating range, which the wiring file and the control socket keep to (C).
constexpr double TMP102_MIN_C = -55.0, TMP102_MAX_C = 150.0;

// Makes the parts of `w` and attaches them to the board's pins and buses (before power-up).
void wiring_attach(const wiring &w);
