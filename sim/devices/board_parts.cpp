/*
 * Keeps the single list that owns the board's parts, in the order they were added. Lookups hand
 * out plain pointers, which stay good while the list grows, since each part has its own
 * allocation, and end with board_parts_clear.
 */
#include "sim/devices/board_parts.h"

#include "sim/devices/i2c_bus.h"
#include "sim/devices/spi_bus.h"

namespace {
// Filled before power-up and read afterwards; cleared only by tests with the board idle.
std::vector<std::unique_ptr<board_part>> &parts() {
    static std::vector<std::unique_ptr<board_part>> all;
    return all;
}
}  // namespace

void board_parts_add(std::unique_ptr<board_part> part) { parts().push_back(std::move(part)); }

board_part *board_parts_find(const std::string &name) {
    for (const auto &p : parts()) {
        // Of two parts with the same name, the one added first is found.
        if (p->name == name) return p.get();
    }
    return nullptr;
}

const std::vector<std::unique_ptr<board_part>> &board_parts_all(void) { return parts(); }

void board_parts_clear(void) {
    // The buses let go of their targets before the parts are destroyed; otherwise they would point
    // at freed objects.
    i2c_bus_reset();
    spi_bus_reset();
    parts().clear();
}

const char *board_part_kind_name(part_kind kind) {
    switch (kind) {
        case part_kind::button:
            return "button";
        case part_kind::led:
            return "led";
        case part_kind::encoder:
            return "encoder";
        case part_kind::registers:
            return "registers";
        case part_kind::tmp102:
            return "tmp102";
        case part_kind::spi_probe:
            return "spi_probe";
        case part_kind::sd_card:
            return "sd_card";
        case part_kind::st7789:
            return "st7789";
        case part_kind::ili9341:
            return "ili9341";
        case part_kind::ssd1306:
            return "ssd1306";
    }
    return "?";
}
