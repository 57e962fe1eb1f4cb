// The parts wired to the board beyond its chip (buttons, LEDs, an encoder, chips on the buses), each under
// the name the control socket uses for it. The wiring file (or, without one, the bare DK's defaults)
// attaches them at power-up; they live until the process ends.
#pragma once

#include <memory>
#include <string>
#include <vector>

enum class part_kind { button, led, encoder, registers, tmp102, spi_probe, sd_card, st7789, ili9341, ssd1306 };

// A pin of the chip: port 0 or 1 and its number there.
struct board_pin {
    int port = -1, pin = -1;
    bool valid() const { return port >= 0; }
};

class board_part {
public:
    board_part(part_kind kind, std::string name) : kind(kind), name(std::move(name)) {}
    virtual ~board_part() = default;
    const part_kind kind;
    const std::string name;
};

// Adds a part; the board owns it from then on.
void board_parts_add(std::unique_ptr<board_part> part);
// The part of that name, or null.
board_part *board_parts_find(const std::string &name);
const std::vector<std::unique_ptr<board_part>> &board_parts_all(void);
// Removes every part and takes every target off the buses (tests).
void board_parts_clear(void);
const char *board_part_kind_name(part_kind kind);
